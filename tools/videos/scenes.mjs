// The four scenes: what each video shows, where the pointer goes, and the
// captions. Each scene gets a Take on a page at its starting point and fills
// the take's length; positions are read from the page, so the paths follow
// the document's layout.
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { goToScreen } from '../../harness/page.mjs';
import { FPS, vec } from './motion.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

const rectOf = (page, selector) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
    centre: [r.left + r.width / 2, r.top + r.height / 2] };
}, selector);

// Captions in the recorder's layer. Blue capitals over the program's white
// screens; white over the desktop.
const BLUE = '#1f5fd6';
const blueCaption = (top, { left = 0, width = 1920, size = 40 } = {}) =>
  `left:${left}px;width:${width}px;top:${top}px;color:${BLUE};font:800 ${size}px/1.3 "Liberation Sans",`
  + '"DejaVu Sans",sans-serif;letter-spacing:1px;'
  + 'text-shadow:0 0 6px #fff,0 0 3px #fff,0 0 1px #fff;';

// The practice screens' geometry: the grey circle, the four fixed squares,
// and the two moving squares with their speeds (pixels per second).
async function practiceLayout(page, screenId) {
  const circle = await rectOf(page, `#${screenId} .grey-circle`);
  const fixed = await page.evaluate((id) => [...document.querySelectorAll(`#${id} .static-squares-row .practice-square`)]
    .map((el) => { const r = el.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; }), screenId);
  const area = await rectOf(page, `#${screenId} .practice-area`);
  return { circle, fixed, area };
}

function movingSquare(page, which) {
  return async () => page.evaluate(([name, fps]) => {
    const m = name === 'm1' ? m1 : m2;
    const el = name === 'm1' ? activeSq1 : activeSq2;
    const area = activeTargetsArea.getBoundingClientRect();
    const side = el.getBoundingClientRect().width;
    return { position: [area.left + m.x + side / 2, area.top + m.y + side / 2], velocity: [m.vx * fps, m.vy * fps] };
  }, [which, FPS]);
}

// A point inside a square a little off its centre, as a hand would rest.
const near = (take, centre, spread) => [
  centre[0] + (take.random() - 0.5) * spread, centre[1] + (take.random() - 0.5) * spread];

