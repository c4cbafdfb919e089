// Frame cost of the game's render pass and of the 11th hit's placements,
// measured in headless chromium on the packed document from asset-server.
//
//   ORVANE_BUILD_DIR=build node bench/game-render.mjs
//
// Each frame is timed from the render call to a one-pixel read-back, which
// makes the canvas rasterise what the frame recorded. The variants run
// interleaved, frame by frame, so that they share the machine's state.
// The page clock ticks in 0.1 ms steps, which bounds the resolution.
import { enterGame, openEnvironment } from '../harness/page.mjs';

const FRAMES = Number(process.env.BENCH_FRAMES || 400);
const WARMUP = 40;
const PLACEMENTS = Number(process.env.BENCH_PLACEMENTS || 300);

async function benchPage(env, dpr) {
  const page = await env.newPage({ width: 2560, height: 1440, deviceScaleFactor: dpr });
  await enterGame(page);
  await page.waitForFunction(() => maglevGame && maglevGame.isActive && maglevGame.width > 0);
  await page.evaluate(() => {
    const g = maglevGame;
    // The bench drives render itself: no frame of the game's own loop runs.
    cancelAnimationFrame(g.animationFrameId);
    // Main play, as the page's own rules have it after a start-up sequence.
    g.isStartupSequence = false;
    g.startupClickCount = MAGLEV_RULES.startupHits;
    g.cancelPhaseTimer();
    g.targets = [];
    for (let i = 0; i < g.activeTargetCount; i++) g.targets.push(g.createTarget(true));
    window.benchScene = (variant, time) => {
      const full = variant !== 'background';
      g.glowCacheEnabled = variant !== 'direct glow';
      g.isBlackout = false;
      // Six targets growing in, the rest fully shown; recent enough never
      // to end the game, far enough from the dial's reveal.
      g.gameStartTime = time - 1000;
      g.targets.forEach((t, i) => { t.spawnTime = i < 6 ? time - 10 * (i + 1) : time - 5000; t.isLatent = false; });
      g.clickSparks = [];
      g.reactionTexts = [];
      if (!full) return g.targets.splice(0);
      for (let i = 0; i < 20; i++) {
        const s = new ClickSpark((i * 37) % g.width, (i * 53) % g.height, i % 2 === 0);
        s.life = 0.9 - i * 0.03;
        g.clickSparks.push(s);
      }
      for (let i = 0; i < 5; i++) {
        const r = new ReactionText('Very Slow Reaction', '#000000', g.width / 2, 40 + i * 30);
        r.life = 0.8;
        g.reactionTexts.push(r);
      }
      return null;
    };
    window.benchFrame = (variant) => {
      const time = performance.now();
      const removed = window.benchScene(variant, time);
      const t0 = performance.now();
      g.render(time);
      g.ctx.getImageData(0, 0, 1, 1);
      const t1 = performance.now();
      cancelAnimationFrame(g.animationFrameId);
      if (removed) g.targets.push(...removed);
      return t1 - t0;
    };
  });
  return page;
}

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p99: at(0.99), max: s.at(-1) };
}

const fmt = (ms) => ms.toFixed(4).padStart(8);

// Frames run in the page's own animation frames, as the game's loop does,
// so that every frame is presented before the next one is drawn.
async function benchRender(page) {
  const variants = ['background', 'cached glow', 'direct glow'];
  const samples = await page.evaluate(({ variants, total, warmup }) => new Promise((done) => {
    const out = Object.fromEntries(variants.map((v) => [v, []]));
    let i = 0;
    const step = () => {
      const v = variants[i % variants.length];
      const ms = window.benchFrame(v);
      if (i >= warmup * variants.length) out[v].push(ms);
      i += 1;
      if (i < total * variants.length) requestAnimationFrame(step);
      else done(out);
    };
    requestAnimationFrame(step);
  }), { variants, total: WARMUP + FRAMES, warmup: WARMUP });
  return Object.fromEntries(variants.map((v) => [v, stats(samples[v])]));
}

