// The Linux program's window and its plumbing, driven in a real desktop
// session of the kind ORVANE_SESSION names: 'x11' (Xvfb and openbox, the
// default), 'wayland' (sway, the program a native Wayland client),
// 'xwayland' (sway, the program on its XWayland), 'gnome-wayland' or
// 'gnome-x11' (GNOME Shell). Where the kind's desktop cannot run, the suite
// says so in one line and skips every case. The fixture build serves
// tests/host/fixtures/site: a page of eight panels, each showing one
// observation as a colour, since the page has no way to talk back to the
// test. Checks that read what only X11 has (window properties, the menu's
// override-redirect windows) run in the X11 session alone and say so.
import * as nodeTest from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { built, programs } from '../../harness/paths.mjs';
import { alive, descendants, environOf, webProcesses } from '../../harness/processes.mjs';
import { openSession, SCREEN, sessionKind, titleBarInside, Unavailable } from '../../harness/session.mjs';
import { waitFor } from '../../harness/wait.mjs';

const GREEN = '#00c000';
const GREY = '#808080';
const PANEL = Object.fromEntries(['loaded', 'key', 'digits', 'clicks', 'video', 'fetch', 'popup', 'zoom']
  .map((name, i) => [name, [Math.round(((i % 4) + 0.5) * SCREEN.width / 4),
    Math.round((Math.floor(i / 4) + 0.5) * SCREEN.height / 2)]]));

const kind = sessionKind();
const onlyX11 = (why) => (kind === 'x11' ? false : `X11 only: ${why}`);

let session;
let unavailable;
try {
  session = await openSession({ kind });
} catch (error) {
  if (!(error instanceof Unavailable)) throw error;
  unavailable = `the ${kind} desktop cannot run here: ${error.message}`;
  process.stderr.write(`${unavailable}; every case of this suite is skipped\n`);
}
const { after, before } = nodeTest;
const describe = unavailable
  ? (name, ...rest) => nodeTest.describe(name, { skip: unavailable }, rest[rest.length - 1])
  : nodeTest.describe;
const test = unavailable
  ? (name, ...rest) => nodeTest.test(name, { skip: unavailable }, rest[rest.length - 1])
  : nodeTest.test;
after(async () => { await session?.close(); });

// Starts the fixture program and waits until its page is showing.
async function startFixture(args = [], env = session.env) {
  const app = await session.open(programs.fixture(), args, env);
  await waitFor('the fixture page', async () => {
    const [loaded] = await session.colours([PANEL.loaded]);
    return loaded === GREEN ? true : undefined;
  });
  return app;
}

async function panelBecomes(name, colour) {
  let seen;
  try {
    return await waitFor(`panel ${name} to become ${colour}`, async () => {
      [seen] = await session.colours([PANEL[name]]);
      return seen === colour ? seen : undefined;
    });
  } catch (error) {
    throw new Error(`${error.message}; last seen ${seen}`);
  }
}

async function quit(app) {
  await session.key('ctrl+q');
  return app.exit;
}

// The clicks panel after `presses` presses reached the page, and back.
const clicksColour = (presses) => (presses === 0 ? GREY
  : `#ff00${(Math.min(presses, 15) * 17).toString(16).padStart(2, '0')}`);
const pressesShown = (colour) => (colour === GREY ? 0 : parseInt(colour.slice(5), 16) / 17);

