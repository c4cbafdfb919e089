// Drawing of the game frame, checked on a recording 2D context: text wrap,
// rounded squares, target snapping and grow-in, spark and verdict lifetimes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { enterGame, openEnvironment } from '../../harness/page.mjs';
import { pauseClock } from './support.mjs';

let env;
let page;
before(async () => {
  env = await openEnvironment();
  page = await gamePage();
});
after(async () => { await env.close(); });

// A 2D context stand-in that records every call and property set; text is
// 10 layout pixels per character wide.
const RECORDER = `window.makeRecorder = () => {
  const calls = [];
  const state = {};
  return new Proxy({}, {
    get(_, k) {
      if (k === 'calls') return calls;
      if (k === 'measureText') return (s) => ({ width: s.length * 10 });
      if (k in state) return state[k];
      return (...args) => { calls.push([k, ...args.map((a) => (a instanceof HTMLCanvasElement ? 'image' : a))]); };
    },
    set(_, k, v) { state[k] = v; calls.push(['set', k, v]); return true; },
  });
};`;

async function gamePage(deviceScaleFactor = 1) {
  const page = await env.newPage({ width: 1280, height: 800, deviceScaleFactor, clock: true });
  await pauseClock(page);
  await enterGame(page);
  await page.evaluate(RECORDER);
  return page;
}

test('wrapTextCentered: greedy lines, centred block, red phrase on one line only', async () => {
  const cases = [
    {
      name: 'two lines',
      text: 'aa bb cc', maxWidth: 60,
      draws: [['aa bb', 100, 45, null], ['cc', 100, 55, null]],
    },
    {
      name: 'a long word stands alone',
      text: 'x abcdefghijkl y', maxWidth: 50,
      draws: [['x', 100, 40, null], ['abcdefghijkl', 100, 50, null], ['y', 100, 60, null]],
    },
    {
      name: 'one line',
      text: 'one two', maxWidth: 500,
      draws: [['one two', 100, 50, null]],
    },
    {
      // "so click the moment now": 230 wide, from x = -15; pieces of 30, 160, 40.
      name: 'red phrase inside one line',
      text: 'so click the moment now', maxWidth: 500,
      draws: [['so ', 0, 50, '#000000'], ['click the moment', 95, 50, '#ff0000'], [' now', 195, 50, '#000000']],
    },
    {
      name: 'red phrase opening the line',
      text: 'click the moment', maxWidth: 500,
      draws: [['click the moment', 100, 50, '#ff0000']],
    },
    {
      name: 'phrase broken across lines stays in the caller colour',
      text: 'aaaaa click the moment', maxWidth: 120,
      draws: [['aaaaa click', 100, 45, null], ['the moment', 100, 55, null]],
    },
  ];
  for (const c of cases) {
    const calls = await page.evaluate((c) => {
      const rec = makeRecorder();
      maglevGame.wrapTextCentered(rec, c.text, 100, 50, c.maxWidth, 10);
      return rec.calls.filter((k) => k[0] !== 'measureText');
    }, c);
    assert.deepEqual(calls[0], ['save'], c.name);
    assert.deepEqual(calls.at(-1), ['restore'], c.name);
    assert.deepEqual(calls[1], ['set', 'textAlign', 'center'], c.name);
    const draws = [];
    let colour = null;
    for (const call of calls) {
      if (call[0] === 'set' && call[1] === 'fillStyle') colour = call[2];
      if (call[0] === 'fillText') draws.push([call[1], call[2], call[3], colour]);
    }
    assert.deepEqual(draws, c.draws, c.name);
  }
});

// The label is drawn on every start-up frame; measuring its lines afresh each
// time left thousands of text metrics per second for the collector.
test('the start-up label is measured once per font, not on every frame', async () => {
  const frames = await page.evaluate(() => {
    const g = maglevGame;
    g.isStartupSequence = true;
    g.isBlackout = false;
    g.targets = [new Target(5, 5, 0, 3, false, false, 0, MaglevGame.ROUND_ONE_LABEL)];
    g.clickSparks = [];
    g.reactionTexts = [];
    const ctx = g.ctx;
    const measure = ctx.measureText.bind(ctx);
    const fillText = ctx.fillText.bind(ctx);
    let frame;
    ctx.measureText = (s) => { frame.measured += 1; return measure(s); };
    ctx.fillText = (s, x, y) => { frame.rows.push([s, x, y]); fillText(s, x, y); };
    const result = [];
    const height = g.height;
    // Four frames, then the area taller (a larger font), then two more.
    for (let i = 0; i < 6; i++) {
      if (i === 4) g.height = height + 100;
      frame = { measured: 0, rows: [] };
      g.drawFrame(ctx, 10000 + i);
      result.push(frame);
    }
    g.height = height;
    delete ctx.measureText;
    delete ctx.fillText;
    return result;
  });
  assert.ok(frames[0].rows.length > 1, 'the label is drawn in several rows');
  assert.deepEqual(frames.slice(1, 4).map((f) => f.measured), [0, 0, 0], 'no measuring while the font stays');
  for (const f of frames.slice(1, 4)) assert.deepEqual(f.rows, frames[0].rows, 'the same rows every frame');
  assert.ok(frames[4].measured > 0, 'a new font is measured again');
  assert.equal(frames[5].measured, 0);
  assert.notDeepEqual(frames[4].rows, frames[0].rows, 'rows laid out for the new size');
});

