// What every kind of desktop session does the same way, written once: the
// programs started in it, waiting for a window (and starting a program again
// whose window the compositor lost), another client's window that takes the
// focus, and reading colours off its screenshots. Each kind fills in the
// hooks below; one it leaves out fails when the session is made, not when a
// test first reaches for it.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchInto, stopChild } from './processes.mjs';
import { sleep, waitFor } from './wait.mjs';

const run = promisify(execFile);

// What a kind writes itself.
//   start()                       its servers, until programs can open windows
//   stopServers()                 ends them (also after a start() that failed)
//   windowNow(title, { visible, lostSince })
//                                 one look for the window titled exactly
//                                 `title`: its id, undefined, or a LostWindow
//                                 when the compositor has lost it in the wait
//                                 begun at `lostSince` (Date.now(); undefined
//                                 where a loss is not to be judged)
//   otherClient(title)            { program, args, env, visible } of another
//                                 client's window titled `title`
//   capture(file)                 the screen as a PNG file
//   pixels()                      the screen as { width, height, rgb }, 8-bit
//                                 RGB row by row: fast enough to read several
//                                 times a second, where a PNG on disk is not
//   key(...names), moveTo(x, y), click(x, y, { button, rest })
//   windows(), title(id), geometry(id), isFullscreen(id), activeWindowId()
//   workArea(monitor)             where the window manager places windows on
//                                 monitors()[monitor] (the first unless
//                                 given): the monitor less its panels
//                                 (GNOME's top bar), as { x, y, width, height }
// and may write
//   placeOther(id)                where another client's window must be put
//                                 so that it can take the focus
//   monitors()                    a kind that offers more than one monitor
const KINDS_OWN = ['key', 'moveTo', 'click', 'windows', 'title', 'geometry', 'isFullscreen', 'activeWindowId',
  'workArea', 'pixels'];
export const HOOKS = ['start', 'stopServers', 'windowNow', 'otherClient', 'capture', ...KINDS_OWN];

// What every opened session offers, of any kind.
export const FACE = [...KINDS_OWN, 'monitors', 'launch', 'open', 'otherWindow', 'settledGeometry', 'screenshot',
  'colours', 'extentOf', 'close'];

// A window the compositor never took in although the program showed it;
// `why` says what was seen.
export class LostWindow {
  constructor(why) {
    this.why = why;
  }
}

// A desktop that cannot run here (its compositor is not installed, or the
// machine refuses to run it): the suite says so in one line and skips that
// kind, where any other failure to start fails.
export class Unavailable extends Error {}

// How many times open() starts a program whose window is lost; the last start
// waits for its window as for any other.
const STARTS = 3;

// How long a window's frame must stay the same to count as placed, and the
// longest wait for that.
const SETTLED_MS = 500;
const SETTLE_WITHIN_MS = 3000;

// At least as tall as GTK's header bar.
const TITLE_BAR = 40;

// Whether a window's `frame` keeps its title bar (its top TITLE_BAR rows)
// inside the work area `area`.
export function titleBarInside(frame, area) {
  return frame.x >= area.x && frame.y >= area.y && frame.x + frame.width <= area.x + area.width &&
    frame.y + TITLE_BAR <= area.y + area.height;
}

export class SessionBase {
  // `monitors` of `size` stand side by side, the first (the primary) at the
  // origin: `stage` is all of them, which the pointer's coordinates and
  // screenshots cover.
  constructor(kind, size, monitors = 1) {
    const missing = HOOKS.filter((name) => typeof this[name] !== 'function');
    if (missing.length) {
      throw new Error(`${this.constructor.name} must implement ${missing.map((name) => `${name}()`).join(', ')}`);
    }
    this.kind = kind;
    this.size = size;
    this.monitorCount = monitors;
    this.stage = { width: size.width * monitors, height: size.height };
    this.scratch = mkdtempSync(path.join(tmpdir(), `orvane-${kind}-`));
    this.children = [];
    this.shots = 0;
    // `env` is what programs started in the session get; `tools` what the
    // session's own helpers (screenshots, the compositor's commands) run in.
    this.env = undefined;
    this.tools = undefined;
  }

  // Starts the kind's servers; resolves to the session, or ends what was
  // started and rejects.
  async begin() {
    try {
      await this.start();
    } catch (error) {
      await this.close();
      throw error;
    }
    return this;
  }

  // `command` in the helpers' environment, given 15 s.
  tool(command, args, options = {}) {
    return run(command, args, { env: this.tools, timeout: 15000, ...options });
  }

  // `command`'s standard output as bytes, a whole screen's worth.
  async grab(command, args) {
    const { stdout } = await this.tool(command, args, { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 });
    return stdout;
  }

  // Where the window manager gives a new window the focus, it stays where it
  // opened.
  placeOther() {}

