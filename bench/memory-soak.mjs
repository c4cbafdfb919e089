// Resident memory of the real program over a long game, under Xvfb (1920x1080)
// with openbox: the UI process and its web process are sampled every 15 s.
//   main play  personal mode, presses on the squares about three times a
//              second (found in screenshots, as a person finds them);
//   churn      personal mode, the keys 2 and then 1 every 10 s: the game is
//              discarded and a new one built each time.
// Memory rises and falls with the web process's garbage collection, so what
// counts is the trend of the low points: the samples lower than both their
// neighbours (the troughs after each collection), or where fewer than three
// troughs show, the lowest sample of each minute; fitted by least squares
// from the second minute on, in MiB per minute.
//
//   ORVANE_BUILD_DIR=build node bench/memory-soak.mjs [--minutes 10]
//       [--runs main,churn] [--parallel] [--program PATH]
import { readFileSync } from 'node:fs';
import os from 'node:os';
import { parseArgs } from 'node:util';
import { alive, openSession, programs } from '../tests/host/xsession.mjs';
import { pressTargets, startGame } from '../tests/host/gameplay.mjs';

const { values } = parseArgs({
  options: {
    minutes: { type: 'string', default: '10' },
    runs: { type: 'string', default: 'main,churn' },
    parallel: { type: 'boolean', default: false },
    program: { type: 'string' },
  },
});
const MINUTES = Number(values.minutes);
const SAMPLE_MS = 15000;
const CHURN_MS = 10000;
const program = values.program ?? programs.real();
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function residentMiB(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
  } catch {
    return NaN;
  }
}

// Least-squares slope of [x, y] points.
function slope(points) {
  const n = points.length;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  const sxy = points.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0);
  const sxx = points.reduce((s, [x]) => s + (x - mx) ** 2, 0);
  return sxy / sxx;
}

// The low points from the second minute on, as [minute, MiB], and what they are.
function lowPoints(samples, key) {
  const later = samples.filter((s) => s.seconds >= 60);
  const troughs = later.filter((s, i) => i > 0 && i < later.length - 1 &&
    s[key] <= later[i - 1][key] && s[key] < later[i + 1][key]);
  if (troughs.length >= 3) return { kind: 'troughs', points: troughs.map((s) => [s.seconds / 60, s[key]]) };
  const minutes = new Map();
  for (const s of later) {
    const minute = Math.floor(s.seconds / 60);
    if (minute >= MINUTES) continue;
    minutes.set(minute, Math.min(minutes.get(minute) ?? Infinity, s[key]));
  }
  return { kind: 'minute lows', points: [...minutes.entries()].sort((a, b) => a[0] - b[0]) };
}

async function soak(kind) {
  const session = await openSession({ width: 1920, height: 1080 });
  try {
    const { app, webPid } = await startGame(session, program, { modeKey: '9' });
    const samples = [];
    const start = Date.now();
    const end = start + MINUTES * 60000;
    const sample = () => samples.push({
      seconds: (Date.now() - start) / 1000, ui: residentMiB(app.child.pid), web: residentMiB(webPid),
    });
    sample();
    const sampler = setInterval(sample, SAMPLE_MS);
    let died = false;
    try {
      if (kind === 'main') {
        const played = await pressTargets(session, webPid, { seconds: MINUTES * 60 });
        died = played.diedAt !== null;
      } else {
        while (Date.now() < end && !died) {
          await sleep(Math.min(CHURN_MS, end - Date.now()));
          if (Date.now() >= end) break;
          await session.xdotool('key', '2');
          await sleep(300);
          await session.xdotool('key', '1');
          died = !alive(webPid);
        }
      }
    } finally {
      clearInterval(sampler);
    }
    sample();
    app.child.kill('SIGTERM');
    await app.exit;
    return { kind, samples, died };
  } finally {
    await session.close();
  }
}

function report({ kind, samples, died }) {
  const name = kind === 'main' ? 'main play (presses on squares)' : 'navigation churn (2 then 1 every 10 s)';
  console.log(`\n${name}, ${MINUTES} min${died ? ', THE WEB PROCESS DIED' : ''}`);
  console.log('   s   UI MiB  web MiB');
  for (const s of samples) {
    console.log(`${s.seconds.toFixed(0).padStart(4)} ${s.ui.toFixed(1).padStart(8)} ${s.web.toFixed(1).padStart(8)}`);
  }
  for (const [key, label] of [['ui', 'UI process'], ['web', 'web process']]) {
    const { kind, points } = lowPoints(samples, key);
    const first = points[0]?.[1];
    const last = points[points.length - 1]?.[1];
    console.log(`${label}: low points (${kind}) after the first minute ` +
      `${points.map(([m, v]) => `${v.toFixed(1)}@${m.toFixed(1)}`).join(' ')} (MiB@min); ` +
      `slope ${points.length > 1 ? slope(points).toFixed(2) : '-'} MiB/min, ` +
      `${(last - first).toFixed(1)} MiB from the first to the last`);
  }
}

console.log(`memory over ${MINUTES} min, samples every ${SAMPLE_MS / 1000} s, program ${program}, ` +
  `load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs`);
const kinds = values.runs.split(',');
const results = values.parallel ? await Promise.all(kinds.map(soak)) : [];
if (!values.parallel) for (const kind of kinds) results.push(await soak(kind));
for (const result of results) report(result);
console.log(`load average at the end ${os.loadavg()[0].toFixed(1)}`);
