// A private Wayland session: sway on its headless backend (software
// rendering, no input devices), with XWayland. Programs run either as native
// Wayland clients ('wayland') or forced onto X11 through sway's XWayland
// ('xwayland'). Screenshots come from grim, the keyboard and the pointer
// from BUILD/harness/wayland-input (virtual devices that live as long as the
// session).
//
// The session is set up as a desktop's is where that matters to the program:
//   - one session bus for everything started in it, so that the program's
//     Wayland app id is its desktop-file id;
//   - click to focus, as GNOME and KDE do by default (sway's own default,
//     focus following the mouse, would activate a window before any click);
//   - Alt+F4 closes the focused window;
//   - a keyboard from the start: a seat without one sends no keyboard focus,
//     so GTK never counts a window active.
// The outputs: the monitors (SIZE each, side by side, the first, the
// program's, at the origin; one unless more are asked for), where
// screenshots are taken, and a small one to their right, where another
// client's window can hold focus while the program stays full screen (sway
// ends full screen when another window of the same output is focused). The
// pointer's coordinates span them all.
//
// sway refuses to run as root. As root, the compositor runs as a system user
// of its own, which tools/install-deps.sh --test makes, and the programs as
// the caller; XWayland admits the caller through xhost. No systemd or logind
// is needed. On a desktop XWayland runs as the programs' user and so may map
// the shared-memory images they draw into (MIT-SHM, which Mesa's software GL
// uses from Debian 13 on and then draws nothing without); here the
// compositor's user is given that one right, CAP_IPC_OWNER, which XWayland
// inherits from sway.
import { execFile, execFileSync } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync,
  writeFileSync } from 'node:fs';
import { userInfo } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { built } from './paths.mjs';
import { endBusClients, spawnOwned, stopChild } from './processes.mjs';
import { LostWindow, SessionBase } from './session-base.mjs';
import { sleep, waitFor } from './wait.mjs';

const run = promisify(execFile);

// tools/install-deps.sh --test makes this user under the same name.
const COMPOSITOR_USER = 'orvane-compositor';
// The program's output, the first monitor.
export const OUTPUT = 'HEADLESS-1';
const ASIDE = { width: 320, height: 200 };
const LOST_AFTER_MS = 3000;

export const inputProgram = built.waylandInput;

// The user sway runs as: the caller, or as root a system user of its own.
// Making that user is the machine's set-up, done once by root, not a test's.
function compositorUser() {
  if (process.getuid() !== 0) return { uid: process.getuid(), gid: process.getgid() };
  try {
    const id = (flag) => Number(execFileSync('id', [flag, COMPOSITOR_USER], { stdio: ['ignore', 'pipe', 'ignore'] }));
    return { uid: id('-u'), gid: id('-g') };
  } catch {
    throw new Error(`sway will not run as root, and its system user "${COMPOSITOR_USER}" is missing: ` +
      'run tools/install-deps.sh --test as root to make it');
  }
}

// `command` as the compositor's user (setpriv: no PAM session, which a chroot
// may lack), with the capabilities `caps` (names as setpriv takes them) kept
// across its exec()s.
function asCompositor(user, command, args, caps = []) {
  if (user.uid === process.getuid()) return [command, args];
  const raised = caps.map((c) => `+${c}`).join(',');
  const keep = caps.length ? ['--inh-caps', raised, '--ambient-caps', raised] : [];
  return ['setpriv', ['--reuid', String(user.uid), '--regid', String(user.gid), '--clear-groups',
    ...keep, '--', command, ...args]];
}

export class WaylandSession extends SessionBase {
  constructor(kind, size, { monitors = 1 } = {}) {
    super(kind, size, monitors);
    this.pending = [];
    // The headless backend names its outputs HEADLESS-1, -2... as it makes them.
    this.outputNames = Array.from({ length: monitors }, (_, i) => `HEADLESS-${i + 1}`);
    this.aside = `HEADLESS-${monitors + 1}`;
  }