// The same frames drawn back to back in batches of 20, none presented in
// between: the drawing and rasterising alone, at a finer resolution.
async function benchBatched(page) {
  const variants = ['background', 'cached glow', 'direct glow'];
  const samples = await page.evaluate(({ variants, batches }) => {
    const out = Object.fromEntries(variants.map((v) => [v, []]));
    for (let b = 0; b < batches; b++) {
      for (const v of variants) {
        let total = 0;
        for (let k = 0; k < 20; k++) total += window.benchFrame(v);
        if (b >= 2) out[v].push(total / 20);
      }
    }
    return out;
  }, { variants, batches: 2 + Math.ceil(FRAMES / 20) });
  return Object.fromEntries(variants.map((v) => [v, stats(samples[v])]));
}

// The clock in the page ticks in 0.1 ms steps, so placements are timed in
// batches and reported per run.
async function benchPlacement(page) {
  return page.evaluate(({ n, batch }) => {
    const g = maglevGame;
    const saved = g.targets;
    g.isStartupSequence = false;
    const times = [];
    const typical = [];
    for (let i = 0; i < n; i++) {
      let full = 0;
      let one = 0;
      for (let b = 0; b < batch; b++) {
        g.targets = [];
        const t0 = performance.now();
        for (let k = 0; k < g.activeTargetCount; k++) g.targets.push(g.createTarget(true));
        full += performance.now() - t0;
        // One main-play replacement among the 29 others, for comparison.
        const hit = g.targets.pop();
        const t2 = performance.now();
        for (let k = 0; k < 30; k++) g.createTarget(false, hit.x, hit.y);
        one += (performance.now() - t2) / 30;
      }
      times.push(full / batch);
      typical.push(one / batch);
    }
    g.targets = saved;
    return { times, typical };
  }, { n: PLACEMENTS, batch: 10 });
}

const env = await openEnvironment();
try {
  const rows = [];
  let placement = null;
  for (const dpr of [1, 2]) {
    const page = await benchPage(env, dpr);
    const r = await benchRender(page);
    const batched = await benchBatched(page);
    rows.push({ dpr, ...r, batched });
    if (dpr === 1) placement = await benchPlacement(page);
    await page.context().close();
  }

  console.log(`render pass, 2560x1440 window, 30 targets (6 growing in), 20 sparks, 5 verdicts; ${FRAMES} frames each`);
  console.log('frames in animation frames, each presented | back to back, not presented');
  console.log('dpr  variant            median ms   p99 ms   max ms   median/bg   goal (median < 1, p99 < 2) | median ms  median/bg');
  for (const row of rows) {
    const bg = row.background.median;
    const bbg = row.batched.background.median;
    for (const v of ['background', 'cached glow', 'direct glow']) {
      const s = row[v];
      const b = row.batched[v];
      const goal = v === 'background' ? '' : (s.median < 1 && s.p99 < 2 ? 'met' : 'MISSED');
      console.log(`${String(row.dpr).padEnd(4)} ${v.padEnd(16)} ${fmt(s.median)} ${fmt(s.p99)} ${fmt(s.max)}  ${(s.median / bg).toFixed(2).padStart(9)}x   ${goal.padEnd(26)} | ${fmt(b.median)} ${(b.median / bbg).toFixed(2).padStart(9)}x`);
    }
  }
  const p = stats(placement.times);
  const one = stats(placement.typical);
  console.log('');
  console.log(`placement, ${PLACEMENTS} samples of 10 runs: the 11th hit's 30 targets vs one main-play replacement`);
  console.log('case                   median ms   p99 ms   max ms   goal (< 2 ms)');
  console.log(`30 main-play targets  ${fmt(p.median)} ${fmt(p.p99)} ${fmt(p.max)}   ${p.max < 2 ? 'met' : 'MISSED'}`);
  console.log(`one replacement       ${fmt(one.median)} ${fmt(one.p99)} ${fmt(one.max)}   30 targets / one: ${(p.median / one.median).toFixed(1)}x`);
} finally {
  await env.close();
}
