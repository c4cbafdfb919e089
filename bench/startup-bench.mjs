// Start-up benchmark of the Linux program against the engine's floor.
//
// Both are run alternately in one private desktop session, of the kind
// ORVANE_SESSION names (Xvfb and openbox by default):
//   program  BUILD/bench/probe/orvane-system-probe (the shipped sources with a
//            first-frame report)
//   floor    BUILD/bench/probe/startup-floor (bench/startup-floor.cpp: a bare
//            WebKitGTK 6.0 window loading the same bytes through a custom scheme)
//   floor with one-document caches, floor without stores
//            the floor with one setting more that a program showing one local
//            document could choose (startup-floor's --one-document-caches,
//            --no-stores), each weighed against the bare window in the same
//            run
//   floor with the program's settings
//            the floor with the program's GTK renderer and WebKit settings
//            (host/linux/gtk_workarounds.cpp, webkit_workarounds.cpp), which
//            sets what they save apart from what the program's own start-up
//            adds
// Cold start is the time from exec to the first frame painted after the
// document has loaded, as both report it on standard error (CLOCK_MONOTONIC,
// the clock of process.hrtime). With --fullscreen, also the time from exec
// until the window manager first reports the window full screen and filling
// the screen, polled every few milliseconds (which loads the session, so it
// is asked for): where the window first shows as a normal one (on Wayland,
// all but transparent), that is when the page can first show full screen.
// Memory is the resident set of the UI process and of its web process once
// the page is up, and the peak resident set of each (VmHWM) until then.
//
// With --breakdown, where each process's resident memory lies once the page
// is up (/proc/PID/smaps: by library, the heap, anonymous maps, shared
// memory), program beside floor, medians over the runs.
//
// With --try NAME=VALUE (once per variant), the program once more with one
// variable in its environment, weighed against the program as it is: what
// an engine's switch would save (the sandbox, a renderer), to see what
// bounds the ratios.
//
// Usage: node bench/startup-bench.mjs [runs] [--fullscreen] [--breakdown] [--try NAME=VALUE ...]
//   [--program webkit-media]
//   (ORVANE_BUILD_DIR and ORVANE_SESSION as for the tests; --program
//   webkit-media measures the build whose table holds the videos, for
//   WebKit's own media path, in place of the probe build: see docs/media.md)
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { probeDir, programs } from '../harness/paths.mjs';
import { residentKiB, webProcesses } from '../harness/processes.mjs';
import { openSession } from '../harness/session.mjs';
import { envPairs } from './args.mjs';
import { sleep } from '../harness/wait.mjs';

const { values: options, positionals } = parseArgs({
  options: { program: { type: 'string', default: 'probe' }, fullscreen: { type: 'boolean', default: false },
    breakdown: { type: 'boolean', default: false }, try: { type: 'string', multiple: true, default: [] } },
  allowPositionals: true,
});
const runs = Number(positionals[0] || 9);
const watchFullscreen = options.fullscreen;
const SETTLE_MS = 1500;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const peakKiB = (pid) => residentKiB(pid, { peak: true });

const TITLE = 'orvane-system';

// A mapping's share of the resident set, by what it maps: a library or other
// file by its name without the version, or the kernel's name for the rest.
const mappingKind = (name) => {
  if (!name) return 'anonymous';
  if (name.startsWith('[')) return name.replace(/:.*/, ']').replace(/]]$/, ']');
  if (name.startsWith('/memfd:')) return `memfd:${name.slice(7).replace(/ \(deleted\)$/, '')}`;
  if (name.startsWith('/dev/shm/') || name.startsWith('/SYSV')) return 'shared memory';
  return path.basename(name).replace(/ \(deleted\)$/, '').replace(/\.so[.\d]*$/, '.so');
};

// Resident KiB of process `pid` by mappingKind, with the whole as "all".
function residentByKind(pid) {
  const kinds = { all: 0 };
  let kind;
  try {
    for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
      const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
      if (head) { kind = mappingKind(head[1]); continue; }
      const rss = /^Rss:\s+(\d+) kB/.exec(line);
      if (rss) {
        kinds[kind] = (kinds[kind] ?? 0) + Number(rss[1]);
        kinds.all += Number(rss[1]);
      }
    }
  } catch {
    return {};
  }
  return kinds;
}