test('drawRoundedRect traces four tangent arcs', async () => {
  const calls = await page.evaluate(() => {
    const rec = makeRecorder();
    maglevGame.drawRoundedRect(10, 20, 30, 40, 5, rec);
    return rec.calls;
  });
  assert.deepEqual(calls, [
    ['beginPath'], ['moveTo', 15, 20],
    ['arcTo', 40, 20, 40, 60, 5], ['arcTo', 40, 60, 10, 60, 5],
    ['arcTo', 10, 60, 10, 20, 5], ['arcTo', 10, 20, 40, 20, 5],
    ['closePath'],
  ]);
});

test('targets grow in on the device-pixel grid, latent ones after 500 ms', async () => {
  const cases = [
    { isLatent: false, age: 0, alpha: 0, scale: 0.8 },
    { isLatent: false, age: 60, alpha: 0.5, scale: 0.9 },
    { isLatent: false, age: 120, alpha: 1, scale: 1 },
    { isLatent: false, age: 5000, alpha: 1, scale: 1 },
    { isLatent: true, age: 499, alpha: null },
    { isLatent: true, age: 500, alpha: 0, scale: 0.8 },
    { isLatent: true, age: 560, alpha: 0.5, scale: 0.9 },
    { isLatent: true, age: 620, alpha: 1, scale: 1 },
  ];
  for (const dpr of [1, 2]) {
    const p = dpr === 1 ? page : await gamePage(2);
    for (const cache of [true, false]) {
      for (const c of cases) {
        const what = `dpr ${dpr}, cache ${cache}, latent ${c.isLatent}, age ${c.age}`;
        const r = await p.evaluate(({ c, cache }) => {
          const g = maglevGame;
          const t = new Target(10.37, 20.81, 1000, 0.2 * g.targetSize, c.isLatent, false, 0, null);
          g.glowCacheEnabled = cache;
          const rec = makeRecorder();
          g.targets = [t];
          g.drawTargets(rec, 1000 + c.age);
          return { calls: rec.calls, look: g.targetAppearance(t, 1000 + c.age), size: g.targetSize, dpr: g.dpr };
        }, { c, cache });
        assert.equal(r.dpr, dpr);
        if (c.alpha === null) {
          assert.equal(r.look, null, what);
          assert.deepEqual(r.calls, [], what);
          continue;
        }
        const { left, top, side, radius, alpha } = r.look;
        assert.equal(alpha, c.alpha, what);
        for (const v of [left, top, side, radius]) assert.ok(Number.isInteger(v * dpr), `${what}: ${v} off the grid`);
        assert.ok(Math.abs(side - r.size * c.scale) <= 0.5 / dpr, `${what}: side ${side}`);
        assert.ok(Math.abs(left + side / 2 - (10.37 + r.size / 2)) <= 1 / dpr, `${what}: centred`);
        assert.ok(Math.abs(top + side / 2 - (20.81 + r.size / 2)) <= 1 / dpr, `${what}: centred`);
        assert.deepEqual(r.calls.find((k) => k[1] === 'globalAlpha'), ['set', 'globalAlpha', c.alpha], what);
        const image = r.calls.find((k) => k[0] === 'drawImage');
        if (cache) {
          // The glow image lies on the same grid: its margin is whole device pixels.
          const [, , x, y, w, h] = image;
          for (const v of [x, y, w, h]) assert.ok(Number.isInteger(Math.round(v * dpr * 1e6) / 1e6), `${what}: image ${v}`);
          assert.ok(Math.abs((x + w / 2) - (left + side / 2)) < 1e-9, what);
          assert.ok(Math.abs((y + h / 2) - (top + side / 2)) < 1e-9, what);
        } else {
          assert.equal(image, undefined, what);
          assert.ok(r.calls.some((k) => k[0] === 'set' && k[1] === 'shadowBlur' && k[2] === 12 * dpr), what);
          assert.ok(r.calls.some((k) => k[0] === 'set' && k[1] === 'shadowColor' && k[2] === 'rgba(0, 0, 0, 0.30)'), what);
          assert.deepEqual(r.calls.find((k) => k[0] === 'moveTo'), ['moveTo', left + radius, top], what);
          assert.ok(r.calls.some((k) => k[0] === 'arcTo' && k[1] === left + side && k[2] === top), what);
        }
      }
    }
    if (p !== page) await p.context().close();
  }
});