describe('one running program', () => {
  let app;
  before(async () => { app = await startFixture(); });
  after(async () => { if (app) await quit(app); });

  test('opens full screen with the configured title and no frame, focused', async () => {
    assert.equal(await session.title(app.id), 'orvane-system', 'the document title does not replace the window title');
    assert.deepEqual(await session.geometry(app.id), { x: 0, y: 0, ...SCREEN });
    assert.ok(await session.isFullscreen(app.id), 'full screen');
    // The loaded panel starts at the top left corner, the zoom panel ends at the bottom right.
    const corners = await session.colours([[0, 0], [SCREEN.width - 1, SCREEN.height - 1]]);
    assert.deepEqual(corners, [GREEN, GREEN], 'the page reaches the screen edges');
    assert.equal(await session.activeWindowId(), app.id, 'focused when created');
  });

  test('shows its 32 by 32 icon', { skip: onlyX11('the icon is an X window property') }, async () => {
    assert.match(await session.property(app.id, '_NET_WM_ICON'), /Icon \(32 x 32\)/);
  });

  test('keys reach the page, digits included, and zoom shortcuts change nothing', async () => {
    await session.key('ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'ctrl+0', '0', '1', '2', '9', 'k');
    await panelBecomes('key', '#0000ff');
    assert.deepEqual(await session.colours([PANEL.digits]), ['#ffff00']);
    const ruler = await session.extentOf('#000080');
    assert.deepEqual([ruler.width, ruler.height], [100, 100], 'a 100 CSS pixel square is still 100 pixels');
  });

  test('a video served through the scheme plays and loops', async () => {
    await panelBecomes('video', '#ff8000');
  });

  test('unknown paths get the document as the handler serves it', async () => {
    await panelBecomes('fetch', GREEN);
  });

  test('other origins and new windows are refused', async () => {
    // "n" turns the key panel orange and asks to leave for a data: URL; "p" asks for a new window.
    await session.key('n');
    await panelBecomes('key', '#ff8000');
    await session.key('p');
    await panelBecomes('popup', GREEN);
    assert.deepEqual(await session.colours([PANEL.loaded, PANEL.fetch]), [GREEN, GREEN], 'still the fixture page');
    const titles = (await session.windows()).map((w) => w.title);
    assert.equal(titles.filter((t) => t === 'orvane-system').length, 1, 'one window only');
  });

  // Another client's window holds the focus; a click on the page activates
  // the window and must go no further, whether the pointer rested on the
  // window before the press or not. The click after it reaches the page.
  const activations = [0, 300].flatMap((rest) => [1, 2, 3].map((attempt) => ({ rest, attempt })));
  for (const { rest, attempt } of activations) {
    test(`a click that activates the window does not reach the page (${rest ? `${rest} ms rest` : 'no rest'} ` +
      `before the press, try ${attempt})`, async () => {
      const other = await session.otherWindow();
      try {
        assert.notEqual(await session.activeWindowId(), app.id, 'another window holds the focus');
        const [x, y] = PANEL.clicks;
        const presses = pressesShown((await session.colours([PANEL.clicks]))[0]) + 1;
        await session.click(x, y, { rest });
        await waitFor('the window to be active', async () =>
          ((await session.activeWindowId()) === app.id ? true : undefined));
        await session.click(x, y);
        const seen = await waitFor('the second click on the page', async () => {
          const [colour] = await session.colours([PANEL.clicks]);
          return colour === clicksColour(presses - 1) ? undefined : colour;
        });
        assert.equal(seen, clicksColour(presses), `the page saw ${seen === clicksColour(presses + 1)
          ? 'the activating click too' : `something else (${seen})`}`);
      } finally {
        await other.close();
      }
    });
  }

  // The menu shows only outside full screen: its View item enters full screen.
  const menuTests = onlyX11('the menu and its size hints are read from X windows');
  async function popoverHeight() {
    const { stdout } = await session.xdotool('search', '--onlyvisible', '--class', 'orvane-system-fixture');
    for (const id of stdout.trim().split('\n').filter(Boolean)) {
      const { stdout: info } = await session.x('xwininfo', ['-id', id]);
      if (/Override Redirect State: yes/.test(info)) return Number(/Height:\s+(\d+)/.exec(info)[1]);
    }
    return undefined;
  }
  async function viewItem() {
    await session.key('F10');
    const menu = await waitFor('the menu', popoverHeight);
    await session.key('Down', 'Down', 'Down', 'Return');
    await waitFor('the View submenu', async () => ((await popoverHeight()) < menu ? true : undefined));
    await session.key('Down', 'Return');
  }
  // A failed wait for the page, with what the window showed instead (on a
  // grid of 4 by 3 points inside its frame) and what the program said last.
  async function whatShowed(error, last) {
    if (!last) return error.message;
    const { x, y, width, height } = last.frame;
    const grid = await session.colours([1, 2, 3].flatMap((row) => [1, 2, 3, 4].map((column) =>
      [x + Math.round((column * width) / 5), y + Math.round((row * height) / 4)])));
    return `${error.message}; last seen ${JSON.stringify(last)}, window colours ${grid.join(' ')}; ` +
      `program's standard error ends: ${JSON.stringify(app.stderr().slice(-600))}`;
  }
  const entries = [
    { how: 'F11', enter: () => session.key('F11') },
    { how: 'the View menu item', enter: viewItem },
  ];
  for (const { how, enter } of entries) {
    test(`F11 leaves full screen for the fixed inner size; ${how} enters it again`, { skip: menuTests }, async () => {
      await session.key('F11');
      await waitFor('full screen to end', async () =>
        (/FULLSCREEN/.test(await session.property(app.id, '_NET_WM_STATE')) ? undefined : true));
      // Loaded panel (top left) and zoom panel (bottom right) span the page,
      // which sits below the title bar inside the window.
      let last;
      const { frame } = await waitFor('the 800 by 600 page under the title bar', async () => {
        const page = await session.extentOf(GREEN);
        const frame = await session.geometry(app.id);
        last = { page, frame };
        const inside = page.x >= frame.x && page.y > frame.y + 20 &&
          page.x + page.width <= frame.x + frame.width && page.y + page.height <= frame.y + frame.height;
        return page.width === 800 && page.height === 600 && inside ? { frame } : undefined;
      }).catch(async (error) => { throw new Error(await whatShowed(error, last)); });
      const hints = await session.property(app.id, 'WM_NORMAL_HINTS');
      const min = /minimum size: (\d+) by (\d+)/.exec(hints);
      const max = /maximum size: (\d+) by (\d+)/.exec(hints);
      assert.ok(min && max, hints);
      assert.deepEqual(min.slice(1), max.slice(1), 'not resizable outside full screen');
      assert.deepEqual(min.slice(1).map(Number), [frame.width, frame.height]);

      await enter();
      await waitFor('full screen again', async () => {
        const g = await session.geometry(app.id);
        return g.width === SCREEN.width && g.height === SCREEN.height ? true : undefined;
      });
      await waitFor('the page over the whole screen again', async () => {
        last = { page: await session.extentOf(GREEN), frame: await session.geometry(app.id) };
        return last.page.width === SCREEN.width && last.page.height === SCREEN.height ? true : undefined;
      }).catch(async (error) => { throw new Error(await whatShowed(error, last)); });
      assert.match(await session.property(app.id, '_NET_WM_STATE'), /_NET_WM_STATE_FULLSCREEN/);
      assert.equal(await popoverHeight(), undefined, 'no menu over the page');
    });
  }
});

// A program's first leave from full screen, in every kind of session: on
// software GL GTK 4.18's GL and Vulkan renderers at times showed the
// full-screen picture cut to the new size for 1.5 to 2 s before the right
// layout came (host/linux/gtk_workarounds.cpp). The window is watched on fresh screenshots
// (one takes 50 to 150 ms) for 3 s; the layout it settles to must have
// come within 0.5 s of F11 and stayed. Where it settles differs: openbox
// and sway's Wayland give the window its fixed inner size, while sway keeps
// an X11 window in the tile it had while full screen.
describe('leaving full screen', () => {
  const WATCH_MS = 3000;
  const isGreen = (rgb, at) => rgb[at] === 0x00 && rgb[at + 1] === 0xc0 && rgb[at + 2] === 0x00;
  const isBlack = (rgb, at) => rgb[at] < 0x10 && rgb[at + 1] < 0x10 && rgb[at + 2] < 0x10;
  // The green pixels' box inside `frame` in one screenshot (the loaded panel
  // at the page's top left, the zoom panel at its bottom right), and the
  // share of that box that is black.
  function look({ width, rgb }, frame) {
    let left = Infinity; let top = Infinity; let right = -1; let bottom = -1;
    for (let y = frame.y; y < frame.y + frame.height; y += 1) {
      for (let x = frame.x; x < frame.x + frame.width; x += 1) {
        if (!isGreen(rgb, (y * width + x) * 3)) continue;
        left = Math.min(left, x); right = Math.max(right, x);
        top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
    }
    let black = 0;
    for (let y = top; y <= bottom; y += 1) {
      for (let x = left; x <= right; x += 1) if (isBlack(rgb, (y * width + x) * 3)) black += 1;
    }
    const page = { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
    return { page, black: black / Math.max(1, page.width * page.height) };
  }
  const samePage = (a, b) => ['x', 'y', 'width', 'height'].every((key) => a[key] === b[key]);

  test('shows the layout it settles to within 0.5 s, none of it black', async (t) => {
    const app = await startFixture();
    try {
      await waitFor('full screen', async () => ((await session.isFullscreen(app.id)) ? true : undefined));
      await session.key('F11');
      const left = Date.now();
      const seen = [];
      while (Date.now() - left < WATCH_MS) {
        const asked = Date.now() - left;
        const shot = await session.pixels();
        const frame = await session.geometry(app.id);
        // Only the part of the window that is on screen can be looked at.
        const visible = {
          x: Math.max(0, frame.x), y: Math.max(0, frame.y),
          width: Math.min(frame.width, shot.width - Math.max(0, frame.x)),
          height: Math.min(frame.height, shot.height - Math.max(0, frame.y)),
        };
        seen.push({ asked, frame, ...look(shot, visible) });
      }
      const settled = seen[seen.length - 1];
      const { page, frame } = settled;
      const story = JSON.stringify(seen.map(({ asked, page: p, black }) =>
        `${asked} ms: ${p.width}x${p.height}+${p.x}+${p.y}, ${(100 * black).toFixed(1)}% black`));
      assert.ok(!(await session.isFullscreen(app.id)), 'out of full screen');
      assert.ok(page.width >= 800 && page.height >= 600 && page.y > frame.y + 20 && page.x >= frame.x &&
        page.x + page.width <= frame.x + frame.width && page.y + page.height <= frame.y + frame.height,
      `the page fills the window under its title bar: ${JSON.stringify(settled)}; seen ${story}`);
      assert.ok(settled.black < 0.05, `the page is not black: ${story}`);
      let from = seen.length - 1;
      while (from > 0 && samePage(seen[from - 1].page, page) && seen[from - 1].black < 0.05) from -= 1;
      // The first screenshot showing it was asked for no earlier than it came.
      t.diagnostic(`the layout showed on the screenshot asked for ${seen[from].asked} ms after F11`);
      assert.ok(seen[from].asked <= 500, `the layout came ${seen[from].asked} ms after F11 (goal 500 ms): ${story}`);
    } finally {
      await quit(app);
    }
  });
});

// F11 out and in, twice, in every kind of session: out of full screen the
// title bar must lie wholly where the window manager places windows (below
// GNOME's top bar, say), and F11 must fill the monitor again within 0.5 s and
// stay so. GNOME Shell 43 once kept the window at 800 by 647 while calling
// it full screen (on Wayland) or ignored the request (on X11), and put the
// title bar of a window that had been full screen from its first frame
// under its top bar.
describe('full screen left and entered again, twice', () => {
  const STAY_MS = 2000;
  const fills = (frame) => frame.x === 0 && frame.y === 0 && frame.width === SCREEN.width &&
    frame.height === SCREEN.height;

  test('the title bar is inside the work area, and F11 fills the monitor within 0.5 s', async (t) => {
    const app = await startFixture();
    try {
      await waitFor('full screen filling the monitor', async () =>
        ((await session.isFullscreen(app.id)) && fills(await session.geometry(app.id)) ? true : undefined));
      for (const round of [1, 2]) {
        await session.key('F11');
        await waitFor(`round ${round}: the window out of full screen`, async () =>
          ((await session.isFullscreen(app.id)) ? undefined : true));
        const frame = await session.settledGeometry(app.id);
        const area = await session.workArea();
        assert.ok(titleBarInside(frame, area), `round ${round}: the window's frame ${JSON.stringify(frame)} ` +
          `puts its title bar inside the work area ${JSON.stringify(area)}`);
        await session.key('F11');
        const asked = Date.now();
        let last;
        await waitFor(`round ${round}: full screen filling the monitor`, async () => {
          last = { fullscreen: await session.isFullscreen(app.id), frame: await session.geometry(app.id) };
          return last.fullscreen && fills(last.frame) ? true : undefined;
        }, 8000).catch((error) => { throw new Error(`${error.message}; last seen ${JSON.stringify(last)}`); });
        const took = Date.now() - asked;
        t.diagnostic(`round ${round}: out of full screen at ${JSON.stringify(frame)} in the work area ` +
          `${JSON.stringify(area)}; the monitor filled ${took} ms after F11`);
        assert.ok(took <= 500, `round ${round}: the monitor filled ${took} ms after F11 (goal 500 ms)`);
        for (const end = Date.now() + STAY_MS; Date.now() < end;) {
          const now = { fullscreen: await session.isFullscreen(app.id), frame: await session.geometry(app.id) };
          assert.ok(now.fullscreen && fills(now.frame), `round ${round}: still filling the monitor: ${JSON.stringify(now)}`);
        }
      }
    } finally {
      await quit(app);
    }
  });
});

describe('ending the program', () => {
  const cases = [
    { how: 'Ctrl+Q', keys: ['ctrl+q'] },
    { how: 'Ctrl+W (Close Window)', keys: ['ctrl+w'] },
    { how: 'Alt+F4 through the window manager', keys: ['alt+F4'],
      skip: session?.closeShortcut === false && 'this window manager has no shortcut daemon here for Alt+F4' },
    { how: 'Ctrl+Q after arguments that must be ignored', keys: ['ctrl+q'],
      args: ['--help', '--version', 'page.html', '--gapplication-service', '--display=:999'] },
  ];
  for (const { how, keys, args, skip } of cases) {
    test(`${how} exits with status 0`, { skip }, async () => {
      const app = await startFixture(args);
      await session.key(...keys);
      assert.deepEqual(await app.exit, { code: 0, signal: null });
    });
  }
});

// A signal from outside (a session ending, a service manager, Ctrl+C in a
// terminal) ends the program as Quit does. Every process the program started
// (the web and network processes and their sandboxes) must end with it.
describe('a signal ends the program as Quit does', () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    test(`${signal} exits with status 0 and leaves no process of the program behind`, async () => {
      const app = await startFixture();
      const web = await waitFor('the web process', async () => webProcess(app.child.pid));
      const started = descendants(app.child.pid).map((child) => child.pid);
      assert.ok(started.includes(web));
      app.child.kill(signal);
      assert.deepEqual(await exitOf(app), { code: 0, signal: null });
      await waitFor('every process the program started to end', async () =>
        (started.some(alive) ? undefined : true)).catch((error) => {
        const left = started.filter(alive).map((pid) => `${pid} (${pid === web ? 'the web process' : 'another'})`);
        throw new Error(`${error.message}; still running: ${left.join(', ')}`);
      });
    });
  }
});

describe('start-up failures exit with 101 and one line on standard error', () => {
  const cases = [
    // Without WAYLAND_DISPLAY a Wayland client tries wayland-0 in the
    // runtime folder, where GNOME Shell's is.
    { what: 'no display', env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined, XDG_RUNTIME_DIR: undefined },
      line: 'error while running application: cannot open a display' },
    { what: 'no start-up thread', env: { LD_PRELOAD: built.failThread() },
      line: 'unable to create thread with 8MiB stack: Resource temporarily unavailable' },
  ];
  for (const { what, env: changes, line } of cases) {
    test(what, () => {
      const env = { ...session.env, ...changes };
      for (const [name, value] of Object.entries(changes)) if (value === undefined) delete env[name];
      const result = spawnSync(programs.fixture(), [], { env, encoding: 'utf8', timeout: 15000 });
      assert.equal(result.status, 101);
      assert.equal(result.stderr, `${line}\n`);
    });
  }
});

