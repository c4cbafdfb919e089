// Plays the real program's game with presses on its squares, in several runs
// side by side, each in its own X session, and counts the runs whose web
// process died, with the time into play of each death.
//
//   node bench/crash-soak.mjs [--runs 6] [--parallel 3] [--seconds 120]
//        [--size 1920x1080] [--program PATH] [--mode 0|9] [--env NAME=VALUE ...]
//        [--page FILE [--browser-arg=ARG ...]]
//
// --page shows FILE in WebKitGTK's own MiniBrowser instead (with its
// settings as ARGs, e.g. --browser-arg=--enable-2d-canvas-acceleration=false:
// the = keeps node from reading ARG as an option of its own), with no presses
// (bench/canvas-crash/index.html draws like the game by itself), to
// tell WebKit's faults from ours.
// ORVANE_BUILD_DIR names the build folder (default build/). Extra --env
// settings reach the program and so its web process, for WebKit's own
// switches such as WEBKIT_SKIA_ENABLE_CPU_RENDERING=1.
import { execFileSync } from 'node:child_process';
import { copyFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { programs } from '../harness/paths.mjs';
import { alive, webProcesses } from '../harness/processes.mjs';
import { pressTargets, startGame } from '../harness/program.mjs';
import { openSession } from '../harness/session.mjs';
import { waitFor } from '../harness/wait.mjs';
import { envPairs } from './args.mjs';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser';

const { values } = parseArgs({
  options: {
    runs: { type: 'string', default: '6' },
    parallel: { type: 'string', default: '3' },
    seconds: { type: 'string', default: '120' },
    size: { type: 'string', default: '1920x1080' },
    program: { type: 'string' },
    mode: { type: 'string', default: '0' },
    env: { type: 'string', multiple: true, default: [] },
    page: { type: 'string' },
    'browser-arg': { type: 'string', multiple: true, default: [] },
  },
});

const [width, height] = values.size.split('x').map(Number);
const env = envPairs(values.env);
const program = values.program ?? programs.real();
const runs = Number(values.runs);
const seconds = Number(values.seconds);

// The kernel logs the fatal trap (SIGILL, SIGSEGV) of a thread by the
// thread's id and the uptime, so the lines that name a trap within a few
// seconds before the death was seen tell its cause; an abort leaves glibc's
// or WebKit's last words on the standard error that the web process shares
// with the program.
async function causeOfDeath(app) {
  const seenAt = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  await new Promise((done) => setTimeout(done, 500));
  let kernel = [];
  try {
    kernel = execFileSync('dmesg', { encoding: 'utf8' }).split('\n').filter((line) => {
      const at = /^\[\s*([\d.]+)\]/.exec(line);
      return at && / traps: | segfault at /.test(line) && seenAt - Number(at[1]) < 3 && Number(at[1]) <= seenAt + 1;
    });
  } catch { /* no kernel log for us */ }
  if (kernel.length) return kernel.map((l) => l.replace(/^\[[\d. ]+\]\s*/, '')).join(' | ');
  const last = app.stderr().trim().split('\n').slice(-2).join(' | ');
  return last ? `no trap logged; standard error ends: ${last}` : 'no trap logged, nothing on standard error';
}

async function showPage(session, page) {
  const url = pathToFileURL(path.resolve(page)).href;
  const app = session.launch(MINIBROWSER, [...values['browser-arg'], '--full-screen', url], { ...session.env, ...env });
  const [webPid] = await waitFor('the web process', async () => {
    const found = webProcesses(app.child.pid);
    return found.length === 1 ? found : undefined;
  });
  return { app, webPid };
}

async function watch(webPid, limit) {
  const start = Date.now();
  while (Date.now() - start < limit * 1000) {
    if (!alive(webPid)) return { presses: 0, diedAt: (Date.now() - start) / 1000 };
    await new Promise((done) => setTimeout(done, 200));
  }
  return { presses: 0, diedAt: null };
}

async function oneRun(index) {
  const session = await openSession({ size: { width, height } });
  try {
    const { app, webPid } = values.page
      ? await showPage(session, values.page)
      : await startGame(session, program, { env, modeKey: values.mode });
    const result = values.page
      ? await watch(webPid, seconds)
      : await pressTargets(session, webPid, { seconds });
    const what = result.diedAt === null
      ? `alive after ${seconds} s`
      : `web process died at ${result.diedAt.toFixed(1)} s: ${await causeOfDeath(app)}`;
    let shot = '';
    if (!values.page && result.diedAt === null && result.presses < seconds / 4) {
      // Too few presses to count as play: keep a picture of what the screen showed.
      shot = path.join(tmpdir(), `crash-soak-run-${process.pid}-${index + 1}.png`);
      copyFileSync(await session.screenshot(), shot);
    }
    console.log(`run ${index + 1}: ${what} (${result.presses} presses)${shot ? `; too few, screen in ${shot}` : ''}`);
    app.child.kill('SIGTERM');
    await app.exit;
    return result;
  } finally {
    await session.close();
  }
}

console.log(`${runs} runs of ${seconds} s, ${values.parallel} at a time, ${width}x${height}, ` +
  `${values.page ? `page ${values.page} in MiniBrowser ${values['browser-arg'].join(' ')}` : `program ${program}`}, env ${JSON.stringify(env)}`);
const results = [];
let next = 0;
await Promise.all(Array.from({ length: Number(values.parallel) }, async () => {
  while (next < runs) {
    const index = next++;
    try {
      results.push(await oneRun(index));
    } catch (error) {
      console.log(`run ${index + 1}: could not play: ${error.message}`);
    }
  }
}));
const deaths = results.filter((r) => r.diedAt !== null).map((r) => r.diedAt.toFixed(1));
console.log(`crashed: ${deaths.length} of ${results.length}` +
  (deaths.length ? ` (at ${deaths.sort((a, b) => a - b).join(', ')} s)` : ''));