// Growing squares are half transparent, so the glow beneath them shows
// through; some overlap, and some are black. The bitmap's fractional edge
// at 1.25 and 1.5 is compared too.
test('the cached glow gives the same pixels as a directly drawn one', async () => {
  const cases = [
    { dpr: 1, worst: 2 },
    { dpr: 1.25, worst: 2 },
    { dpr: 1.5, worst: 2 },
    { dpr: 2, worst: 2 },
  ];
  for (const c of cases) {
    const p = await gamePage(c.dpr);
    const diff = await p.evaluate(() => {
      const g = maglevGame;
      const r = 0.2 * g.targetSize;
      // [x, y, age in ms, black]
      const scene = [[40.3, 50.6, 5000, false], [90.1, 52.2, 5000, true], [47.7, 55.9, 30, false],
        [120.45, 140.15, 60, true], [126.2, 146.9, 90, false], [200.8, 20.3, 10, false],
        [10.11, 250.77, 119, false], [230.6, 280.4, 0.5, true]];
      const draw = (cache) => {
        g.glowCacheEnabled = cache;
        g.targets = scene.map(([x, y, age, black]) => new Target(x, y, 10000 - age, r, false, black, black ? 10 ** 9 : 0, null));
        g.drawFrame(g.ctx, 10000);
        return g.ctx.getImageData(0, 0, g.canvas.width, g.canvas.height).data;
      };
      const direct = draw(false);
      const cached = draw(true);
      let worst = 0;
      for (let i = 0; i < direct.length; i++) worst = Math.max(worst, Math.abs(direct[i] - cached[i]));
      return worst;
    });
    assert.ok(diff <= c.worst, `ratio ${c.dpr}: largest channel difference ${diff}`);
    await p.context().close();
  }
});

test('black targets turn blue in the first frame at or after turnBlueTime', async () => {
  const cases = [{ time: 3999, black: true }, { time: 4000, black: false }, { time: 4001, black: false }];
  for (const c of cases) {
    const r = await page.evaluate((time) => {
      const g = maglevGame;
      g.targets = [new Target(5, 5, 0, 3, false, true, 4000, null)];
      g.glowCacheEnabled = false;
      g.updateTargets(time);
      const rec = makeRecorder();
      g.drawTargets(rec, time);
      return { black: g.targets[0].isBlack, fill: rec.calls.filter((k) => k[1] === 'fillStyle').map((k) => k[2]) };
    }, c.time);
    assert.equal(r.black, c.black, `at ${c.time}`);
    assert.deepEqual(r.fill, [c.black ? '#000000' : '#6887a1'], `at ${c.time}`);
  }
});

test('frames repaint from the background; blackouts draw no targets; the label follows the newest target', async () => {
  const cases = [
    { name: 'start-up with label', startup: true, blackout: false, label: 'Same as before.', squares: 1, text: ['Same as before.'] },
    { name: 'start-up without label', startup: true, blackout: false, label: null, squares: 1, text: [] },
    { name: 'blackout', startup: false, blackout: true, label: null, squares: 0, text: [] },
    { name: 'main play', startup: false, blackout: false, label: 'Same as before.', squares: 1, text: [] },
  ];
  for (const c of cases) {
    const r = await page.evaluate((c) => {
      const g = maglevGame;
      g.isStartupSequence = c.startup;
      g.isBlackout = c.blackout;
      g.glowCacheEnabled = false;
      g.targets = [new Target(5, 5, 0, 3, false, false, 0, c.label)];
      g.clickSparks = [];
      g.reactionTexts = [];
      const rec = makeRecorder();
      g.drawFrame(rec, 10000);
      return { calls: rec.calls, width: g.width, height: g.height };
    }, c);
    assert.deepEqual(r.calls.slice(0, 2), [['set', 'fillStyle', '#eae4d3'], ['fillRect', 0, 0, r.width, r.height]], c.name);
    assert.equal(r.calls.filter((k) => k[0] === 'fill').length, c.squares, c.name);
    assert.deepEqual(r.calls.filter((k) => k[0] === 'fillText').map((k) => k[1]), c.text, c.name);
    if (c.text.length) {
      assert.ok(r.calls.some((k) => k[0] === 'set' && k[1] === 'font' && k[2].startsWith(`bold ${Math.floor(0.0225 * r.height)}px `)), c.name);
      assert.deepEqual(r.calls.find((k) => k[0] === 'fillText').slice(2), [r.width / 2, r.height / 2], c.name);
    }
  }
});