  async start() {
    const { kind, size, scratch } = this;
    const user = compositorUser();
    chmodSync(scratch, 0o711);
    // sway's runtime folder is its own; the programs' is the caller's, with
    // the compositor's socket linked into it.
    const compositorDir = path.join(scratch, 'compositor');
    const runtime = path.join(scratch, 'run');
    mkdirSync(compositorDir, { mode: 0o700 });
    chownSync(compositorDir, user.uid, user.gid);
    mkdirSync(runtime, { mode: 0o700 });
    const displayFile = path.join(compositorDir, 'x-display');
    const config = path.join(compositorDir, 'config');
    writeFileSync(config, [
      ...this.outputNames.map((name, i) =>
        `output ${name} mode --custom ${size.width}x${size.height} position ${i * size.width} 0`),
      `output ${this.aside} mode --custom ${ASIDE.width}x${ASIDE.height} position ${this.stage.width} 0`,
      `workspace 1 output ${OUTPUT}`,
      `workspace aside output ${this.aside}`,
      'focus_follows_mouse no',
      'default_border none',
      'default_floating_border none',
      'xwayland force',
      'bindsym Mod1+F4 kill',
      // sway 1.10 (Debian 13) starts with the last output focused, where the
      // program's window then opened; the display is named once the focus is
      // on the program's output.
      `exec sh -c 'swaymsg focus output ${OUTPUT} >/dev/null; echo "$DISPLAY" > ${displayFile}'`,
      '',
    ].join('\n'));
    chownSync(config, user.uid, user.gid);

    const [swayCommand, swayArgs] = asCompositor(user, 'sway', ['-c', config], ['ipc_owner']);
    const sway = spawnOwned(swayCommand, swayArgs, {
      env: { PATH: process.env.PATH, HOME: compositorDir, XDG_RUNTIME_DIR: compositorDir,
        WLR_BACKENDS: 'headless', WLR_HEADLESS_OUTPUTS: String(this.monitorCount + 1), WLR_LIBINPUT_NO_DEVICES: '1',
        WLR_RENDERER: 'pixman' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    this.sway = sway;
    let swayLog = '';
    sway.stderr.on('data', (chunk) => { swayLog = (swayLog + chunk).slice(-4000); });
    const { socket, ipc, display } = await waitFor('sway and XWayland', async () => {
      if (sway.exitCode !== null) throw new Error(`sway exited: ${swayLog}`);
      const names = readdirSync(compositorDir);
      const socketName = names.find((n) => /^wayland-\d+$/.test(n));
      const ipcName = names.find((n) => /^sway-ipc\..*\.sock$/.test(n));
      if (!socketName || !ipcName || !existsSync(displayFile)) return undefined;
      const x = readFileSync(displayFile, 'utf8').trim();
      return x ? { socket: socketName, ipc: path.join(compositorDir, ipcName), display: x } : undefined;
    });
    symlinkSync(path.join(compositorDir, socket), path.join(runtime, socket));
    this.ipc = ipc;
    this.display = display;
    // XWayland admits only the compositor's user until told otherwise.
    const [xhost, xhostArgs] = asCompositor(user, 'xhost', [`+si:localuser:${userInfo().username}`]);
    await waitFor('XWayland', async () => {
      await run(xhost, xhostArgs, { env: { PATH: process.env.PATH, DISPLAY: display }, timeout: 5000 });
      return true;
    });
    const bus = `unix:path=${path.join(runtime, 'bus')}`;
    const base = { ...process.env, XDG_RUNTIME_DIR: runtime, WAYLAND_DISPLAY: socket,
      DBUS_SESSION_BUS_ADDRESS: bus, XDG_SESSION_TYPE: 'wayland', XDG_CURRENT_DESKTOP: 'sway' };
    delete base.DISPLAY;
    this.tools = base;
    this.bus = spawnOwned('dbus-daemon', ['--session', '--nofork', `--address=${bus}`],
      { env: base, stdio: 'ignore' });
    await waitFor('the session bus', async () => (existsSync(path.join(runtime, 'bus')) ? true : undefined));
    this.env = kind === 'wayland' ? base : { ...base, DISPLAY: display, GDK_BACKEND: 'x11' };
    await this.startInput();
  }

  async startInput(width = this.stage.width + ASIDE.width) {
    const devices = spawnOwned(inputProgram(), [String(width), String(this.size.height)],
      { env: this.tools, stdio: ['pipe', 'pipe', 'pipe'] });
    this.devices = devices;
    let rest = '';
    let ready;
    const started = new Promise((done) => { ready = done; });
    devices.stdout.on('data', (chunk) => {
      rest += chunk;
      let end;
      while ((end = rest.indexOf('\n')) >= 0) {
        const line = rest.slice(0, end);
        rest = rest.slice(end + 1);
        if (line === 'ready') ready();
        else this.pending.shift()?.(line);
      }
    });
    let errors = '';
    devices.stderr.on('data', (chunk) => { errors += chunk; });
    // A command sent to devices that have gone would wait for ever.
    const gone = devices.exited.then(({ code, signal }) => {
      const failure = `wayland-input ended (${code ?? signal}): ${errors}`;
      for (const answer of this.pending.splice(0)) answer(failure);
      throw new Error(failure);
    });
    gone.catch(() => {});
    await Promise.race([started, gone]);
    await this.seatReady();
  }

  seatReady() {
    return waitFor('a seat with a keyboard and a pointer', async () => {
      const [seat] = await this.swaymsg('get_seats');
      return seat.capabilities === 3 ? true : undefined;
    });
  }

  // One line to the input devices; resolves to the event's time stamp
  // (CLOCK_MONOTONIC ms).
  input(line) {
    return new Promise((done, fail) => {
      if (this.devices.exitCode !== null || this.devices.signalCode !== null) {
        fail(new Error('wayland-input has ended'));
        return;
      }
      this.pending.push((answer) => {
        const [word, time] = answer.split(' ');
        if (word === 'ok') done(Number(time)); else fail(new Error(`wayland-input: ${answer}`));
      });
      this.devices.stdin.write(`${line}\n`);
    });
  }

  async swaymsg(type, ...command) {
    const { stdout } = await this.tool('swaymsg', ['-s', this.ipc, '-r', '-t', type, ...command]);
    return JSON.parse(stdout);
  }

  // ---- input ----

  // Presses and releases each of `names` in turn (X key names: "2", "ctrl+q").
  async key(...names) {
    for (const name of names) await this.input(`key ${name}`);
  }

  moveTo(x, y) {
    return this.input(`move ${Math.round(x)} ${Math.round(y)}`);
  }

  // A press and release of `button` at (x, y), the pointer moved there
  // first; resolves to the press's time stamp. `rest` ms pass between the
  // move and the press.
  async click(x, y, { button = 1, rest = 0 } = {}) {
    await this.moveTo(x, y);
    if (rest) await sleep(rest);
    const pressed = await this.input(`press ${button}`);
    await this.input(`release ${button}`);
    return pressed;
  }

  // ---- windows ----

  // Every window (view) sway holds, as { id, title, appId, shell, focused,
  // fullscreen, rect, output }.
  async windows() {
    const tree = await this.swaymsg('get_tree');
    const found = [];
    const walk = (node, output) => {
      const on = node.type === 'output' ? node.name : output;
      if (node.pid !== undefined && (node.type === 'con' || node.type === 'floating_con')) {
        found.push({ id: String(node.id), title: node.name, appId: node.app_id ?? node.window_properties?.class,
          shell: node.shell, focused: node.focused, fullscreen: node.fullscreen_mode === 1,
          rect: node.rect, output: on, visible: node.visible });
      }
      for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child, on);
    };
    walk(tree);
    return found;
  }

  // The last window titled exactly `title` (and visible, if asked) that sway
  // holds.
  //
  // sway 1.10 (Debian 13) now and then never takes in a window that its
  // XWayland has mapped: the X server shows the window viewable, sway's tree
  // has no node for it, and it stays so while later windows come through.
  // Such a window counts as lost once sway has had none of its title for
  // LOST_AFTER_MS; any other window that does not come gives the timeout as
  // before.
  async windowNow(title, { visible, lostSince }) {
    const titled = (await this.windows()).filter((w) => w.title === title);
    const ids = titled.filter((w) => !visible || w.visible).map((w) => w.id);
    if (ids.length) return ids[ids.length - 1];
    if (lostSince !== undefined && this.kind === 'xwayland' && !titled.length &&
      Date.now() - lostSince > LOST_AFTER_MS && await this.viewableX(title)) {
      return new LostWindow(`sway did not take in the window "${title}" that XWayland shows`);
    }
    return undefined;
  }

  // Whether XWayland has a viewable window titled exactly `title`.
  async viewableX(title) {
    const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
    // xdotool's search exits with 1 when nothing matches.
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', pattern],
      { env: { ...this.tools, DISPLAY: this.display }, timeout: 5000 }).catch(() => ({ stdout: '' }));
    return stdout.trim() !== '';
  }

  async window(id) {
    return (await this.windows()).find((w) => w.id === id);
  }

  async geometry(id) {
    const { rect } = await this.window(id);
    return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
  }

  async title(id) {
    return (await this.window(id)).title;
  }

  async isFullscreen(id) {
    return (await this.window(id)).fullscreen;
  }

  // The monitors' outputs, left to right. One is where the configuration
  // put it (what a kind built on this one without sway's outputs keeps).
  async monitors() {
    if (this.monitorCount === 1) return super.monitors();
    return (await this.swaymsg('get_outputs')).filter((o) => this.outputNames.includes(o.name))
      .map(({ rect: { x, y, width, height } }) => ({ x, y, width, height })).sort((a, b) => a.x - b.x);
  }

  // No panel runs (sway's bar, or KWin's Plasma panel in the KWin kind):
  // the whole output.
  async workArea(monitor = 0) {
    return (await this.monitors())[monitor];
  }

  async activeWindowId() {
    return (await this.windows()).find((w) => w.focused)?.id;
  }

  // In the native session a Wayland client, under XWayland an X client. It
  // opens behind the full-screen window, so not visible yet.
  otherClient(title) {
    return this.kind === 'wayland'
      ? { program: 'foot', args: ['--title', title, '--app-id', 'other', 'sleep', '600'], env: this.tools,
        visible: false }
      : { program: 'xmessage', args: ['-title', title, '-geometry', '200x80', title], env: { ...this.env },
        visible: false };
  }

  // On the output beside the program's, so that the program stays full
  // screen while it holds the focus.
  async placeOther(id) {
    await this.swaymsg('command', `[con_id=${id}] move container to workspace aside, focus`);
  }

  // ---- screenshots of the monitors ----

  // grim's arguments for the monitors: the program's output alone, or the
  // region they cover.
  shotOf() {
    return this.monitorCount === 1 ? ['-o', OUTPUT]
      : ['-g', `0,0 ${this.stage.width}x${this.stage.height}`];
  }

  capture(file) {
    return this.tool('grim', [...this.shotOf(), file]);
  }

  async pixels() {
    const ppm = await this.grab('grim', [...this.shotOf(), '-t', 'ppm', '-']);
    // "P6\nWIDTH HEIGHT\n255\n", then the samples.
    let at = 0;
    const fields = [];
    while (fields.length < 4) {
      while (/\s/.test(String.fromCharCode(ppm[at]))) at += 1;
      const start = at;
      while (!/\s/.test(String.fromCharCode(ppm[at]))) at += 1;
      fields.push(ppm.subarray(start, at).toString());
    }
    const [, width, height] = fields.map((f, i) => (i ? Number(f) : f));
    return { width, height, rgb: ppm.subarray(at + 1) };
  }

  async stopServers() {
    this.devices?.stdin.end();
    await stopChild(this.devices);
    await stopChild(this.bus);
    await stopChild(this.sway);
    await endBusClients(this.tools?.DBUS_SESSION_BUS_ADDRESS, this.scratch);
  }
}