export const SCENES = {
  // Screen 5: circles around the grey circle, then off toward the first
  // square, passing over it; circles again, then stopping inside it.
  exist: {
    file: 'exist.mp4',
    seconds: 22.4,
    ring: true,
    async setUp(page) {
      await goToScreen(page, 5);
    },
    async run(take) {
      const { circle, fixed } = await practiceLayout(take.page, 'screen-exist');
      const centre = circle.centre;
      const radius = circle.width / 2 + 32;
      const first = fixed[0];
      await take.start([centre[0] - 290, centre[1] + 170]);
      take.caption('step1', 'Step 1: go in the direction of the first blue square', blueCaption(805));
      await take.hold(0.8);
      await take.circle(centre, radius, { turns: 5, leaveToward: first, secondsPerTurn: 1.25, join: 0.9 });
      // Out of the circle, over the square and on beyond it.
      const heading = vec.scale(vec.sub(first, centre), 1 / vec.length(vec.sub(first, centre)));
      const beyond = vec.add(first, vec.scale(heading, 140));
      await take.moveTo(first, { duration: 0.75, bend: 0.05, v1: vec.scale(heading, 420) });
      await take.moveTo(beyond, { duration: 0.55, bend: 0 });
      await take.hold(0.6);
      take.uncaption('step1', { fade: 0.4 });
      take.caption('step2', 'Step 2: now try to exist inside the first blue square', blueCaption(805));
      // Back round the outside of the row, to circle again.
      await take.moveTo([first[0] - 120, first[1] + 110], { duration: 0.7, bend: 0.1, v1: [60, 220] });
      await take.circle(centre, radius, { turns: 4, leaveToward: first, secondsPerTurn: 1.25, join: 0.8 });
      await take.moveTo(near(take, first, 8), { duration: 1.15, bend: 0.06 });
      await take.hold(10);
    },
  },

  // Screen 6: from the circle into the first square, then on from square to
  // square, the fixed ones and the moving ones, without stopping the intend.
  'auto-exist': {
    file: 'auto-exist.mp4',
    seconds: 20.4,
    ring: true,
    async setUp(page) {
      await goToScreen(page, 6);
    },
    async run(take) {
      const { circle, fixed, area } = await practiceLayout(take.page, 'screen-auto-exist');
      const centre = circle.centre;
      const radius = circle.width / 2 + 32;
      await take.start([centre[0] - 300, centre[1] + 120]);
      const top = area.top + area.height - 150;
      take.caption('start', 'Start the auto-exist intend', blueCaption(top));
      await take.hold(0.6);
      await take.circle(centre, radius, { turns: 3, leaveToward: fixed[0], secondsPerTurn: 1.25, join: 0.8 });
      await take.moveTo(near(take, fixed[0], 10), { duration: 1.0, bend: 0.05 });
      await take.hold(0.5);
      take.uncaption('start', { fade: 0.4 });
      take.caption('keep', 'Keep it running and change targets', blueCaption(top));
      for (const square of fixed.slice(1)) {
        await take.moveTo(near(take, square, 12), { pace: 1.15 });
        await take.hold(0.45);
      }
      await take.follow(movingSquare(take.page, 'm1'), 3.2, { omega: 6 });
      await take.follow(movingSquare(take.page, 'm2'), 3.4, { omega: 6 });
      await take.moveTo(near(take, fixed[3], 10), { pace: 1.2 });
      await take.hold(10);
    },
  },

  // Screen 7 from the start of a guided game: the opening text and the first
  // black square, each start-up square clicked as it turns blue, then main
  // play with squares clicked one after another. The hand is slow and
  // unsteady at first and settles as the game goes on.
  'game-play': {
    file: 'game-play.mp4',
    seconds: 35.2,
    seed: 7,
    async setUp(page) {
      await page.keyboard.press('2');
      await page.keyboard.press('0');
    },
    async run(take) {
      const area = await rectOf(take.page, '#game-execution-area');
      await take.start([area.left - 150, area.top + area.height * 0.72]);
      const side = { top: area.top + area.height * 0.5 - 110, width: 640, size: 38 };
      take.caption('run', 'The auto-exist intend must run continuously, from the start to the end of the game',
        blueCaption(side.top, { left: area.left - 45 - side.width, width: side.width, size: side.size }));
      take.caption('jitter', 'At the start it may be slow or jittery',
        blueCaption(side.top + 20, { left: area.right + 45, width: side.width, size: side.size }));
      // Reaction times of the six black squares, in seconds after they turn blue.
      const reactions = [0.23, 0.26, 0.21, 0.3, 0.22, 0.2];
      let hits = 0;
      const settle = () => Math.max(0, 1 - take.seconds / 24);
      const steadiness = () => {
        take.tremorPx = 0.4 + 2.6 * settle();
      };
      steadiness();
      await take.hold(0.5);
      for (;;) {
        if (take.full) return;
        const game = await gameState(take.page);
        const target = game.startup ? game.targets.at(-1) : nearestShown(game, take.position);
        if (!target) {
          await take.hold(1 / FPS);
          continue;
        }
        const aim = near(take, target.centre, game.size * 0.35);
        steadiness();
        await take.moveTo(aim, { pace: 0.75 + 0.9 * settle() });
        if (target.black) {
          await waitUntilBlue(take, target);
          await take.hold(reactions[hits] ?? 0.22);
        } else {
          await take.hold(0.06 + 0.08 * take.random());
        }
        if (take.full) return;
        await pressAndCheck(take);
        hits += 1;
      }
    },
  },

  // A desktop of our own (desktop.html): the pointer rests on an item of the
  // front window, glides to its close button and closes it, glides to an
  // item of the window beneath, and so on through the seven windows. The
  // items are the ones nearest the close buttons (top right), so every glide
  // is short (150 to 190 px) and unhurried: 0.6 to 0.7 s, peaking below
  // 500 px/s, with rests of 0.3 to 0.4 s between, as the caption asks.
  'desktop-smooth': {
    file: 'desktop-smooth.mp4',
    seconds: 14.3,
    url: () => pathToFileURL(path.join(here, 'desktop.html')).href,
    async setUp() {},
    async run(take) {
      const TOP_RIGHT_ITEM = 4;
      const first = await frontWindow(take.page);
      await take.start(near(take, first.items[TOP_RIGHT_ITEM], 12));
      // White on a dark, blurred band: at least 4.5:1 over the light windows,
      // and the file names beneath do not show through.
      take.caption('smooth', 'To use the flow-state and keep it active,\nrun auto-exist and change targets slowly and smoothly',
        'left:0;width:1920px;top:470px;padding:22px 0;color:#fff;background:rgba(12,22,34,0.74);'
        + '-webkit-backdrop-filter:blur(8px);backdrop-filter:blur(8px);'
        + 'font:800 44px/1.35 "Liberation Sans","DejaVu Sans",sans-serif;letter-spacing:1px;'
        + 'text-shadow:0 2px 6px rgba(0,0,0,0.65);');
      await take.hold(0.4);
      for (let round = 0; !take.full; round += 1) {
        const front = await frontWindow(take.page);
        if (!front) break;
        if (round > 0) {
          await take.moveTo(near(take, front.items[TOP_RIGHT_ITEM], 12), { duration: 0.72 });
          await take.hold(0.38);
        }
        await take.moveTo(front.close, { duration: 0.62 });
        await take.hold(0.12);
        await take.click({ frames: 6 });
        await take.hold(0.08);
      }
      await take.hold(10);
    },
  },
};

