// Sizing of the game area and its canvas across window resizes and device
// pixel ratios.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { enterGame, openEnvironment } from '../../harness/page.mjs';
import { pauseClock } from './support.mjs';

let env;
before(async () => { env = await openEnvironment(); });
after(async () => { await env.close(); });

function sizing(page) {
  return page.evaluate(() => {
    const g = maglevGame;
    const area = document.getElementById('game-execution-area');
    const box = area.getBoundingClientRect();
    const m = g.ctx.getTransform();
    // Share of the bitmap showing the background colour.
    const data = g.ctx.getImageData(0, 0, g.canvas.width, g.canvas.height).data;
    let bg = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] === 0xea && data[i + 1] === 0xe4 && data[i + 2] === 0xd3) bg++;
    }
    return {
      innerHeight: window.innerHeight,
      width: g.width,
      height: g.height,
      styleWidth: area.style.width,
      styleHeight: area.style.height,
      boxWidth: box.width,
      boxHeight: box.height,
      size: g.targetSize,
      padding: g.hitboxPadding,
      dpr: g.dpr,
      bitmap: [g.canvas.width, g.canvas.height],
      transform: [m.a, m.b, m.c, m.d, m.e, m.f],
      background: bg / (data.length / 4),
    };
  });
}

// The resize event comes with the browser's next real rendering step.
function resized(page, height) {
  return page.waitForFunction((h) => window.innerHeight === h && maglevGame.targetSize === (h / 100) * 2.087,
    height, { polling: 10, timeout: 5000 });
}

test('resizes keep the area pinned, follow the window with the target size, never compound the scale', async () => {
  for (const dpr of [1, 2]) {
    const page = await env.newPage({ width: 1280, height: 800, deviceScaleFactor: dpr, clock: true });
    await pauseClock(page);
    await enterGame(page);
    await page.clock.runFor(20);
    const first = await sizing(page);
    assert.equal(first.dpr, dpr);
    assert.equal(first.height, Math.round(800 * 0.389), `dpr ${dpr}`);
    assert.equal(first.styleWidth, `${first.width}px`);
    assert.equal(first.styleHeight, `${first.height}px`);
    assert.equal(first.boxWidth, first.width);
    assert.equal(first.boxHeight, first.height);

    // Taller windows: the pinned area no longer follows. A shorter one may
    // squeeze it in the column, and it is pinned again at what it measures.
    for (const height of [1000, 1200, 800, 600]) {
      await page.setViewportSize({ width: 1280, height });
      await resized(page, height);
      await page.clock.runFor(40);
      const s = await sizing(page);
      const what = `dpr ${dpr}, window height ${height}`;
      assert.equal(s.innerHeight, height);
      if (height >= 800) {
        assert.deepEqual([s.width, s.height], [first.width, first.height], what);
      } else {
        assert.ok(s.height <= first.height && s.width === first.width, what);
      }
      assert.deepEqual([s.styleWidth, s.styleHeight, s.boxWidth, s.boxHeight],
        [`${s.width}px`, `${s.height}px`, s.width, s.height], what);
      assert.ok(Math.abs(s.size - height * 0.02087) < 1e-9, `${what}: size ${s.size}`);
      assert.ok(Math.abs(s.padding - s.height * 0.01) < 1e-9, what);
      assert.deepEqual(s.bitmap, [s.width * dpr, s.height * dpr], what);
      assert.deepEqual(s.transform, [dpr, 0, 0, dpr, 0, 0], what);
      assert.ok(s.background > 0.5, `${what}: repainted (${s.background})`);
    }
    // A second sizing of the same game leaves the scale alone too.
    const again = await page.evaluate(() => {
      maglevGame.resize();
      maglevGame.resize();
      const m = maglevGame.ctx.getTransform();
      return [m.a, m.d];
    });
    assert.deepEqual(again, [dpr, dpr]);
    await page.context().close();
  }
});

// The bitmap is the area times the ratio, converted as the canvas converts
// its own size (toward zero): in a 1280 by 800 window the area is 259 by 311.
test('the bitmap is the area times the device pixel ratio', async () => {
  const cases = [
    { dpr: 1, bitmap: [259, 311] },
    { dpr: 1.25, bitmap: [323, 388] },
    { dpr: 1.5, bitmap: [388, 466] },
    { dpr: 2, bitmap: [518, 622] },
  ];
  for (const c of cases) {
    const page = await env.newPage({ width: 1280, height: 800, deviceScaleFactor: c.dpr, clock: true });
    await pauseClock(page);
    await enterGame(page);
    await page.clock.runFor(20);
    const s = await sizing(page);
    assert.deepEqual({ area: [s.width, s.height], dpr: s.dpr, bitmap: s.bitmap, transform: s.transform },
      { area: [259, 311], dpr: c.dpr, bitmap: c.bitmap, transform: [c.dpr, 0, 0, c.dpr, 0, 0] }, `ratio ${c.dpr}`);
    // The background fill covers the bitmap's last row too (the first
    // target stands in the top zone).
    const lastRow = await page.evaluate(() => {
      const { width, height } = maglevGame.canvas;
      const data = maglevGame.ctx.getImageData(0, height - 1, width, 1).data;
      const background = [1, 3, 5].map((at) => parseInt(MaglevGame.BACKGROUND.slice(at, at + 2), 16));
      return Array.from({ length: width }, (_, i) => i).filter((i) =>
        background.some((v, k) => data[4 * i + k] !== v)).length;
    });
    assert.equal(lastRow, 0, `ratio ${c.dpr}: pixels of the last row off the background`);
    await page.context().close();
  }
});

test('a later game measures the pinned area of the first one', async () => {
  const page = await env.newPage({ width: 1280, height: 800, clock: true });
  await pauseClock(page);
  await enterGame(page);
  const first = await sizing(page);
  await page.setViewportSize({ width: 1280, height: 1000 });
  await resized(page, 1000);
  await page.keyboard.press('1');
  await page.keyboard.press('2');
  const second = await sizing(page);
  assert.deepEqual([second.width, second.height], [first.width, first.height]);
  assert.ok(Math.abs(second.size - 1000 * 0.02087) < 1e-9);
  await page.context().close();
});
