// A private GNOME Shell session, headless: on Wayland ('gnome-wayland',
// gnome-shell's own headless backend with a virtual monitor per monitor
// asked for, no XWayland) or on X11 ('gnome-x11', gnome-shell replacing the
// window manager of a private Xvfb, or of Xorg's dummy driver for more than
// one monitor: see startXorgDummy). Each has a
// fresh home and runtime folder, its own session bus and, since gnome-shell
// will not start without one, a system bus of its own (a second private
// dbus-daemon; nothing on it answers, which the shell logs and lives with).
//
// gnome-shell runs with --unsafe-mode, which opens its org.gnome.Shell.Eval
// and org.gnome.Shell.Screenshot to any caller on its bus: the harness reads
// window state from mutter itself (frame rectangles without the client's
// shadows, full screen, focus), takes screenshots, and sends keys and pointer
// events through a keyboard and a pointer of Clutter's virtual devices, made
// once per session. The shell starts with its overview shown, which the
// session hides before any program starts, as a person's first Super press
// would.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { endBusClients, spawnOwned, stopChild } from './processes.mjs';
import { SessionBase, Unavailable } from './session-base.mjs';
import { startXorgDummy, startXvfb } from './session-x11.mjs';
import { sleep, waitFor } from './wait.mjs';