// ---- the game ----

// The running game's targets in page coordinates, newest last. A target is
// shown once it could have been pressed for its whole grow-in and a little
// more: a hand goes for a square it sees whole.
function gameState(page) {
  return page.evaluate(() => {
    const g = maglevGame;
    const box = g.canvas.getBoundingClientRect();
    const shown = new Set(g.pressableTargets(performance.now() - g.bloomDuration - 60));
    return {
      startup: g.isStartupSequence,
      size: g.targetSize,
      targets: g.targets.map((t) => ({
        centre: [box.left + t.x + g.targetSize / 2, box.top + t.y + g.targetSize / 2],
        black: t.isBlack,
        shown: shown.has(t),
        spawnTime: t.spawnTime,
      })),
    };
  });
}

// The fully shown target nearest to the pointer, leaving out the one just
// under it (a hand moves on to the next square).
function nearestShown(game, position) {
  let best = null;
  let bestDistance = Infinity;
  for (const t of game.targets) {
    const d = vec.length(vec.sub(t.centre, position));
    if (!t.shown || d < game.size) continue;
    if (d < bestDistance) {
      best = t;
      bestDistance = d;
    }
  }
  return best;
}

async function waitUntilBlue(take, target) {
  for (;;) {
    const game = await gameState(take.page);
    const same = game.targets.find((t) => t.spawnTime === target.spawnTime);
    if (!same || !same.black || take.full) return;
    await take.hold(1 / FPS);
  }
}

// Presses where the pointer is; a press that is not a hit is a fault of the
// scene, since the video shows hits only.
async function pressAndCheck(take) {
  const before = await take.page.evaluate(() => maglevGame.clickSparks.length + ':' + maglevGame.startupClickCount);
  await take.click({ frames: 5 });
  const after = await take.page.evaluate(() => {
    const spark = maglevGame.clickSparks.at(-1);
    return { hit: !!spark && spark.isHit, sparks: maglevGame.clickSparks.length, count: maglevGame.startupClickCount };
  });
  if (!after.hit) throw new Error(`game-play: the press at ${take.position.map(Math.round)} missed (${before})`);
}

// ---- the desktop ----

function frontWindow(page) {
  return page.evaluate(() => {
    const open = [...document.querySelectorAll('.window')].filter((w) => !w.dataset.closing);
    const win = open.at(-1);
    if (!win) return null;
    const centre = (el) => { const r = el.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; };
    return { items: [...win.querySelectorAll('.item')].map(centre), close: centre(win.querySelector('.close')) };
  });
}

