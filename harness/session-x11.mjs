// A private X session: Xvfb on a free display number with openbox as the
// window manager, the program started in it, screenshots read back as pixel
// colours, input sent with xdotool.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchInto, spawnOwned, stopChild } from './processes.mjs';
import { sleep, waitFor } from './wait.mjs';

const run = promisify(execFile);

// Starts Xvfb (it picks a free display and reports it through -displayfd)
// and openbox. Resolves to the session; `close()` ends everything it started.
export async function openX11Session(size) {
  const scratch = mkdtempSync(path.join(tmpdir(), 'orvane-x-'));
  const xvfb = spawnOwned('Xvfb', ['-displayfd', '3', '-screen', '0',
    `${size.width}x${size.height}x24`, '-nolisten', 'tcp', '-noreset'],
  { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), 10000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) { clearTimeout(timer); resolve(text.trim()); }
    });
    xvfb.once('exit', () => { clearTimeout(timer); reject(new Error('Xvfb exited')); });
  });
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display, XDG_RUNTIME_DIR: scratch };
  delete env.WAYLAND_DISPLAY;
  const openbox = spawnOwned('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  const session = new X11Session(display, env, scratch, xvfb, openbox, size);
  await waitFor('openbox', async () => {
    const { stdout } = await session.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
    return stdout.includes('window id') ? true : undefined;
  });
  return session;
}

class X11Session {
  constructor(display, env, scratch, xvfb, openbox, size) {
    Object.assign(this, { display, env, scratch, xvfb, openbox, size, children: [] });
    this.kind = 'x11';
    this.shots = 0;
  }

  // ---- input, as any kind of session gives it ----

  // Presses and releases each of `names` in turn (X key names: "2", "ctrl+q").
  key(...names) {
    return this.xdotool('key', ...names);
  }

  moveTo(x, y) {
    return this.xdotool('mousemove', x, y);
  }

  // A press and release of `button` at (x, y), the pointer moved there
  // first, `rest` ms before the press.
  async click(x, y, { button = 1, rest = 0 } = {}) {
    if (!rest) return this.xdotool('mousemove', x, y, 'click', String(button));
    await this.xdotool('mousemove', x, y);
    await sleep(rest);
    return this.xdotool('click', String(button));
  }

  // ---- windows, as any kind of session gives them ----

  // The visible windows as { id, title }.
  async windows() {
    const { stdout } = await this.xdotool('search', '--onlyvisible', '--name', '.');
    return Promise.all(stdout.trim().split('\n').filter(Boolean).map(async (id) =>
      ({ id, title: (await this.xdotool('getwindowname', id)).stdout.trim() })));
  }

  async title(id) {
    return (await this.xdotool('getwindowname', id)).stdout.trim();
  }

  async activeWindowId() {
    return (await this.xdotool('getactivewindow')).stdout.trim();
  }

  async isFullscreen(id) {
    return /_NET_WM_STATE_FULLSCREEN/.test(await this.property(id, '_NET_WM_STATE'));
  }

  // Another client's window, holding the keyboard focus, over the top left
  // corner of the screen: resolves to { id, close() }.
  async otherWindow() {
    const title = 'another window';
    const other = await this.open('xmessage', ['-title', title, '-geometry', '200x80+0+0', title], this.env,
      { title });
    const { id } = other;
    await waitFor('the other window to hold focus', async () =>
      ((await this.activeWindowId()) === id ? true : undefined));
    return { id, close: () => stopChild(other.child) };
  }

  // ---- the X server itself ----

  x(command, args, options = {}) {
    return run(command, args, { env: this.env, timeout: 15000, ...options });
  }

  xdotool(...args) {
    return this.x('xdotool', args.flat());
  }

  // Starts `program` with `args` (in the session's environment unless `env`
  // is given); resolves to { child, stderr(), exit }. `onStderr` also gets
  // standard error chunk by chunk.
  launch(program, args = [], env = this.env, onStderr = undefined) {
    return launchInto(this.children, program, args, env, onStderr);
  }

  // Starts `program` as launch() does and waits for its visible window
  // titled `title`: resolves to { child, stderr(), exit, id }.
  async open(program, args = [], env = this.env, { title = 'orvane-system', onStderr } = {}) {
    const app = this.launch(program, args, env, onStderr);
    // A program whose window never came is ended, so that its window, should
    // it come late, is not taken for a later program's.
    try {
      return { ...app, id: await this.windowId(title) };
    } catch (error) {
      await stopChild(app.child);
      throw error;
    }
  }

  // The id of the visible window titled exactly `title`.
  async windowId(title = 'orvane-system') {
    return waitFor(`window "${title}"`, async () => {
      const { stdout } = await this.xdotool('search', '--onlyvisible', '--name', `^${title}$`);
      const ids = stdout.trim().split('\n').filter(Boolean);
      return ids.length ? ids[ids.length - 1] : undefined;
    });
  }

  async geometry(id) {
    const { stdout } = await this.x('xwininfo', ['-id', id]);
    const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(stdout)[1]);
    return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'),
      width: field('Width'), height: field('Height') };
  }

  async property(id, name) {
    const { stdout } = await this.x('xprop', ['-id', id, name]);
    return stdout;
  }

  async screenshot() {
    const file = path.join(this.scratch, `shot-${this.shots += 1}.png`);
    await this.x('import', ['-window', 'root', file]);
    return file;
  }

  // The whole screen as 8-bit RGB, row by row: fast enough to read several
  // times a second, where a PNG on disk is not.
  async pixels() {
    const { stdout } = await run('import', ['-window', 'root', '-depth', '8', 'rgb:-'],
      { env: this.env, timeout: 15000, encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 });
    return { width: this.size.width, height: this.size.height, rgb: stdout };
  }

  // The colours at `points` ([x, y] pairs) of a fresh screenshot, as "#rrggbb".
  async colours(points) {
    const file = await this.screenshot();
    const channel = (x, y, c) => `%[fx:int(255*p{${x},${y}}.${c}+0.5)]`;
    const format = points.map(([x, y]) => ['r', 'g', 'b'].map((c) => channel(x, y, c)).join(',')).join(';');
    const { stdout } = await this.x('convert', [file, '-format', format, 'info:']);
    return stdout.trim().split(';').map((rgb) =>
      `#${rgb.split(',').map((v) => Number(v).toString(16).padStart(2, '0')).join('')}`);
  }

  // The bounding box of every pixel of `colour` in a fresh screenshot.
  async extentOf(colour) {
    const file = await this.screenshot();
    const { stdout } = await this.x('convert', [file, '-fill', 'black', '+opaque', colour,
      '-trim', '-format', '%w %h %X %Y', 'info:']);
    const [width, height, x, y] = stdout.trim().split(' ').map((v) => Number(v));
    return { width, height, x, y };
  }

  async close() {
    for (const child of this.children) await stopChild(child);
    await stopChild(this.openbox);
    await stopChild(this.xvfb);
    rmSync(this.scratch, { recursive: true, force: true });
  }
}