test('sparks and verdicts age per frame and leave in the same walk', async () => {
  const cases = [
    { name: 'hit spark', list: 'clickSparks', make: 'new ClickSpark(20, 20, true)', frames: 33 },
    { name: 'miss spark', list: 'clickSparks', make: 'new ClickSpark(20, 20, false)', frames: 19 },
    { name: 'reaction verdict', list: 'reactionTexts', make: "new ReactionText('Fast Reaction', '#000000', 50, 80)", frames: 66 },
  ];
  for (const c of cases) {
    const r = await page.evaluate(({ list, make }) => {
      const g = maglevGame;
      g.targets = [];
      g.clickSparks = [];
      g.reactionTexts = [];
      g[list].push(eval(make));
      const record = g[list][0];
      let frames = 0;
      let rings = 0;
      let y0 = record.y;
      while (g[list].length && frames < 200) {
        const rec = makeRecorder();
        g.drawFrame(rec, 10000);
        if (g[list].length) frames++;
        rings += rec.calls.filter((k) => k[0] === 'stroke').length;
      }
      return { frames, rings, rise: y0 - record.y, height: g.height };
    }, c);
    assert.equal(r.frames, c.frames, c.name);
    if (c.name === 'hit spark') assert.equal(r.rings, 33, 'one ring per drawn frame');
    if (c.name === 'miss spark') assert.equal(r.rings, 0, 'a miss has no ring');
    if (c.list === 'reactionTexts') assert.ok(Math.abs(r.rise - 67 * 0.001 * r.height) < 1e-9, 'rises 0.1% a frame');
  }
  // Several at once: newest walked first, expired ones removed in place.
  const order = await page.evaluate(() => {
    const g = maglevGame;
    g.clickSparks = [new ClickSpark(1, 1, false), new ClickSpark(2, 2, true), new ClickSpark(3, 3, false)];
    g.clickSparks[0].life = 0.04;
    const rec = makeRecorder();
    g.drawSparks(rec);
    return { left: g.clickSparks.map((s) => s.x), dots: rec.calls.filter((k) => k[0] === 'fillRect').map((k) => k[1]) };
  });
  assert.deepEqual(order, { left: [2, 3], dots: [1, 0] });
});

test('the closing message is one black block centred on the area and wrapped to 85%', async () => {
  const r = await page.evaluate(() => {
    const g = maglevGame;
    const rec = makeRecorder();
    g.drawClosingMessage(rec);
    return { calls: rec.calls, width: g.width, height: g.height };
  });
  const lines = r.calls.filter((k) => k[0] === 'fillText');
  assert.ok(lines.length > 3);
  assert.deepEqual(r.calls.slice(1, 3), [['set', 'fillStyle', '#eae4d3'], ['fillRect', 0, 0, r.width, r.height]]);
  assert.ok(lines.every((k) => k[2] === r.width / 2));
  assert.ok(lines.every((k) => k[1].length * 10 <= 0.85 * r.width || !k[1].includes(' ')));
  const ys = lines.map((k) => k[3]);
  const mid = (ys[0] + ys.at(-1)) / 2;
  assert.ok(Math.abs(mid - r.height / 2) < 1e-9);
  ys.slice(1).forEach((y, i) => assert.ok(Math.abs(y - ys[i] - 0.0375 * r.height) < 1e-9));
  assert.ok(!r.calls.some((k) => k[1] === 'fillStyle' && k[2] === '#ff0000'));
  assert.ok(r.calls.some((k) => k[1] === 'font' && k[2].startsWith(`bold ${Math.floor(0.02625 * r.height)}px -apple-system`)));
  assert.equal(lines.map((k) => k[1]).join(' '), 'Did you feel the game was effortless while playing in the correct speed of '
    + 'speedometer. If Yes, then you are in flow-state and you can prroceed to next page. If you were still '
    + 'putting effort in the game and your shoulder or hand had tension while playing, then you are not in '
    + 'flow-state, repeat and start from previous page (press 1) after a 15 minutes break to try for flow-state again.');
});