  // The monitors as { x, y, width, height }, left to right: a kind of one
  // monitor has the session's size at the origin.
  async monitors() {
    return [{ x: 0, y: 0, ...this.size }];
  }

  // ---- programs and their windows ----

  // Starts `program` with `args` (in the session's environment unless `env`
  // is given); resolves to { child, stderr(), exit }. `onStderr` also gets
  // standard error chunk by chunk.
  launch(program, args = [], env = this.env, onStderr = undefined) {
    return launchInto(this.children, program, args, env, onStderr);
  }

  // Starts `program` as launch() does and waits for its window titled
  // `title` (visible, unless asked otherwise): resolves to { child, stderr(),
  // exit, id, lostPids }. A program whose window never came is ended, so
  // that its window, should it come late, is not taken for a later
  // program's. One whose window the compositor lost is started again, twice
  // at most; after that its wait ends as any other's. `lostPids` are the
  // process ids of the starts given up so, whose traces on disk (files named
  // after the process) are the harness's and not the program's.
  async open(program, args = [], env = this.env, { title = 'orvane-system', onStderr, visible = true } = {}) {
    const lostPids = [];
    for (let start = 1; ; start += 1) {
      const app = this.launch(program, args, env, onStderr);
      const id = await this.windowTitled(title, { visible, judgeLost: start < STARTS })
        .catch(async (error) => { await stopChild(app.child); throw error; });
      if (!(id instanceof LostWindow)) return { ...app, id, lostPids };
      process.stderr.write(`harness: ${id.why}; starting ${path.basename(program)} again\n`);
      lostPids.push(app.child.pid);
      await stopChild(app.child);
    }
  }

  // The id of the window titled exactly `title` once there is one, or a
  // LostWindow (with `judgeLost`).
  windowTitled(title, { visible = false, judgeLost = false } = {}) {
    const lostSince = judgeLost ? Date.now() : undefined;
    return waitFor(`window "${title}"`, () => this.windowNow(title, { visible, lostSince }));
  }

  // The frame of window `id` once it has stayed the same for SETTLED_MS, or
  // as it is after SETTLE_WITHIN_MS: a window manager may place a window
  // after it has shrunk (sway keeps an X11 window in the tile it had).
  async settledGeometry(id) {
    let frame = await this.geometry(id);
    for (let since = Date.now(), end = since + SETTLE_WITHIN_MS; Date.now() - since < SETTLED_MS && Date.now() < end;) {
      await sleep(50);
      const now = await this.geometry(id);
      if (JSON.stringify(now) !== JSON.stringify(frame)) { frame = now; since = Date.now(); }
    }
    return frame;
  }

  // Another client's window, holding the keyboard focus, away from the
  // program's: resolves to { id, close() }.
  async otherWindow() {
    const title = 'another window';
    const { program, args, env, visible } = this.otherClient(title);
    const other = await this.open(program, args, env, { title, visible });
    const { id } = other;
    await this.placeOther(id);
    await waitFor('the other window to hold focus', async () =>
      ((await this.activeWindowId()) === id ? true : undefined));
    return { id, close: () => stopChild(other.child) };
  }

  // ---- screenshots ----

  // A fresh screenshot as a PNG file in the session's scratch folder.
  async screenshot() {
    const file = path.join(this.scratch, `shot-${this.shots += 1}.png`);
    await this.capture(file);
    return file;
  }

  // The colours at `points` ([x, y] pairs) of a fresh screenshot, as "#rrggbb".
  async colours(points) {
    const { width, rgb } = await this.pixels();
    return points.map(([x, y]) => {
      const at = (y * width + x) * 3;
      return `#${[0, 1, 2].map((c) => rgb[at + c].toString(16).padStart(2, '0')).join('')}`;
    });
  }

  // The bounding box of every pixel of `colour` in a fresh screenshot.
  async extentOf(colour) {
    const file = await this.screenshot();
    const { stdout } = await this.tool('convert', [file, '-fill', 'black', '+opaque', colour,
      '-trim', '-format', '%w %h %X %Y', 'info:']);
    const [width, height, x, y] = stdout.trim().split(' ').map((v) => Number(v));
    return { width, height, x, y };
  }

  // Ends every program started in the session, then the session itself.
  async close() {
    for (const child of this.children) await stopChild(child);
    await this.stopServers();
    rmSync(this.scratch, { recursive: true, force: true });
  }
}

// `session` as opened, checked to offer the whole face.
export function checkedSession(session) {
  const missing = FACE.filter((name) => typeof session[name] !== 'function');
  for (const field of ['kind', 'env', 'size']) if (session[field] === undefined) missing.push(field);
  if (missing.length) throw new Error(`a ${session.kind} session must offer ${missing.join(', ')}`);
  return session;
}
