// Drives the real program as a person would, from what its window shows:
// waits for the welcome screen, goes to the game (screen 1, then 0 or 9), and
// presses on the blue squares a few times a second, found in screenshots.
// Meanwhile it watches the program's web process and notes when it dies.
import { COLOURS } from './colours.mjs';
import { alive, webProcesses } from './processes.mjs';
import { sleep, waitFor } from './wait.mjs';

// The theme's primary colour (the bottom bar), its target blue and the game
// canvas's background.
const BOTTOM_BAR = COLOURS.primaryTheme.rgb;
const BLUE_TARGET = COLOURS.blueTarget.rgb;
const GAME_BACKGROUND = COLOURS.gameBackground.rgb;

const near = (rgb, at, colour) =>
  Math.abs(rgb[at] - colour[0]) <= 2 && Math.abs(rgb[at + 1] - colour[1]) <= 2 &&
  Math.abs(rgb[at + 2] - colour[2]) <= 2;

export function colourAt({ width, rgb }, x, y, colour) {
  return near(rgb, (y * width + x) * 3, colour);
}

// The game canvas in a screenshot: the extent of its background colour along
// rows through the screen's middle, then along columns inside that extent,
// the outer ones by a tenth of it (a square may cover any one of them, at an
// edge too), or undefined while no game shows.
export function gameArea(shot) {
  const { width, height } = shot;
  const extent = (length, at) => {
    let first = -1;
    let last = -1;
    for (let i = 0; i < length; i++) {
      if (!at(i)) continue;
      if (first < 0) first = i;
      last = i;
    }
    return [first, last];
  };
  let left = width; let right = -1; let top = height; let bottom = -1;
  for (const f of [0.4, 0.5, 0.6]) {
    const [l, r] = extent(width, (x) => colourAt(shot, x, Math.floor(height * f), GAME_BACKGROUND));
    if (l >= 0) { left = Math.min(left, l); right = Math.max(right, r); }
  }
  if (right - left < 100) return undefined;
  for (const f of [0.1, 0.5, 0.9]) {
    const x = Math.floor(left + f * (right - left));
    const [t, b] = extent(height, (y) => colourAt(shot, x, y, GAME_BACKGROUND));
    if (t >= 0) { top = Math.min(top, t); bottom = Math.max(bottom, b); }
  }
  if (bottom - top < 100) return undefined;
  return { left, top, right, bottom };
}

// The centres of the blue squares inside the game area of a screenshot:
// pixels of the target's colour on a coarse grid, grouped by distance. The
// demo button above the game shares the colour, so only the canvas counts.
export function blueSquares(shot, area = gameArea(shot), grid = 6, reach = 40) {
  if (!area) return [];
  const { width, rgb } = shot;
  const groups = [];
  for (let y = area.top; y <= area.bottom; y += grid) {
    for (let x = area.left; x <= area.right; x += grid) {
      if (!near(rgb, (y * width + x) * 3, BLUE_TARGET)) continue;
      const group = groups.find((g) => Math.abs(g.x0 - x) < reach && Math.abs(g.y0 - y) < reach);
      if (group) {
        group.sx += x; group.sy += y; group.n += 1;
      } else {
        groups.push({ x0: x, y0: y, sx: x, sy: y, n: 1 });
      }
    }
  }
  return groups.filter((g) => g.n >= 4).map((g) => [Math.round(g.sx / g.n), Math.round(g.sy / g.n)]);
}

export async function welcomeScreen(session) {
  await waitFor('the welcome screen', async () => {
    const shot = await session.pixels();
    return colourAt(shot, 2, shot.height - 2, BOTTOM_BAR) ? true : undefined;
  }, 60000);
}

// From the welcome screen to the game: 2 shows screen 1, then `modeKey`
// ("0" guided, "9" personal) opens the game.
export async function enterGame(session, modeKey = '0') {
  await session.key('2');
  await sleep(300);
  await session.key(modeKey);
  return waitFor('the game canvas', async () => gameArea(await session.pixels()));
}

// Presses on blue squares for `seconds`, `rate` presses a second at most,
// while watching `webPid`. Resolves to what happened: { presses, diedAt } with diedAt the seconds into play when the web process was
// first seen dead, or null.
export async function pressTargets(session, webPid, { seconds, rate = 3, onProgress } = {}) {
  const start = Date.now();
  const period = 1000 / rate;
  let presses = 0;
  let lastReport = start;
  while (Date.now() - start < seconds * 1000) {
    const began = Date.now();
    if (!alive(webPid)) return { presses, diedAt: (began - start) / 1000 };
    const squares = blueSquares(await session.pixels());
    if (squares.length > 0) {
      // A person waits while only a black square shows, and in a blackout.
      const [x, y] = squares[Math.floor(Math.random() * squares.length)];
      await session.click(x, y);
      presses += 1;
    }
    if (onProgress && Date.now() - lastReport > 10000) {
      lastReport = Date.now();
      onProgress({ seconds: (lastReport - start) / 1000, presses });
    }
    await sleep(Math.max(0, period - (Date.now() - began)));
  }
  return { presses, diedAt: alive(webPid) ? null : seconds };
}

// Starts `program` in `session` with `env`, waits for the welcome screen and
// its web process, and enters the game. `onStderr` gets the program's
// standard error as it comes.
export async function startGame(session, program, { env = {}, modeKey = '0', onStderr } = {}) {
  const app = await session.open(program, [], { ...session.env, ...env }, { onStderr });
  await welcomeScreen(session);
  const [webPid] = await waitFor('the web process', async () => {
    const found = webProcesses(app.child.pid);
    return found.length === 1 ? found : undefined;
  });
  await enterGame(session, modeKey);
  return { app, webPid };
}
