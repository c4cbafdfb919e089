// A private KWin session on Wayland ('kwin-wayland'): kwin_wayland on its
// virtual backend at the session's size, with a fresh home, runtime folder
// and session bus, the program a native Wayland client.
//
//   - Windows are read through KWin's scripting: each look loads a short
//     script over D-Bus whose print() comes back on KWin's standard error
//     (kwin_scripting's debug lines), marked with the look's number. KWin 6
//     renamed the calls (windowList, activeWindow; 5.27: clientList,
//     activeClient); the script asks for whichever there is.
//   - Keys and the pointer come from BUILD/harness/wayland-input on KWin's
//     fake input, which KWin opens to any client with
//     KWIN_WAYLAND_NO_PERMISSION_CHECKS=1; screenshots from
//     BUILD/harness/kwin-screenshot through ScreenShot2, opened so by
//     KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1. KWin's virtual backend
//     without a GPU render node may offer no screenshot interface (KWin 6.3
//     on Debian 13): the kind is then unavailable.
//   - kwin_wayland carries a file capability (CAP_SYS_RESOURCE, to raise its
//     scheduling limits), which a container may refuse to exec; a copy of
//     the binary, which has none, runs the same.
//   - KDE_FULL_SESSION is not set: kwin_wayland 6.3 crashed with it.
import { copyFileSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { built } from './paths.mjs';
import { endBusClients, spawnOwned, stopChild } from './processes.mjs';
import { Unavailable } from './session-base.mjs';
import { WaylandSession } from './session-wayland.mjs';
import { sleep, waitFor } from './wait.mjs';

const SOCKET = 'wayland-orvane';
const screenshotProgram = built.kwinScreenshot;

function where(command) {
  try {
    return execFileSync('sh', ['-c', `command -v ${command}`], { encoding: 'utf8' }).trim();
  } catch {
    return undefined;
  }
}

export class KWinSession extends WaylandSession {
  constructor(size) {
    super('kwin-wayland', size);
    this.looks = 0;
    this.log = '';
    this.waiting = new Map();
  }

  async start() {
    const installed = where('kwin_wayland');
    if (!installed) throw new Unavailable('kwin_wayland is not installed');
    const { scratch, size } = this;
    const home = path.join(scratch, 'home');
    const runtime = path.join(scratch, 'run');
    mkdirSync(home);
    mkdirSync(runtime, { mode: 0o700 });
    const kwin = path.join(scratch, 'kwin_wayland');
    copyFileSync(installed, kwin);
    const bus = `unix:path=${path.join(runtime, 'bus')}`;
    const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: bus,
      XDG_SESSION_TYPE: 'wayland', XDG_CURRENT_DESKTOP: 'KDE' };
    for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'KDE_FULL_SESSION']) delete env[name];
    this.bus = spawnOwned('dbus-daemon', ['--session', '--nofork', `--address=${bus}`], { env, stdio: 'ignore' });
    await waitFor('the session bus', async () => (existsSync(path.join(runtime, 'bus')) ? true : undefined));
    this.tools = env;
    this.kwin = spawnOwned(kwin, ['--virtual', '--width', String(size.width), '--height', String(size.height),
      '--no-lockscreen', '--socket', SOCKET], {
      env: { ...env, KWIN_SCREENSHOT_NO_PERMISSION_CHECKS: '1', KWIN_WAYLAND_NO_PERMISSION_CHECKS: '1',
        QT_LOGGING_RULES: 'kwin_scripting.debug=true' },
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
    try {
      await this.pixels();
    } catch (error) {
      throw new Unavailable(`KWin takes no screenshots here: ${error.message.split('\n').slice(-2).join(' ')}`);
    }
    await this.startInput(size.width);
    // A fake device's first key can come before KWin has taken the device
    // in; a modifier alone does nothing.
    await this.key('Shift_L');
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

  // No panel runs: the whole screen.
  async workArea() {
    return { x: 0, y: 0, ...this.size };
  }

  // A GTK dialog, centred, away from the panels the tests click (foot 1.13
  // never mapped its window under KWin 5.27's virtual backend).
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

  capture(file) {
    return this.pixels().then(async ({ width, height, rgb }) => {
      const ppm = path.join(this.scratch, 'capture.ppm');
      writeFileSync(ppm, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), rgb]));
      await this.tool('convert', [ppm, file]);
    });
  }

  async pixels() {
    const ppm = await this.grab(screenshotProgram(), ['0', '0', String(this.size.width), String(this.size.height)]);
    const header = /^P6\n(\d+) (\d+)\n255\n/.exec(ppm.subarray(0, 32).toString('latin1'));
    if (!header) throw new Error('kwin-screenshot wrote no image');
    return { width: Number(header[1]), height: Number(header[2]), rgb: ppm.subarray(header[0].length) };
  }

  async stopServers() {
    this.devices?.stdin.end();
    await stopChild(this.devices);
    await stopChild(this.kwin);
    await stopChild(this.bus);
    await endBusClients(this.tools?.DBUS_SESSION_BUS_ADDRESS, this.scratch);
  }
}