// The program a kind needs, checked before anything starts.
function shellInstalled() {
  try {
    execFileSync('sh', ['-c', 'command -v gnome-shell'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// Key names as X and xdotool spell them ("ctrl+q", "F11", "2") as Clutter's
// key values, the modifiers first.
const MODIFIERS = { ctrl: 'Control_L', alt: 'Alt_L', shift: 'Shift_L', super: 'Super_L' };
export function keyvalNames(name) {
  return name.split('+').map((part) => MODIFIERS[part.toLowerCase()] ?? part);
}

export class GnomeSession extends SessionBase {
  constructor(kind, size, { dataDirs = [], path: programDirs = [], monitors = 1 } = {}) {
    super(kind, size, monitors);
    this.x11 = kind === 'gnome-x11';
    this.dataDirs = dataDirs;
    this.programDirs = programDirs;
  }

  async start() {
    if (!shellInstalled()) throw new Unavailable('gnome-shell is not installed');
    const { scratch, size } = this;
    const home = path.join(scratch, 'home');
    const runtime = path.join(scratch, 'run');
    mkdirSync(home);
    mkdirSync(runtime, { mode: 0o700 });
    const bus = `unix:path=${path.join(runtime, 'bus')}`;
    const systemBus = `unix:path=${path.join(scratch, 'system-bus')}`;
    const env = { PATH: [...this.programDirs, process.env.PATH].join(':'), HOME: home, XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: bus,
      DBUS_SYSTEM_BUS_ADDRESS: systemBus, XDG_SESSION_TYPE: this.x11 ? 'x11' : 'wayland',
      XDG_CURRENT_DESKTOP: 'GNOME', LANG: process.env.LANG ?? 'C.UTF-8' };
    if (this.dataDirs.length) {
      env.XDG_DATA_DIRS = [...this.dataDirs, process.env.XDG_DATA_DIRS || '/usr/local/share:/usr/share'].join(':');
    }
    if (this.x11) {
      const { server, display } = this.monitorCount > 1
        ? await startXorgDummy(size, this.monitorCount, scratch)
        : await startXvfb(size);
      this.server = server;
      env.DISPLAY = display;
    }
    this.buses = [bus, systemBus].map((address) =>
      spawnOwned('dbus-daemon', ['--session', '--nofork', `--address=${address}`], { env, stdio: 'ignore' }));
    await waitFor('the buses', async () =>
      ([path.join(runtime, 'bus'), path.join(scratch, 'system-bus')].every(existsSync) ? true : undefined));
    this.tools = env;
    const args = this.x11
      ? ['--x11', '--replace', '--unsafe-mode']
      : ['--wayland', '--headless',
        ...Array.from({ length: this.monitorCount }, () => ['--virtual-monitor', `${size.width}x${size.height}`]).flat(),
        '--no-x11', '--unsafe-mode'];
    const shell = spawnOwned('gnome-shell', args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    this.shell = shell;
    let log = '';
    shell.stderr.on('data', (chunk) => { log = (log + chunk).slice(-4000); });
    // A shell that cannot start here (a tree without what it needs) ends
    // the kind, not the suite; its last words say why.
    const lastWords = () => log.trim().split('\n').slice(-3).join(' / ');
    const ready = waitFor('gnome-shell', async () =>
      ((await this.eval('!Main.layoutManager._startingUp && global.display.get_n_monitors() > 0'))
        ? true : undefined), 60000);
    const exited = shell.exited.then(({ code, signal }) => {
      throw new Unavailable(`gnome-shell exited (${code ?? signal}): ${lastWords()}`);
    });
    ready.catch(() => {});
    exited.catch(() => {});
    await Promise.race([ready, exited]).catch((error) => {
      if (error instanceof Unavailable) throw error;
      throw new Unavailable(`gnome-shell did not start within 60 s (${error.message}): ${lastWords()}`);
    });
    await this.eval('Main.overview.hide()');
    await waitFor('the overview to close', async () =>
      ((await this.eval('Main.overview.visible || Main.overview.animationInProgress')) ? undefined : true));
    await this.eval(`
      const seat = imports.gi.Clutter.get_default_backend().get_default_seat();
      const type = imports.gi.Clutter.InputDeviceType;
      globalThis.orvaneKeyboard = seat.create_virtual_device(type.KEYBOARD_DEVICE);
      globalThis.orvanePointer = seat.create_virtual_device(type.POINTER_DEVICE);
      true`);
    // A virtual device's first events can come before the seat has taken
    // the device in, and are then lost; a modifier alone does nothing.
    await sleep(300);
    await this.key('shift');
    this.env = this.x11 ? { ...process.env, ...env } : { ...process.env, ...env, WAYLAND_DISPLAY: 'wayland-0' };
    if (this.x11) delete this.env.WAYLAND_DISPLAY; else delete this.env.DISPLAY;
    if (!this.x11) {
      await waitFor('the Wayland socket', async () => (existsSync(path.join(runtime, 'wayland-0')) ? true : undefined));
    }
  }

  // `code` run inside the shell (GJS); resolves to its value, which must
  // survive JSON.
  async eval(code) {
    const { stdout } = await this.tool('dbus-send', ['--session', '--print-reply=literal', '--dest=org.gnome.Shell',
      '/org/gnome/Shell', 'org.gnome.Shell.Eval', `string:${code}`]);
    const answer = /^\s*boolean (true|false)\s*\n\s*([\s\S]*?)\s*$/.exec(stdout);
    if (!answer) throw new Error(`org.gnome.Shell.Eval answered ${JSON.stringify(stdout)}`);
    if (answer[1] !== 'true') throw new Error(`org.gnome.Shell.Eval failed: ${answer[2]}`);
    return answer[2] === '' ? undefined : JSON.parse(answer[2]);
  }

  async stopServers() {
    await stopChild(this.shell);
    for (const bus of this.buses ?? []) await stopChild(bus);
    await stopChild(this.server);
    await endBusClients(this.tools?.DBUS_SESSION_BUS_ADDRESS, this.scratch);
  }

  // ---- input ----

  // Presses and releases each of `names` in turn (X key names: "2", "ctrl+q").
  async key(...names) {
    for (const name of names) {
      const keys = JSON.stringify(keyvalNames(name));
      await this.eval(`
        const { Clutter, GLib } = imports.gi;
        const keys = ${keys}.map((k) => Clutter['KEY_' + k]);
        if (keys.some((k) => k === undefined)) throw new Error('no key value for ${name}');
        let t = GLib.get_monotonic_time();
        for (const k of keys) orvaneKeyboard.notify_keyval(t += 1000, k, Clutter.KeyState.PRESSED);
        for (const k of keys.reverse()) orvaneKeyboard.notify_keyval(t += 1000, k, Clutter.KeyState.RELEASED);
        true`);
    }
  }

  moveTo(x, y) {
    return this.eval(`orvanePointer.notify_absolute_motion(imports.gi.GLib.get_monotonic_time(), ${x}, ${y}); true`);
  }

  // A press and release of `button` at (x, y), the pointer moved there
  // first, `rest` ms before the press.
  async click(x, y, { button = 1, rest = 0 } = {}) {
    await this.moveTo(x, y);
    if (rest) await sleep(rest);
    await this.eval(`
      const { Clutter, GLib } = imports.gi;
      const t = GLib.get_monotonic_time();
      orvanePointer.notify_button(t, ${button}, Clutter.ButtonState.PRESSED);
      orvanePointer.notify_button(t + 1000, ${button}, Clutter.ButtonState.RELEASED);
      true`);
  }

  // ---- windows ----

  // Every normal window mutter holds, as { id, title, focused, fullscreen,
  // rect (the frame, without the client's shadows), visible, wmClass,
  // gtkAppId, appId (the desktop file the shell matched it to) }.
  windows() {
    return this.eval(`
      const { Meta, Shell } = imports.gi;
      const tracker = Shell.WindowTracker.get_default();
      global.get_window_actors().map((a) => a.meta_window)
        .filter((w) => w.get_window_type() === Meta.WindowType.NORMAL)
        .map((w) => {
          const r = w.get_frame_rect();
          return { id: String(w.get_id()), title: w.get_title(), focused: w.has_focus(),
            fullscreen: w.is_fullscreen(), rect: { x: r.x, y: r.y, width: r.width, height: r.height },
            visible: w.showing_on_its_workspace() && !w.minimized, wmClass: w.get_wm_class(),
            monitor: w.get_monitor(),
            gtkAppId: w.get_gtk_application_id(), appId: tracker.get_window_app(w)?.get_id() ?? null };
        })`);
  }

  async window(id) {
    const found = (await this.windows()).find((w) => w.id === id);
    if (!found) throw new Error(`no window ${id}`);
    return found;
  }

  // An X window manager and mutter alike take a window in when it maps, so
  // none is lost.
  async windowNow(title, { visible }) {
    const ids = (await this.windows()).filter((w) => w.title === title && (!visible || w.visible)).map((w) => w.id);
    return ids.length ? ids[ids.length - 1] : undefined;
  }

  async title(id) {
    return (await this.window(id)).title;
  }

  async geometry(id) {
    return (await this.window(id)).rect;
  }

  async isFullscreen(id) {
    return (await this.window(id)).fullscreen;
  }

  async activeWindowId() {
    return this.eval('global.display.focus_window ? String(global.display.focus_window.get_id()) : null')
      .then((id) => id ?? undefined);
  }

  // Each monitor's rectangle on the screen, left to right, as mutter has
  // them (the headless backend's virtual monitors side by side).
  async monitors() {
    return (await this.eval(`Array.from({ length: global.display.get_n_monitors() }, (_, i) => {
      const r = global.display.get_monitor_geometry(i);
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    })`)).sort((a, b) => a.x - b.x || a.y - b.y);
  }

  // The part of the monitor that windows are placed in: below the top bar
  // on the primary one.
  async workArea(monitor = 0) {
    const on = (await this.monitors())[monitor];
    return this.eval(`
      const index = Array.from({ length: global.display.get_n_monitors() }, (_, i) => i).find((i) => {
        const m = global.display.get_monitor_geometry(i);
        return m.x === ${on.x} && m.y === ${on.y};
      });
      const r = global.workspace_manager.get_active_workspace().get_work_area_for_monitor(index);
      ({ x: r.x, y: r.y, width: r.width, height: r.height })`);
  }

  // Over the top left corner, away from the panels the tests click.
  otherClient(title) {
    return this.x11
      ? { program: 'xmessage', args: ['-title', title, '-geometry', '200x80+0+40', title], env: this.env }
      : { program: 'foot', args: ['--title', title, '--app-id', 'other', '--window-size-pixels', '200x80',
        'sleep', '600'], env: this.env };
  }

  // mutter keeps a window that opens while a full-screen one has the focus
  // from taking it, as it should: the person was busy elsewhere. Here it is
  // given the focus as a click on it would.
  placeOther(id) {
    return this.eval(`global.get_window_actors().map((a) => a.meta_window)
      .find((w) => String(w.get_id()) === ${JSON.stringify(id)}).activate(global.get_current_time()); true`);
  }

  // ---- screenshots ----

  async capture(file) {
    const { stdout } = await this.tool('dbus-send', ['--session', '--print-reply=literal',
      '--dest=org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot', 'org.gnome.Shell.Screenshot.Screenshot',
      'boolean:false', 'boolean:false', `string:${file}`]);
    if (!/boolean true/.test(stdout)) throw new Error(`the shell took no screenshot: ${stdout}`);
  }

  // The whole stage: every monitor, side by side.
  async pixels() {
    const file = path.join(this.scratch, 'pixels.png');
    await this.capture(file);
    const ppm = await this.grab('convert', [file, '-depth', '8', 'ppm:-']);
    const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 32).toString('latin1'));
    if (!header) throw new Error('the screenshot is no 8-bit image');
    return { width: Number(header[1]), height: Number(header[2]), rgb: ppm.subarray(header[0].length) };
  }

}