// The one web process of the program `pid` other than any in `dead`.
function webProcess(pid, dead = []) {
  const found = webProcesses(pid).filter((web) => !dead.includes(web));
  return found.length === 1 ? found[0] : undefined;
}

// The program's exit, or a failure if it has not ended within `limitMs`.
function exitOf(app, limitMs = 20000) {
  let timer;
  const limit = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`still running after ${limitMs} ms`)), limitMs);
  });
  return Promise.race([app.exit, limit]).finally(() => clearTimeout(timer));
}

const CRASH_LINE = "the web view's process crashed; loading the page again";
const GIVE_UP_LINE = "the web view's process crashed again within seconds of each reload; giving up";
const ourLines = (app) => app.stderr().split('\n').filter((line) => line.startsWith("the web view's process"));

describe('a web process that dies', () => {
  // Marks the page with a key, so that a page seen afterwards is a fresh
  // load, and kills the web process showing it. Killing one that is still
  // starting makes WebKit abort the whole program, so each kill waits for a
  // page in full.
  async function markAndKill(app, killed) {
    await session.key('k');
    await panelBecomes('key', '#0000ff');
    const pid = await waitFor('the web process', async () => webProcess(app.child.pid, killed));
    process.kill(pid, 'SIGKILL');
    killed.push(pid);
  }

  test('is started again with the page reloaded, and one line on standard error', async () => {
    const app = await startFixture();
    const killed = [];
    await markAndKill(app, killed);
    await panelBecomes('key', GREY);
    await panelBecomes('loaded', GREEN);
    await panelBecomes('video', '#ff8000');
    assert.ok(webProcess(app.child.pid, killed), 'a new web process shows it');
    assert.deepEqual(ourLines(app), [CRASH_LINE]);
    assert.deepEqual(await quit(app), { code: 0, signal: null });
  });

  test('again and again soon after each reload ends the program with 101', async () => {
    const app = await startFixture();
    const killed = [];
    for (let death = 1; death < 4; death += 1) {
      await markAndKill(app, killed);
      await panelBecomes('key', GREY);
    }
    await markAndKill(app, killed);
    assert.deepEqual(await exitOf(app), { code: 101, signal: null });
    assert.deepEqual(ourLines(app), [CRASH_LINE, CRASH_LINE, CRASH_LINE, GIVE_UP_LINE]);
  });
});

