// Processes the tests start and watch: children that end with the test, and
// what /proc says about the program and its WebKit processes.
import { execFileSync, spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

// The fields of /proc/PID/stat after the command name, which may itself hold
// spaces and parentheses; undefined once the process is gone.
function statFields(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = stat.lastIndexOf(')');
    return { name: stat.slice(stat.indexOf('(') + 1, close), fields: stat.slice(close + 2).split(' ') };
  } catch {
    return undefined;
  }
}

// Every live descendant of process `root` as { pid, name }, parents first.
export function descendants(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = statFields(entry);
    if (!stat || stat.fields[0] === 'Z') continue;
    const ppid = Number(stat.fields[1]);
    children.set(ppid, [...(children.get(ppid) ?? []), { pid: Number(entry), name: stat.name }]);
  }
  const found = [];
  for (const queue = [root]; queue.length;) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child.pid);
    }
  }
  return found;
}

// The WebKit web processes below `root` (inside bubblewrap, so grandchildren
// or deeper).
export function webProcesses(root) {
  return descendants(root).filter((p) => p.name.startsWith('WebKitWebProces')).map((p) => p.pid);
}

export function alive(pid) {
  const stat = statFields(pid);
  return stat !== undefined && stat.fields[0] !== 'Z';
}

// A process's CPU time so far (user and system), in seconds; NaN once gone.
export function cpuSeconds(pid) {
  const stat = statFields(pid);
  if (!stat) return NaN;
  return (Number(stat.fields[11]) + Number(stat.fields[12])) / 100;  // utime + stime, in clock ticks
}

// A process's resident memory in KiB, now (VmRSS) or at its highest so far
// (`{ peak: true }`, VmHWM); NaN once gone.
export function residentKiB(pid, { peak = false } = {}) {
  const field = peak ? 'VmHWM' : 'VmRSS';
  try {
    return Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return NaN;
  }
}

// The environment a process was started with.
export function environOf(pid) {
  return Object.fromEntries(readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean)
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
}

// A child whose `exited` resolves to { code, signal }.
export function spawnOwned(command, args, options) {
  const child = spawn(command, args, { ...options, detached: false });
  child.exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
  return child;
}

// Starts `program` for a session, which ends it at its close (`children`);
// resolves to { child, stderr(), exit }. `onStderr` also gets standard error
// chunk by chunk.
export function launchInto(children, program, args, env, onStderr) {
  const child = spawnOwned(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; onStderr?.(chunk); });
  children.push(child);
  return { child, stderr: () => stderr, exit: child.exited };
}

// Ends `child`: SIGTERM, then SIGKILL after 3 s.
export async function stopChild(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
  await child.exited;
  clearTimeout(timer);
}

// What a session's bus started for the programs (portals, the accessibility
// bus, the input method) outlives the bus; every process started with
// `bus` as its session bus is ended. So is the document portal's mount
// below `scratch`, unless it was still being torn down.
export async function endBusClients(bus, scratch) {
  if (bus) {
    for (const entry of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
      try {
        if (readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`DBUS_SESSION_BUS_ADDRESS=${bus}`))
          process.kill(Number(entry), 'SIGTERM');
      } catch { /* gone, or not ours to read */ }
    }
  }
  await new Promise((done) => setTimeout(done, 200));
  for (const line of readFileSync('/proc/mounts', 'utf8').split('\n')) {
    const mount = line.split(' ')[1];
    if (mount && mount.startsWith(`${scratch}/`)) {
      try { execFileSync('umount', ['-l', mount]); } catch { /* already gone */ }
    }
  }
}
