// A private X session for the window tests: Xvfb on a free display number
// with openbox as the window manager, the program started in it, screenshots
// read back as pixel colours, input sent with xdotool.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export const SCREEN = { width: 1280, height: 800 };

export function buildDir() {
  return process.env.ORVANE_BUILD_DIR || path.join(repoRoot, 'build');
}

export const programs = {
  real: () => path.join(buildDir(), 'host', 'orvane-system'),
  fixture: () => path.join(buildDir(), 'host', 'fixture', 'orvane-system-fixture'),
};

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Polls `probe` until it returns a value other than undefined, or fails after
// `limitMs` with the last value seen. The limit only bounds a hung run.
export async function waitFor(what, probe, limitMs = 20000) {
  const end = Date.now() + limitMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (error) {
      last = error.message;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? ` (${last})` : ''}`);
    await sleep(100);
  }
}

// Every live descendant of process `root` as { pid, name }.
export function descendants(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The command name may hold spaces and parentheses: the fields after it
      // start behind the last ")".
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const [state, ppid] = stat.slice(close + 2).split(' ');
      if (state !== 'Z') parents.set(Number(entry), { ppid: Number(ppid), name });
    } catch { /* gone meanwhile */ }
  }
  const found = [];
  const walk = (pid) => {
    for (const [child, { ppid, name }] of parents) {
      if (ppid === pid) { found.push({ pid: child, name }); walk(child); }
    }
  };
  walk(root);
  return found;
}

// The WebKit web processes below `root` (inside bubblewrap, so grandchildren
// or deeper).
export function webProcesses(root) {
  return descendants(root).filter((p) => p.name.startsWith('WebKitWebProces')).map((p) => p.pid);
}

export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

// A process's CPU time so far (user and system), in seconds; NaN once gone.
export function cpuSeconds(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;  // utime + stime, in clock ticks
  } catch {
    return NaN;
  }
}

// A process's resident memory in KiB; NaN once gone.
export function residentKiB(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return NaN;
  }
}

function spawnOwned(command, args, options) {
  const child = spawn(command, args, { ...options, detached: false });
  child.exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
  return child;
}

async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
  await child.exited;
  clearTimeout(timer);
}

// Starts Xvfb (it picks a free display and reports it through -displayfd)
// and openbox. Resolves to the session; `close()` ends everything it started.
export async function openSession(size = SCREEN) {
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
  const session = new Session(display, env, scratch, xvfb, openbox, size);
  await waitFor('openbox', async () => {
    const { stdout } = await session.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
    return stdout.includes('window id') ? true : undefined;
  });
  return session;
}

class Session {
  constructor(display, env, scratch, xvfb, openbox, size) {
    Object.assign(this, { display, env, scratch, xvfb, openbox, size, children: [] });
    this.shots = 0;
  }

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
    const child = spawnOwned(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; onStderr?.(chunk); });
    this.children.push(child);
    return { child, stderr: () => stderr, exit: child.exited };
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
    for (const child of this.children) await stop(child);
    await stop(this.openbox);
    await stop(this.xvfb);
    rmSync(this.scratch, { recursive: true, force: true });
  }
}
