// A private X session: Xvfb on a free display number with openbox as the
// window manager, the program started in it, screenshots read back as pixel
// colours, input sent with xdotool.
import { SessionBase } from './session-base.mjs';
import { spawnOwned, stopChild } from './processes.mjs';
import { sleep, waitFor } from './wait.mjs';

// Xvfb of `size` on a free display, which it reports through -displayfd:
// resolves to { xvfb, display }.
export async function startXvfb({ width, height }) {
  const xvfb = spawnOwned('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`,
    '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  try {
    const number = await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), 10000);
      xvfb.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) { clearTimeout(timer); resolve(text.trim()); }
      });
      xvfb.once('exit', () => { clearTimeout(timer); reject(new Error('Xvfb exited')); });
    });
    return { xvfb, display: `:${number}` };
  } catch (error) {
    await stopChild(xvfb);
    throw error;
  }
}

export class X11Session extends SessionBase {
  constructor(size) {
    super('x11', size);
  }

  async start() {
    const { xvfb, display } = await startXvfb(this.size);
    this.xvfb = xvfb;
    this.display = display;
    const env = { ...process.env, DISPLAY: this.display, XDG_RUNTIME_DIR: this.scratch };
    delete env.WAYLAND_DISPLAY;
    this.env = env;
    this.tools = env;
    this.openbox = spawnOwned('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
    await waitFor('openbox', async () => {
      const { stdout } = await this.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
      return stdout.includes('window id') ? true : undefined;
    });
  }

  async stopServers() {
    await stopChild(this.openbox);
    await stopChild(this.xvfb);
  }

  // ---- input ----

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

  // ---- windows ----

  // The visible windows as { id, title }.
  async windows() {
    const { stdout } = await this.xdotool('search', '--onlyvisible', '--name', '.');
    return Promise.all(stdout.trim().split('\n').filter(Boolean).map(async (id) =>
      ({ id, title: await this.title(id) })));
  }

  // Only mapped windows are found: an X window manager maps a window once it
  // takes it in, so none is lost.
  async windowNow(title) {
    const { stdout } = await this.xdotool('search', '--onlyvisible', '--name', `^${title}$`);
    const ids = stdout.trim().split('\n').filter(Boolean);
    return ids.length ? ids[ids.length - 1] : undefined;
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

  async geometry(id) {
    const { stdout } = await this.x('xwininfo', ['-id', id]);
    const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(stdout)[1]);
    return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'),
      width: field('Width'), height: field('Height') };
  }

  // _NET_WORKAREA's first desktop: the screen less the panels, if any.
  async workArea() {
    const { stdout } = await this.x('xprop', ['-root', '_NET_WORKAREA']);
    const [x, y, width, height] = stdout.split('=')[1].split(',').map((v) => Number(v));
    return { x, y, width, height };
  }

  // Over the top left corner of the screen, where openbox gives it the focus.
  otherClient(title) {
    return { program: 'xmessage', args: ['-title', title, '-geometry', '200x80+0+0', title], env: this.env };
  }

  // ---- the X server itself ----

  x(command, args, options = {}) {
    return this.tool(command, args, options);
  }

  xdotool(...args) {
    return this.x('xdotool', args.flat());
  }

  async property(id, name) {
    const { stdout } = await this.x('xprop', ['-id', id, name]);
    return stdout;
  }

  // ---- screenshots ----

  capture(file) {
    return this.x('import', ['-window', 'root', file]);
  }

  async pixels() {
    const rgb = await this.grab('import', ['-window', 'root', '-depth', '8', 'rgb:-']);
    return { width: this.size.width, height: this.size.height, rgb };
  }
}
