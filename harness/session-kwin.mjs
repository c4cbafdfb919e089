// A private KWin session on Wayland ('kwin-wayland'): kwin_wayland on its
// X11 windowed backend, each output a window of the session's size on a
// private Xvfb, with a fresh home, runtime folder and session bus, the
// program a native Wayland client of kwin_wayland (no XWayland).
//
//   - Why not the virtual backend (--virtual): KWin offers its screenshot
//     interface, ScreenShot2, only when it composites with OpenGL. On its
//     virtual backend KWin 5.27 (Debian 12) does so on llvmpipe
//     (compositingType "gl2"), but KWin 6.3 (Debian 13) draws with OpenGL
//     only through a GPU's render node and, with none here, composites with
//     QPainter and has no /org/kde/KWin/ScreenShot2. On the windowed
//     backend both releases composite with QPainter too (Xvfb has no DRI3
//     for KWin's EGL), so neither has ScreenShot2 there; but each composited
//     frame is put into its output's X window, and a screenshot of the X
//     screen (ImageMagick's import) is what KWin showed. F11 filled the
//     monitor in 190 to 205 ms on both backends under 5.27, measured side by
//     side, so the window suite sees the same KWin.
//   - Outputs: --output-count N, laid out by KWin side by side from 0,0.
//     KWin opens every output window at the X screen's origin; the session
//     moves each to its output's place on an X screen N outputs wide.
//   - Windows are read through KWin's scripting: each look loads a short
//     script over D-Bus whose print() comes back on KWin's standard error
//     (kwin_scripting's debug lines), marked with the look's number. KWin 6
//     renamed the calls (windowList, activeWindow; 5.27: clientList,
//     activeClient); the script asks for whichever there is.
//   - Keys and the pointer come from BUILD/harness/wayland-input on KWin's
//     fake input, which KWin opens to any client with
//     KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, in the stage's coordinates. KWin
//     follows Xvfb's own pointer too, which nothing moves.
//   - kwin_wayland carries a file capability (CAP_SYS_RESOURCE, to raise its
//     scheduling limits), which a container may refuse to exec; a copy of
//     the binary, which has none, runs the same.
//   - KDE_FULL_SESSION is not set: kwin_wayland 6.3 crashed with it.
import { copyFileSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { endBusClients, spawnOwned, stopChild } from './processes.mjs';
import { Unavailable } from './session-base.mjs';
import { WaylandSession } from './session-wayland.mjs';
import { startXvfb } from './session-x11.mjs';
import { sleep, waitFor } from './wait.mjs';

const SOCKET = 'wayland-orvane';

function where(command) {
  try {
    return execFileSync('sh', ['-c', `command -v ${command}`], { encoding: 'utf8' }).trim();
  } catch {
    return undefined;
  }
}

export class KWinSession extends WaylandSession {
  constructor(size, { monitors = 1 } = {}) {
    super('kwin-wayland', size, { monitors });
    this.looks = 0;
    this.log = '';
    this.waiting = new Map();
  }

  async start() {
    const installed = where('kwin_wayland');
    if (!installed) throw new Unavailable('kwin_wayland is not installed');
    if (!where('Xvfb')) throw new Unavailable('Xvfb, where KWin shows its outputs, is not installed');
    const { scratch, size, monitorCount, stage } = this;
    const home = path.join(scratch, 'home');
    const runtime = path.join(scratch, 'run');
    mkdirSync(home);
    mkdirSync(runtime, { mode: 0o700 });
    const kwin = path.join(scratch, 'kwin_wayland');
    copyFileSync(installed, kwin);
    const { server: xvfb, display } = await startXvfb(stage);
    this.xvfb = xvfb;
    this.display = display;
    const bus = `unix:path=${path.join(runtime, 'bus')}`;
    const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: bus,
      XDG_SESSION_TYPE: 'wayland', XDG_CURRENT_DESKTOP: 'KDE' };
    for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'KDE_FULL_SESSION']) delete env[name];
    this.bus = spawnOwned('dbus-daemon', ['--session', '--nofork', `--address=${bus}`], { env, stdio: 'ignore' });
    await waitFor('the session bus', async () => (existsSync(path.join(runtime, 'bus')) ? true : undefined));
    this.tools = env;
    this.kwin = spawnOwned(kwin, ['--x11-display', display, '--output-count', String(monitorCount),
      '--width', String(size.width), '--height', String(size.height), '--no-lockscreen', '--socket', SOCKET], {
      env: { ...env, KWIN_WAYLAND_NO_PERMISSION_CHECKS: '1', QT_LOGGING_RULES: 'kwin_scripting.debug=true' },
      stdio: ['ignore', 'ignore', 'pipe'] });
    let rest = '';
    this.kwin.stderr.on('data', (chunk) => {
      this.log = (this.log + chunk).slice(-4000);
      rest += chunk;
      let end;
      while ((end = rest.indexOf('\n')) >= 0) {
        const line = rest.slice(0, end);
        rest = rest.slice(end + 1);
        const mark = /ORVANE-(\d+) (.*)$/.exec(line);
        if (mark) this.waiting.get(Number(mark[1]))?.(mark[2]);
      }
    });
    const lastWords = () => this.log.trim().split('\n').slice(-3).join(' / ');
    const exited = this.kwin.exited.then(({ code, signal }) => {
      throw new Unavailable(`kwin_wayland exited (${code ?? signal}): ${lastWords()}`);
    });
    exited.catch(() => {});
    const ready = waitFor('kwin_wayland', async () =>
      (existsSync(path.join(runtime, SOCKET)) && Array.isArray(await this.look('[]')) ? true : undefined), 60000);
    ready.catch(() => {});
    await Promise.race([ready, exited]).catch((error) => {
      throw error instanceof Unavailable ? error
        : new Unavailable(`kwin_wayland did not start within 60 s (${error.message}): ${lastWords()}`);
    });
    this.env = { ...env, WAYLAND_DISPLAY: SOCKET };
    this.tools = this.env;
    await this.layOutOutputs();
    await this.startInput(stage.width);
    // A fake device's first key can come before KWin has taken the device
    // in; a modifier alone does nothing.
    await this.key('Shift_L');
  }

  // KWin opens each output as a window of the output's size at the X
  // screen's origin, and lays its outputs out side by side; the windows are
  // moved to match, so that the X screen shows the whole stage as KWin's
  // coordinates have it. Each window's id is its place in KWin's order: KWin
  // makes them in turn, and the X server numbers one client's windows upwards.
  async layOutOutputs() {
    const windows = await waitFor('KWin\'s output windows', async () => {
      const { stdout } = await this.x('xwininfo', ['-root', '-children']);
      const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) "KDE Wayland Compositor/gm)].map((m) => m[1])
        .sort((a, b) => Number(a) - Number(b));
      return ids.length === this.monitorCount ? ids : undefined;
    });
    const placed = await this.monitors();
    for (const [i, id] of windows.entries()) {
      const { x, y } = placed[i];
      await this.x('xdotool', ['windowmove', id, String(x), String(y)]);
    }
  }

  // `command` on the X screen KWin draws its outputs on.
  x(command, args, options = {}) {
    return this.tool(command, args, { ...options, env: { ...this.tools, DISPLAY: this.display } });
  }

  // KWin has a keyboard and a pointer of its own from the start.
  async seatReady() {
    await sleep(300);
  }

  // The value of the script expression `expression` (JSON), evaluated in
  // KWin with `list` (its windows) and `active` (the active one) at hand.
  // KWin numbers a loaded script by how many it holds, and an unloaded one's
  // number goes to the next: looks go one at a time.
  look(expression) {
    const turn = (this.lastLook ?? Promise.resolve()).catch(() => {}).then(() => this.lookNow(expression));
    this.lastLook = turn;
    return turn;
  }

  async lookNow(expression) {
    const number = (this.looks += 1);
    const file = path.join(this.scratch, `look-${number}.js`);
    writeFileSync(file, [
      'const list = workspace.windowList ? workspace.windowList() : workspace.clientList();',
      'const active = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;',
      `print("ORVANE-${number} " + JSON.stringify(${expression}));`,
      '',
    ].join('\n'));
    const name = `orvane-look-${number}`;
    const answer = new Promise((done) => this.waiting.set(number, done));
    try {
      const { stdout } = await this.tool('dbus-send', ['--session', '--print-reply=literal', '--dest=org.kde.KWin',
        '/Scripting', 'org.kde.kwin.Scripting.loadScript', `string:${file}`, `string:${name}`]);
      const id = /int32 (-?\d+)/.exec(stdout)?.[1];
      if (id === undefined || Number(id) < 0) throw new Error(`KWin did not load a script: ${stdout}`);
      // KWin 6 names a script's object /Scripting/ScriptN, 5.27 /N.
      await this.tool('dbus-send', ['--session', '--print-reply', '--dest=org.kde.KWin', `/Scripting/Script${id}`,
        'org.kde.kwin.Script.run']).catch(() => this.tool('dbus-send', ['--session', '--print-reply',
        '--dest=org.kde.KWin', `/${id}`, 'org.kde.kwin.Script.run']));
      let timer;
      const text = await Promise.race([answer, new Promise((_, fail) => {
        timer = setTimeout(() => fail(new Error('KWin printed nothing for a script')), 5000);
      })]).finally(() => clearTimeout(timer));
      return JSON.parse(text);
    } finally {
      this.waiting.delete(number);
      await this.tool('dbus-send', ['--session', '--print-reply', '--dest=org.kde.KWin', '/Scripting',
        'org.kde.kwin.Scripting.unloadScript', `string:${name}`]).catch(() => {});
    }
  }

  // Every normal window KWin holds, as { id, title, focused, fullscreen,
  // rect (its frame, without the client's shadows), visible, appId }.
  windows() {
    return this.look(`list.filter((w) => w.normalWindow).map((w) => ({ id: String(w.internalId),
      title: w.caption, focused: w === active, fullscreen: w.fullScreen,
      rect: { x: w.frameGeometry.x, y: w.frameGeometry.y, width: w.frameGeometry.width,
        height: w.frameGeometry.height },
      visible: !w.minimized, appId: w.desktopFileName }))`);
  }

  // A native Wayland client's window is taken in when it maps.
  async windowNow(title, { visible }) {
    const ids = (await this.windows()).filter((w) => w.title === title && (!visible || w.visible)).map((w) => w.id);
    return ids.length ? ids[ids.length - 1] : undefined;
  }

  // Each output's rectangle on the stage, left to right. KWin 6 lists its
  // outputs (workspace.screens); 5.27 numbers them.
  async monitors() {
    const outputs = await this.look(`(workspace.screens ? workspace.screens.map((o) => o.geometry)
      : Array.from({ length: workspace.numScreens }, (_, i) =>
        workspace.clientArea(KWin.ScreenArea, i, workspace.currentDesktop)))
      .map((r) => ({ x: r.x, y: r.y, width: r.width, height: r.height }))`);
    return outputs.sort((a, b) => a.x - b.x);
  }

  // A GTK dialog, centred, away from the panels the tests click. foot 1.13
  // (Debian 12) dies of SIGFPE under KWin 5.27 straight after the first
  // output's description, whose physical size is -1 by -1 mm.
  otherClient(title) {
    return { program: 'zenity', args: ['--info', '--title', title, '--text', title], env: this.env };
  }

  // KWin keeps a window that opens while a full-screen one has the focus
  // from taking it; it is given the focus as a click on it would.
  async placeOther(id) {
    await this.look(`(() => { const w = list.find((c) => String(c.internalId) === ${JSON.stringify(id)});
      if (workspace.activeWindow !== undefined) workspace.activeWindow = w; else workspace.activeClient = w;
      return true; })()`);
  }

  // What KWin drew into its output windows, the whole stage.
  capture(file) {
    return this.x('import', ['-window', 'root', file]);
  }

  async pixels() {
    const rgb = await this.grab('import', ['-display', this.display, '-window', 'root', '-depth', '8', 'rgb:-']);
    return { ...this.stage, rgb };
  }

  async stopServers() {
    this.devices?.stdin.end();
    await stopChild(this.devices);
    await stopChild(this.kwin);
    await stopChild(this.xvfb);
    await stopChild(this.bus);
    await endBusClients(this.tools?.DBUS_SESSION_BUS_ADDRESS, this.scratch);
  }
}
