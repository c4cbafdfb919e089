// A private X session: Xvfb on a free display number with openbox as the
// window manager ('x11'), or KWin's X11 window manager and compositor
// ('kwin-x11', with a session bus of its own, which KWin's global shortcuts
// such as Alt+F4 live on), the program started in it, screenshots read back
// as pixel colours, input sent with xdotool. Two monitors or more are one
// Xvfb screen cut in two for openbox (startXvfb), and for KWin an Xorg of
// the dummy video driver with an output per monitor (startXorgDummy).
import { execFile, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { SessionBase, Unavailable } from './session-base.mjs';
import { endBusClients, spawnOwned, stopChild } from './processes.mjs';
import { sleep, waitFor } from './wait.mjs';

const run = promisify(execFile);

// Xvfb on a free display, which it reports through -displayfd, with
// `monitors` monitors of `size` side by side: resolves to { server, display }.
// Xvfb has one RandR output and CRTC, so more than one monitor is one wide
// screen cut into RandR 1.5 monitors (the first, the primary, holding the
// output), which GTK reads as monitors and the X server's Xinerama reports as
// heads. Xinerama over several Xvfb screens is no way there: Xvfb puts every
// screen at the origin (both heads at 0,0, measured on Xvfb 21.1.7).
export async function startXvfb({ width, height }, monitors = 1) {
  const server = spawnOwned('Xvfb', ['-displayfd', '3', '-screen', '0', `${width * monitors}x${height}x24`,
    '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  try {
    const display = await reportedDisplay(server, 'Xvfb', 10000);
    if (monitors > 1) await splitIntoMonitors(display, { width, height }, monitors);
    return { server, display };
  } catch (error) {
    await stopChild(server);
    throw error;
  }
}

// xrandr with `args` on the X server at `display`.
const xrandr = (display, ...args) =>
  run('xrandr', args, { env: { ...process.env, DISPLAY: display }, timeout: 5000 });

// RandR 1.5 monitors of `size` side by side over the screen of `display`,
// at 96 dots per inch.
async function splitIntoMonitors(display, { width, height }, monitors) {
  const mm = (pixels) => Math.round((pixels * 25.4) / 96);
  for (let i = 0; i < monitors; i += 1) {
    await xrandr(display, '--setmonitor', `orvane-${i + 1}`,
      `${width}/${mm(width)}x${height}/${mm(height)}+${i * width}+0`, i === 0 ? 'screen' : 'none');
  }
  await xrandr(display, '--output', 'screen', '--primary');
}

// The monitors of the X server at `env.DISPLAY` that RandR reports, left to
// right.
export async function randrMonitors(env) {
  const { stdout } = await run('xrandr', ['--listmonitors'], { env, timeout: 5000 });
  return [...stdout.matchAll(/^\s*\d+: \S+ (\d+)\/\d+x(\d+)\/\d+\+(\d+)\+(\d+)/gm)]
    .map(([, width, height, x, y]) => ({ x: Number(x), y: Number(y), width: Number(width), height: Number(height) }))
    .sort((a, b) => a.x - b.x || a.y - b.y);
}

// A display number's report on file descriptor 3 (-displayfd), as ":N".
function reportedDisplay(server, name, timeout) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${name} did not report a display`)), timeout);
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) { clearTimeout(timer); resolve(`:${text.trim()}`); }
    });
    server.once('exit', () => { clearTimeout(timer); reject(new Error(`${name} exited`)); });
  });
}

// Why Xvfb will not do for a window manager that takes its monitors from
// RandR's outputs and CRTCs, as kwin_x11 and mutter do: Xvfb has one of
// each, and on its 2560 by 800 screen cut into two RandR 1.5 monitors
// kwin_x11 (5.27 and 6.3) centred a new window on the whole screen and made
// the program full screen over both monitors, and mutter (43 and 48)
// counted one monitor.
//
// The X server for those is Xorg with the dummy video driver, which since
// its 0.4.0 has an output and a CRTC of its own for each of DUMMY0 to
// DUMMY15, all drawn into memory as Xvfb's screen is. Its configuration is
// the session's own file (the system's snippets beside it match input
// devices and GPUs, which it has none of): the screen's framebuffer as
// large as all the monitors side by side, a mode of the monitor's size, no
// input devices (XTEST's, which xdotool and
// GNOME Shell's virtual devices go through, are the server's own). It runs
// without a GPU, and with -sharevts it sets up no virtual terminal as its
// own (without it, each server took VT 2 for its display, Xorg 21.1.7);
// two servers so, side by side, both draw. Another user than root starts
// Xorg through Debian's Xorg.wrap, which lets only the console's user do so
// (allowed_users=console); the dummy driver comes in its own package
// (xserver-xorg-video-dummy).
const DUMMY_DRIVER = '/usr/lib/xorg/modules/drivers/dummy_drv.so';

// A mode line of `size` at about 60 Hz, with the short blanking intervals
// of reduced blanking: the dummy driver draws into memory, so only the
// server's checks of the clock and the refresh rates matter.
function modeLine({ width, height }) {
  const [htotal, vtotal] = [width + 160, height + 30];
  const clock = ((htotal * vtotal * 60) / 1e6).toFixed(2);
  return `"${width}x${height}" ${clock} ${width} ${width + 48} ${width + 80} ${htotal} ` +
    `${height} ${height + 3} ${height + 9} ${vtotal} -hsync +vsync`;
}

// Xorg's dummy driver on a free display with `monitors` outputs of `size`
// side by side, DUMMY0 (the primary) at the origin, its configuration and
// log in `folder`: resolves to { server, display }. One that cannot start
// here is Unavailable, with the errors of its log.
export async function startXorgDummy({ width, height }, monitors, folder) {
  if (!installed('Xorg') || !existsSync(DUMMY_DRIVER)) {
    throw new Unavailable('Xorg and its dummy video driver (xserver-xorg-video-dummy) are not installed');
  }
  if (process.getuid() !== 0) throw new Unavailable('Xorg is started for the session by root only');
  const config = path.join(folder, 'xorg.conf');
  const log = path.join(folder, 'Xorg.log');
  const mode = `${width}x${height}`;
  const videoKiB = Math.ceil((width * monitors * height * 4) / 1024) * 2;
  writeFileSync(config, [
    'Section "ServerFlags"', '  Option "AutoAddDevices" "false"', '  Option "AutoEnableDevices" "false"',
    '  Option "DontVTSwitch" "true"', 'EndSection',
    'Section "Monitor"', '  Identifier "monitor"', '  HorizSync 5.0 - 1000.0', '  VertRefresh 5.0 - 200.0',
    '  Option "ReducedBlanking" "true"', `  Modeline ${modeLine({ width, height })}`, 'EndSection',
    'Section "Device"', '  Identifier "dummy"', '  Driver "dummy"', `  VideoRam ${videoKiB}`, 'EndSection',
    'Section "Screen"', '  Identifier "screen"', '  Device "dummy"', '  Monitor "monitor"', '  DefaultDepth 24',
    '  SubSection "Display"', '    Depth 24', `    Modes "${mode}"`, `    Virtual ${width * monitors} ${height}`,
    '  EndSubSection', 'EndSection', ''].join('\n'));
  const server = spawnOwned('Xorg', ['-displayfd', '3', '-config', config, '-logfile', log,
    '-nolisten', 'tcp', '-noreset', '-sharevts', '-novtswitch', '-keeptty'],
  { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  try {
    const display = await reportedDisplay(server, 'Xorg', 15000).catch((error) => {
      const errors = existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((line) => line.includes('(EE)')) : [];
      throw new Unavailable(`${error.message}: ${errors.slice(-4).join(' / ') || 'no log'}`);
    });
    for (let i = 1; i < monitors; i += 1) {
      await xrandr(display, '--addmode', `DUMMY${i}`, mode);
      await xrandr(display, '--output', `DUMMY${i}`, '--mode', mode, '--right-of', `DUMMY${i - 1}`);
    }
    await xrandr(display, '--output', 'DUMMY0', '--primary');
    return { server, display };
  } catch (error) {
    await stopChild(server);
    throw error;
  }
}

const installed = (command) => {
  try {
    execFileSync('sh', ['-c', `command -v ${command}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};

export class X11Session extends SessionBase {
  constructor(size, kind = 'x11', { monitors = 1 } = {}) {
    super(kind, size, monitors);
    this.kwin = kind === 'kwin-x11';
  }

  async start() {
    if (this.kwin && !installed('kwin_x11')) throw new Unavailable('kwin_x11 is not installed');
    const { server, display } = this.kwin && this.monitorCount > 1
      ? await startXorgDummy(this.size, this.monitorCount, this.scratch)
      : await startXvfb(this.size, this.monitorCount);
    this.server = server;
    this.display = display;
    const env = { ...process.env, DISPLAY: this.display, XDG_RUNTIME_DIR: this.scratch };
    delete env.WAYLAND_DISPLAY;
    if (this.kwin) {
      const home = path.join(this.scratch, 'home');
      mkdirSync(home);
      Object.assign(env, { DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(this.scratch, 'bus')}`,
        XDG_SESSION_TYPE: 'x11', XDG_CURRENT_DESKTOP: 'KDE', HOME: home });
      this.bus = spawnOwned('dbus-daemon', ['--session', '--nofork', `--address=${env.DBUS_SESSION_BUS_ADDRESS}`],
        { env, stdio: 'ignore' });
      await waitFor('the session bus', async () => (existsSync(path.join(this.scratch, 'bus')) ? true : undefined));
    }
    this.env = env;
    this.tools = env;
    // KWin takes its global shortcuts, Alt+F4 among them, from the session's
    // shortcut daemon: KDE Frameworks 5 start it on the bus when asked (its
    // service file), Plasma 6 only as a process of the Plasma session, which
    // this one is not. Without it Alt+F4 does nothing here.
    this.closeShortcut = !this.kwin || existsSync('/usr/share/dbus-1/services/org.kde.kglobalaccel.service');
    this.windowManager = this.kwin
      ? spawnOwned('kwin_x11', ['--replace'], { env, stdio: 'ignore' })
      : spawnOwned('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
    const ready = waitFor(this.kwin ? 'kwin_x11' : 'openbox', async () => {
      const { stdout } = await this.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
      return stdout.includes('window id') ? true : undefined;
    });
    if (!this.kwin) {
      await ready;
      return;
    }
    // A KWin that cannot start here ends the kind, not the suite.
    const exited = this.windowManager.exited.then(({ code, signal }) => {
      throw new Unavailable(`kwin_x11 exited (${code ?? signal}) before managing the display`);
    });
    ready.catch(() => {});
    exited.catch(() => {});
    await Promise.race([ready, exited]).catch((error) => {
      throw error instanceof Unavailable ? error : new Unavailable(`kwin_x11 did not start: ${error.message}`);
    });
  }

  async stopServers() {
    await stopChild(this.windowManager);
    await stopChild(this.bus);
    await stopChild(this.server);
    if (this.bus) await endBusClients(this.env.DBUS_SESSION_BUS_ADDRESS, this.scratch);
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

  // The visible windows as { id, title, rect, fullscreen }.
  async windows() {
    const { stdout } = await this.xdotool('search', '--onlyvisible', '--name', '.');
    return Promise.all(stdout.trim().split('\n').filter(Boolean).map(async (id) =>
      ({ id, title: await this.title(id), rect: await this.geometry(id), fullscreen: await this.isFullscreen(id) })));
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

  // The window's frame: its X window less the shadows GTK draws around it
  // under a compositing window manager (_GTK_FRAME_EXTENTS: left, right,
  // top, bottom).
  async geometry(id) {
    const { stdout } = await this.x('xwininfo', ['-id', id]);
    const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(stdout)[1]);
    const extents = /=\s*(\d+), (\d+), (\d+), (\d+)/.exec(await this.property(id, '_GTK_FRAME_EXTENTS'));
    const [left, right, top, bottom] = extents ? extents.slice(1).map(Number) : [0, 0, 0, 0];
    return { x: field('Absolute upper-left X') + left, y: field('Absolute upper-left Y') + top,
      width: field('Width') - left - right, height: field('Height') - top - bottom };
  }

  // One monitor is the whole screen; more are the RandR monitors it was cut into.
  monitors() {
    return this.monitorCount === 1 ? super.monitors() : randrMonitors(this.env);
  }

  // _NET_WORKAREA's first desktop (the screen less the panels, if any) on
  // the monitor: EWMH has one work area for all monitors. KWin without a
  // panel sets none: the whole monitor.
  async workArea(monitor = 0) {
    const on = (await this.monitors())[monitor];
    const { stdout } = await this.x('xprop', ['-root', '_NET_WORKAREA']);
    if (!stdout.includes('=')) return on;
    const [x, y, width, height] = stdout.split('=')[1].split(',').map((v) => Number(v));
    const left = Math.max(x, on.x);
    const top = Math.max(y, on.y);
    return { x: left, y: top, width: Math.min(x + width, on.x + on.width) - left,
      height: Math.min(y + height, on.y + on.height) - top };
  }

  // Over the top left corner of the screen, where openbox gives it the focus.
  otherClient(title) {
    return { program: 'xmessage', args: ['-title', title, '-geometry', '200x80+0+0', title], env: this.env };
  }

  // KWin keeps a window that opens while a full-screen one has the focus
  // from taking it; a pager's request (as xdotool sends it) gives it.
  async placeOther(id) {
    if (this.kwin) await this.xdotool('windowactivate', id);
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
    return { ...this.stage, rgb };
  }
}
