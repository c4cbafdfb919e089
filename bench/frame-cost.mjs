// Where the UI process's processor time goes for each frame it presents on a
// still screen: the welcome screen, where only the two pulsing hints move.
//
// The program runs in a private X session (Xvfb and openbox) at 1920x1080 (or
// the --setup's screen). After it settles, Linux's `perf record` samples the
// UI process for --seconds while bench/x-damage-frames.py counts the frames
// the window presents. The samples are summed by thread (the main thread
// draws and presents; Mesa's llvmpipe-N threads rasterise), by library, and
// by the stage they belong to, in milliseconds of one core per presented
// frame.
//
//   ORVANE_BUILD_DIR=build node bench/frame-cost.mjs [--seconds 10]
//       [--setup 1|2] [--env NAME=VALUE ...] [--top 25]
//
// Needs perf (linux-perf) and permission to sample another process (root, or
// kernel.perf_event_paranoid at most 1). The last line is
// `UI process: X ms of processor time per presented frame (Y frames/s, Z% of
// a core)`.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs, promisify } from 'node:util';
import { envPairs, oneScaleSetup, SCALE_SETUPS, SETUP_OPTION } from './args.mjs';
import { programs } from '../harness/paths.mjs';
import { cpuSeconds, webProcesses } from '../harness/processes.mjs';
import { welcomeScreen } from '../harness/program.mjs';
import { openSession } from '../harness/session.mjs';
import { sleep, waitFor } from '../harness/wait.mjs';
import { monotonicMs, watchFrames } from './x-listener.mjs';

const { values } = parseArgs({
  options: {
    seconds: { type: 'string', default: '10' },
    ...SETUP_OPTION,
    env: { type: 'string', multiple: true, default: [] },
    top: { type: 'string', default: '25' },
  },
});
const SECONDS = Number(values.seconds);
const SETUP = oneScaleSetup(values.setup, SCALE_SETUPS[1]);
const extraEnv = envPairs(values.env);
const SETTLE_MS = 3000;

// What a sample's library and symbol say of the work it was doing. The first
// rule that matches names the stage.
const STAGES = [
  ['rasterise (llvmpipe threads)', (s) => s.thread.startsWith('llvmpipe')],
  ['copy to the X server (XPutImage, SHM)', (s) => /put_?image|XShm|xcb_shm|drisw_(put|copy)|swrast.*put/i.test(s.symbol)],
  ['texture upload and format conversion', (s) => /tex(ture)?_?sub|teximage|texsubimage|util_format|_tile|transfer|unswizzle|pack_|unpack_/i.test(s.symbol)],
  ['GL driver, other', (s) => /swrast_dri|libgallium|libLLVM|libGLX_mesa|libglapi|libEGL_mesa/.test(s.dso)],
  ['GTK and GSK', (s) => /libgtk-4/.test(s.dso)],
  ['WebKit (UI side)', (s) => /libwebkitgtk|libjavascriptcoregtk/.test(s.dso)],
  ['cairo and pixman', (s) => /libcairo|libpixman/.test(s.dso)],
  ['GLib and GObject', (s) => /libglib|libgobject|libgio/.test(s.dso)],
  ['kernel', (s) => s.dso === '[kernel.kallsyms]'],
  ['C library', (s) => /libc\.so|libc-/.test(s.dso)],
  ['other', () => true],
];

const run = promisify(execFile);

// perf script's lines, one per sample: "thread pid period ... symbol (dso)".
function parseSamples(text) {
  const samples = [];
  for (const line of text.split('\n')) {
    const m = /^\s*(.+?)\s+(\d+)\s+(\d+)\s+(\S+)\s+(.*?)\s+\((.*)\)\s*$/.exec(line);
    if (!m) continue;
    const symbol = m[5].replace(/\+0x[0-9a-f]+$/, '');
    samples.push({ thread: m[1].trim(), period: Number(m[3]), symbol, dso: path.basename(m[6]) });
  }
  return samples;
}

function sumBy(samples, key) {
  const sums = new Map();
  for (const s of samples) sums.set(key(s), (sums.get(key(s)) || 0) + s.period);
  return [...sums.entries()].sort((a, b) => b[1] - a[1]);
}

const session = await openSession({ kind: 'x11', size: SETUP.size });
const work = mkdtempSync(path.join(os.tmpdir(), 'frame-cost-'));
try {
  const app = await session.open(programs.real(), [], { ...session.env, ...SETUP.env, ...extraEnv });
  const frames = await watchFrames(session, app.id);
  try {
    await welcomeScreen(session);
    await waitFor('the web process', async () => (webProcesses(app.child.pid).length ? true : undefined));
    await sleep(SETTLE_MS);
    const pid = app.child.pid;
    const data = path.join(work, 'perf.data');
    const cpuBefore = cpuSeconds(pid);
    const from = monotonicMs();
    // task-clock counts processor time, so each sample's period is
    // nanoseconds spent, whatever the frequency of the core it ran on.
    await run('perf', ['record', '-q', '-e', 'task-clock', '-F', '1999', '-p', String(pid), '-o', data,
      '--', 'sleep', String(SECONDS)]);
    const to = monotonicMs();
    const cpu = cpuSeconds(pid) - cpuBefore;
    const shown = frames.framesIn(from, to);
    const { stdout: script } = await run('perf', ['script', '-i', data, '-F', 'comm,tid,period,ip,sym,dso', '--show-kernel-path'],
      { maxBuffer: 1 << 30 });
    const samples = parseSamples(script);
    const total = samples.reduce((sum, s) => sum + s.period, 0);
    const msPerFrame = (ns) => (ns / 1e6 / Math.max(1, shown)).toFixed(2);
    const share = (ns) => `${((100 * ns) / Math.max(1, total)).toFixed(1)}%`;
    const printRows = (rows, width = 42) => {
      for (const [name, ns] of rows) {
        console.log(`  ${name.slice(0, width).padEnd(width)} ${msPerFrame(ns).padStart(7)} ${share(ns).padStart(6)}`);
      }
    };

    console.log(`${SETUP.name} (${SETUP.size.width}x${SETUP.size.height})` +
      (values.env.length ? `, with ${values.env.join(' ')}` : '') +
      `, ${SECONDS} s on the welcome screen, load average ${os.loadavg()[0].toFixed(1)}, ${os.cpus().length} CPUs`);
    console.log(`${samples.length} samples, ${(total / 1e9).toFixed(2)} s sampled of ${cpu.toFixed(2)} s the kernel counted; ` +
      `${shown} frames presented`);
    console.log('\nby stage                                    ms/frame  share');
    printRows(sumBy(samples, (s) => STAGES.find(([, test]) => test(s))[0]));
    console.log('\nby thread');
    printRows(sumBy(samples, (s) => s.thread.replace(/-\d+$/, '-N')));
    console.log('\nby library');
    printRows(sumBy(samples, (s) => s.dso).slice(0, 12));
    console.log(`\nthe top ${values.top} symbols`);
    printRows(sumBy(samples, (s) => `${s.symbol} (${s.dso})`).slice(0, Number(values.top)), 70);
    console.log(`UI process: ${((cpu * 1000) / Math.max(1, shown)).toFixed(1)} ms of processor time per presented frame ` +
      `(${(shown / ((to - from) / 1000)).toFixed(1)} frames/s, ${(100 * cpu / ((to - from) / 1000)).toFixed(0)}% of a core)`);
  } finally {
    frames.stop();
    app.child.kill('SIGTERM');
    await app.exit;
  }
} finally {
  await session.close();
  rmSync(work, { recursive: true, force: true });
}