describe('the environment the web process inherits', () => {
  test("keeps the user's plugin folder and allowed schemes, and the video still plays", async () => {
    const userPlugins = mkdtempSync(path.join(tmpdir(), 'orvane-user-plugins-'));
    try {
      const env = { ...session.env, GST_PLUGIN_PATH: userPlugins, WEBKIT_GST_ALLOWED_URI_PROTOCOLS: 'rtsp' };
      const app = await startFixture([], env);
      await panelBecomes('video', '#ff8000');
      const web = webProcess(app.child.pid);
      const inherited = environOf(web);
      const ours = path.join(path.dirname(programs.fixture()), 'gstreamer-1.0');
      assert.equal(inherited.GST_PLUGIN_PATH, `${ours}:${userPlugins}`);
      assert.equal(inherited.WEBKIT_GST_ALLOWED_URI_PROTOCOLS, 'rtsp,orvane');
      assert.ok(existsSync(`/proc/${web}/root${userPlugins}`), "the user's folder is inside the sandbox");
      assert.deepEqual(await quit(app), { code: 0, signal: null });
    } finally {
      rmSync(userPlugins, { recursive: true, force: true });
    }
  });
});

describe('what a run leaves on disk', () => {
  // docs/disk.md lists these. The names follow the program's file name; the
  // sandbox's folder is named after a process id and a counter, the cache's
  // after WebKit's cache format, the plugin registry after the machine.
  const generic = (p) => p.replace(/(^|\/)\.flatpak\/webkit-\d+-\d+\//, '$1.flatpak/webkit-PID-N/')
    .replace(/\/WebKitCache\/Version \d+\//, '/WebKitCache/Version V/')
    .replace(/\/registry\.[^./]+\.bin$/, '/registry.ARCH.bin');
  const name = path.basename(programs.fixture());
  const webkit = [
    '.cache/',
    `.cache/${name}/`,
    `.cache/${name}/CacheStorage/`,
    `.cache/${name}/CacheStorage/salt`,
    `.cache/${name}/HSTS/`,
    `.cache/${name}/HSTS/hsts-storage.sqlite`,
    `.cache/${name}/WebKitCache/`,
    `.cache/${name}/WebKitCache/Version V/`,
    `.cache/${name}/WebKitCache/Version V/Blobs/`,
    `.cache/${name}/WebKitCache/Version V/salt`,
    '.local/',
    '.local/share/',
    `.local/share/${name}/`,
    `.local/share/${name}/mediakeys/`,
    `.local/share/${name}/mediakeys/v1/`,
    `.local/share/${name}/mediakeys/v1/salt`,
    `.local/share/${name}/storage/`,
    `.local/share/${name}/storage/salt`,
  ];
  const sandbox = (under) => [`${under}.flatpak/`, `${under}.flatpak/webkit-PID-N/`,
    `${under}.flatpak/webkit-PID-N/bwrapinfo.json`];
  // The platform libraries' own caches, whatever they hold. Which of them a
  // run makes depends on the release: on Debian 12 only the web process makes
  // them, and only where the sandbox lets it write to ~/.cache; on Debian 13
  // Mesa's shader cache and GStreamer's registry appear in a desktop session
  // too.
  const libraryCaches = ['.cache/mesa_shader_cache/', '.cache/mesa_shader_cache_db/',
    '.cache/gstreamer-1.0/', '.cache/pulse/', 'run/dconf/'];
  const ofLibrary = (entry) => libraryCaches.some((folder) => entry.startsWith(folder));
  // What the desktop's own services keep, through their modules in the
  // program's process: the input method's GTK module (IBus, installed with
  // GNOME) makes ~/.config/ibus/bus/ to look up its daemon's address. The
  // portals and the accessibility bus keep theirs in the session's own
  // runtime folder, not the program's.
  const desktopFolders = ['.config/ibus/'];
  const ofDesktop = (entry, all) => desktopFolders.some((folder) => entry.startsWith(folder)) ||
    (entry === '.config/' && all.filter((e) => e.startsWith('.config/') && e !== '.config/')
      .every((e) => desktopFolders.some((folder) => e.startsWith(folder))));
  // With a session bus, as a desktop has (the Wayland sessions have one, the
  // X session none), WebKit proxies the bus into the sandbox: a second
  // sandbox folder, and webkitgtk/ for the proxies' sockets, which it does
  // not always remove (at-spi-bus was seen left in ~/.cache/webkitgtk/).
  const proxies = (under, bus) => (bus
    ? [`${under}.flatpak/webkit-PID-N/`, `${under}.flatpak/webkit-PID-N/bwrapinfo.json`, `${under}webkitgtk/`]
    : []);
  const leftProxy = (entry) => /(^|\/)webkitgtk\/[a-z-]+-bus$/.test(entry);
  // WebKitGTK 2.54 at times records the page's origin in its storage folder
  // (a folder per origin, named by hashes, holding only an `origin` file):
  // seen under GNOME Shell on X11, in 2 of 3 runs, with nothing stored.
  const originRecord = new RegExp(`^\\.local/share/${name}/storage/[\\w-]+/([\\w-]+/(origin)?)?$`);
  const ofOriginRecord = (entry) => originRecord.test(entry);
  const cases = [
    { session: 'a desktop session (XDG_RUNTIME_DIR set)', runtime: 'run/',
      expected: (bus) => [...webkit, 'run/', ...sandbox('run/'), ...proxies('run/', bus)] },
    // Without a runtime folder the sandbox falls back to the cache folder. A
    // native Wayland client cannot start so: its compositor's socket is found
    // in that folder, by the program and by the web process's sandbox alike.
    { session: 'no XDG folder set at all', runtime: undefined,
      expected: (bus) => [...webkit, ...sandbox('.cache/'), ...proxies('.cache/', bus)],
      skip: session?.env.WAYLAND_DISPLAY !== undefined && 'a native Wayland client needs XDG_RUNTIME_DIR for its compositor' },
  ];
  for (const { session: setting, runtime, expected, skip } of cases) {
    test(`in a fresh home, ${setting}: only the web view's own folders`, { skip }, async () => {
      const home = mkdtempSync(path.join(tmpdir(), 'orvane-home-'));
      try {
        const env = { ...session.env, HOME: home };
        for (const variable of Object.keys(env)) if (variable.startsWith('XDG_')) delete env[variable];
        let compositor;
        if (runtime) {
          mkdirSync(path.join(home, runtime), { mode: 0o700 });
          env.XDG_RUNTIME_DIR = path.join(home, runtime);
          // The compositor's socket, where a Wayland client and WebKit's
          // sandbox look for it; the test's own, so not listed.
          if (session.env.WAYLAND_DISPLAY) {
            compositor = path.join(runtime, session.env.WAYLAND_DISPLAY);
            symlinkSync(path.join(session.env.XDG_RUNTIME_DIR, session.env.WAYLAND_DISPLAY),
              path.join(home, compositor));
          }
        }
        const app = await startFixture([], env);
        await panelBecomes('video', '#ff8000');
        assert.deepEqual(await quit(app), { code: 0, signal: null });
        // A start the harness gave up on, its window lost by the compositor,
        // leaves the sandbox folder named after its process.
        const given = app.lostPids.map((pid) => `/webkit-${pid}-`);
        const found = [];
        const walk = (dir) => {
          for (const entry of readdirSync(dir, { withFileTypes: true })) {
            const full = path.join(dir, entry.name);
            const relative = path.relative(home, full);
            if (relative === compositor || given.some((start) => `/${relative}`.includes(start))) continue;
            found.push(generic(`${relative}${entry.isDirectory() ? '/' : ''}`));
            if (entry.isDirectory()) walk(full);
          }
        };
        walk(home);
        assert.deepEqual(found.filter((entry) => !ofLibrary(entry) && !leftProxy(entry) && !ofDesktop(entry, found) &&
          !ofOriginRecord(entry))
          .sort(),
          expected(Boolean(session.env.DBUS_SESSION_BUS_ADDRESS)).sort());
      } finally {
        rmSync(home, { recursive: true, force: true });
      }
    });
  }
});