// When the window titled TITLE is first seen full screen over the whole
// screen, on the clock of process.hrtime (ms), or NaN after 30 s.
async function fullscreenAt(session) {
  const { width, height } = session.size;
  for (const end = Date.now() + 30000; Date.now() < end;) {
    const id = await session.windowNow(TITLE, { visible: false }).catch(() => undefined);
    if (id !== undefined && typeof id === 'string') {
      const [full, frame] = await Promise.all([session.isFullscreen(id), session.geometry(id)]).catch(() => []);
      const now = Number(process.hrtime.bigint() / 1000n) / 1000;
      if (full && frame.x === 0 && frame.y === 0 && frame.width === width && frame.height === height) return now;
    }
    await sleep(5);
  }
  return NaN;
}

async function measure(session, [program, ...args], env = {}) {
  const start = process.hrtime.bigint();
  const app = session.launch(program, args, { ...session.env, ...env });
  const fullscreen = watchFullscreen ? fullscreenAt(session) : Promise.resolve(NaN);
  const frameAt = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${program}: no first frame`)), 60000);
    const check = () => {
      const match = /first-frame ([\d.]+)/.exec(app.stderr());
      if (match) { clearTimeout(timer); resolve(Number(match[1])); }
    };
    app.child.stderr.on('data', check);
    app.exit.then(() => reject(new Error(`${program} exited early:\n${app.stderr()}`)));
  });
  const startMs = Number(start / 1000000n) + Number(start % 1000000n) / 1e6;
  const coldMs = frameAt - startMs;
  const fullscreenMs = (await fullscreen) - startMs;
  // The steps on the way, in ms from exec.
  const steps = Object.fromEntries([...app.stderr().matchAll(/startup-mark (\S+) ([\d.]+)/g)]
    .map(([, step, at]) => [step, Number(at) - startMs]));
  await sleep(SETTLE_MS);
  const [web] = webProcesses(app.child.pid);
  const ui = residentKiB(app.child.pid);
  const webKiB = web ? residentKiB(web) : NaN;
  const peak = peakKiB(app.child.pid) + (web ? peakKiB(web) : NaN);
  const kinds = options.breakdown ? { ui: residentByKind(app.child.pid), web: web ? residentByKind(web) : {} } : {};
  app.child.kill('SIGTERM');
  await app.exit;
  return { coldMs, fullscreenMs, ui, web: webKiB, total: ui + webKiB, peak, steps, kinds };
}

const dir = probeDir();
const PROGRAMS = { probe: () => path.join(dir, 'orvane-system-probe'), 'webkit-media': programs.webkitMedia };
if (!PROGRAMS[options.program]) {
  throw new Error(`--program: "${options.program}" is none of ${Object.keys(PROGRAMS).join(', ')}`);
}
const floor = path.join(dir, 'startup-floor');
const subjects = {
  program: [PROGRAMS[options.program]()],
  floor: [floor],
  'floor, one-document caches': [floor, '--one-document-caches'],
  'floor without stores': [floor, '--no-stores'],
  "floor with the program's settings": [floor, '--program-settings'],
};

// Each subject's command line, and the variables it adds to the session's.
const tried = Object.fromEntries(options.try.map((pair) => [`program ${pair}`, envPairs([pair])]));
for (const name of Object.keys(tried)) subjects[name] = subjects.program;
const envOf = (name) => tried[name] ?? {};

const session = await openSession();
const results = Object.fromEntries(Object.keys(subjects).map((name) => [name, []]));
try {
  // One warm-up of each fills the page cache and GStreamer's registry.
  for (const [name, program] of Object.entries(subjects)) await measure(session, program, envOf(name));
  for (let i = 0; i < runs; i += 1) {
    for (const [name, program] of Object.entries(subjects)) {
      results[name].push(await measure(session, program, envOf(name)));
    }
  }
} finally {
  await session.close();
}

const summary = Object.fromEntries(Object.entries(results).map(([name, list]) => [name, {
  coldMs: median(list.map((r) => r.coldMs)),
  fullscreenMs: median(list.map((r) => r.fullscreenMs)),
  uiMiB: median(list.map((r) => r.ui)) / 1024,
  webMiB: median(list.map((r) => r.web)) / 1024,
  totalMiB: median(list.map((r) => r.total)) / 1024,
  peakMiB: median(list.map((r) => r.peak)) / 1024,
}]));
const fmt = (v, unit) => `${v.toFixed(1)} ${unit}`;
console.log(`start-up, median of ${runs} runs each, alternating, in a ${session.kind} session at ` +
  `${session.size.width}x${session.size.height}`);
console.log('                         program      floor     ratio');
const rows = [['coldMs', 'exec to first frame', 'ms'], ['fullscreenMs', 'exec to full screen', 'ms'],
  ['uiMiB', 'UI process RSS', 'MiB'], ['webMiB', 'web process RSS', 'MiB'], ['totalMiB', 'both, RSS', 'MiB'],
  ['peakMiB', 'both, peak RSS', 'MiB']].filter(([key]) => watchFullscreen || key !== 'fullscreenMs');
for (const [key, label, unit] of rows) {
  const p = summary.program[key];
  const f = summary.floor[key];
  console.log(`${label.padEnd(22)} ${fmt(p, unit).padStart(10)} ${fmt(f, unit).padStart(10)} ${(p / f).toFixed(3).padStart(9)}`);
}
console.log('\nthe floor with one setting more, against the bare floor: ratio');
for (const name of Object.keys(subjects).filter((n) => n.startsWith('floor') && n !== 'floor')) {
  console.log(`${name}: ` + rows.map(([key, label]) =>
    `${label} ${(summary[name][key] / summary.floor[key]).toFixed(3)}`).join(', '));
}
if (Object.keys(tried).length) console.log('\nthe program with one variable more, against the program: ratio');
for (const name of Object.keys(tried)) {
  console.log(`${name}: ` + rows.map(([key, label]) =>
    `${label} ${(summary[name][key] / summary.program[key]).toFixed(3)}`).join(', '));
}
// The floor with the program's settings sets the program's own steps (its
// application, title bar and menu) apart from what its settings save.
const FLOOR_PLUS = "floor with the program's settings";
console.log('\nsteps, median ms from exec   program      floor   difference      floor+   program-floor+');
for (const step of ['libraries-loaded', 'web-view', 'view-realized', 'view-mapped', 'load-started',
  'load-committed', 'load-finished', 'first-frame']) {
  const at = (name) => median(results[name].map((r) => (step === 'first-frame' ? r.coldMs : r.steps[step] ?? NaN)));
  const [p, f, plus] = ['program', 'floor', FLOOR_PLUS].map(at);
  console.log(`${step.padEnd(28)} ${fmt(p, 'ms').padStart(10)} ${fmt(f, 'ms').padStart(10)} ${fmt(p - f, 'ms').padStart(12)}` +
    ` ${fmt(plus, 'ms').padStart(11)} ${fmt(p - plus, 'ms').padStart(16)}`);
}
if (options.breakdown) {
  const kindMiB = (name, proc, kind) => median(results[name].map((r) => r.kinds[proc][kind] ?? 0)) / 1024;
  for (const [proc, label] of [['ui', 'UI process'], ['web', 'web process']]) {
    const kinds = new Set(['program', 'floor'].flatMap((name) => results[name].flatMap((r) => Object.keys(r.kinds[proc]))));
    const rows = [...kinds].map((kind) => [kind, kindMiB('program', proc, kind), kindMiB('floor', proc, kind)])
      .filter(([kind, p, f]) => kind === 'all' || Math.max(p, f) >= 2 || Math.abs(p - f) >= 1)
      .sort((a, b) => (b[0] === 'all') - (a[0] === 'all') || Math.max(b[1], b[2]) - Math.max(a[1], a[2]));
    console.log(`\n${label} resident, by mapping, median MiB   program      floor   difference`);
    for (const [kind, p, f] of rows) {
      console.log(`${kind.slice(0, 40).padEnd(40)} ${p.toFixed(1).padStart(10)} ${f.toFixed(1).padStart(10)} ${(p - f).toFixed(1).padStart(12)}`);
    }
  }
}
const ratio = summary.program.coldMs / summary.floor.coldMs;
const peakRatio = summary.program.peakMiB / summary.floor.peakMiB;
console.log(`peak RSS ratio ${peakRatio.toFixed(3)} (goal: at most 0.8): ${peakRatio <= 0.8 ? 'met' : 'NOT met'}`);
console.log(`cold start ratio ${ratio.toFixed(3)} (goal: at most 0.9): ${ratio <= 0.9 ? 'met' : 'NOT met'}`);
