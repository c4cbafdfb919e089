// The moving squares of the practice areas on screens 5 and 6. Time runs on
// page.clock, whose animation frames come every 16 ms.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { goToScreen, openEnvironment } from '../../harness/page.mjs';

const FRAME_MS = 16;
const AREAS = [
  { screen: 5, area: 'targets-execution-area', squares: ['moving-square-1', 'moving-square-2'] },
  { screen: 6, area: 'auto-exist-execution-area', squares: ['moving-square-3', 'moving-square-4'] },
];

let env;
before(async () => { env = await openEnvironment(); });
after(async () => { await env?.close(); });

async function pausedPage(viewport = { width: 1280, height: 800 }) {
  const page = await env.newPage({ ...viewport, clock: true });
  await page.clock.pauseAt(1000);
  // Count the frame requests made from now on.
  await page.evaluate(() => {
    window.frameRequests = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => { window.frameRequests += 1; return request(callback); };
  });
  return page;
}

// The area's size, the square side and both moving squares' offsets.
function measure(page, { area, squares }) {
  return page.evaluate(([areaId, ids]) => {
    const el = document.getElementById(areaId);
    const at = (id) => {
      const sq = document.getElementById(id);
      return { x: parseFloat(sq.style.left), y: parseFloat(sq.style.top) };
    };
    return {
      W: el.clientWidth,
      H: el.clientHeight,
      s: window.innerHeight / 100 * 7.15,
      sq1: at(ids[0]),
      sq2: at(ids[1]),
    };
  }, [area, squares]);
}

function assertNear(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) < 1e-6, `${what}: ${actual} is not ${expected}`);
}

test('the worked example: a 1000 by 500 area', async () => {
  const page = await pausedPage({ width: 1000, height: 800 });
  await goToScreen(page, 5);
  // Find the window height that leaves the area exactly 500 high.
  let height = 800;
  for (let i = 0; i < 60; i += 1) {
    const { H } = await measure(page, AREAS[0]);
    if (H === 500) break;
    height += Math.sign(500 - H) * Math.max(1, Math.floor(Math.abs(500 - H) / 2));
    await page.setViewportSize({ width: 1000, height });
  }
  // Enter again so that the squares start from this size.
  await page.keyboard.press('1');
  await page.keyboard.press('2');
  const start = await measure(page, AREAS[0]);
  assert.deepEqual([start.W, start.H], [1000, 500]);
  assert.deepEqual(start.sq1, { x: 720, y: 150 });
  assert.deepEqual(start.sq2, { x: 860, y: 300 });
  await page.clock.runFor(FRAME_MS);
  const next = await measure(page, AREAS[0]);
  assert.deepEqual(next.sq1, { x: 723, y: 151.5 });
  assert.deepEqual(next.sq2, { x: 858, y: 302 });
  await page.context().close();
});

test('each area starts its squares from the same places and speeds', async (t) => {
  const page = await pausedPage();
  await goToScreen(page, 5);
  for (const area of AREAS) {
    await t.test(`screen ${area.screen}`, async () => {
      if (area.screen === 6) await page.keyboard.press('2');
      const a = await measure(page, area);
      assertNear(a.sq1.x, 0.72 * a.W, 'first x');
      assertNear(a.sq1.y, 0.3 * a.H, 'first y');
      assertNear(a.sq2.x, 0.86 * a.W, 'second x');
      assertNear(a.sq2.y, 0.6 * a.H, 'second y');
      await page.clock.runFor(10 * FRAME_MS);
      const b = await measure(page, area);
      assertNear(b.sq1.x - a.sq1.x, 10 * 0.003 * a.W, 'first vx');
      assertNear(b.sq1.y - a.sq1.y, 10 * 0.003 * a.H, 'first vy');
      assertNear(b.sq2.x - a.sq2.x, 10 * -0.002 * a.W, 'second vx');
      assertNear(b.sq2.y - a.sq2.y, 10 * 0.004 * a.H, 'second vy');
    });
  }
  await page.context().close();
});

test('the squares bounce inside the right-hand strip', async (t) => {
  // A wide window and a tall narrow one (strip still wider than a square).
  for (const viewport of [{ width: 1920, height: 1080 }, { width: 700, height: 1000 }]) {
    await t.test(`${viewport.width}x${viewport.height}`, async () => {
      const page = await pausedPage(viewport);
      await goToScreen(page, 5);
      const seen = { left: 0, right: 0, top: 0, bottom: 0 };
      for (let i = 0; i < 400; i += 1) {
        await page.clock.runFor(3 * FRAME_MS);
        const m = await measure(page, AREAS[0]);
        const L = 0.65 * m.W;
        for (const sq of [m.sq1, m.sq2]) {
          assert.ok(sq.x >= L - 1e-6 && sq.x + m.s <= m.W + 1e-6, `x ${sq.x} outside [${L}, ${m.W - m.s}]`);
          assert.ok(sq.y >= -1e-6 && sq.y + m.s <= m.H + 1e-6, `y ${sq.y} outside [0, ${m.H - m.s}]`);
          if (Math.abs(sq.x - L) < 1e-6) seen.left += 1;
          if (Math.abs(sq.x + m.s - m.W) < 1e-6) seen.right += 1;
          if (Math.abs(sq.y) < 1e-6) seen.top += 1;
          if (Math.abs(sq.y + m.s - m.H) < 1e-6) seen.bottom += 1;
        }
      }
      // Over 1200 frames every edge is hit, so the squares really bounce.
      for (const [edge, hits] of Object.entries(seen)) assert.ok(hits > 0, `no square met the ${edge} edge`);
      await page.context().close();
    });
  }
});

test('a strip narrower than a square makes the square alternate between its bounds', async () => {
  const page = await pausedPage({ width: 150, height: 1000 });
  await goToScreen(page, 5);
  const places = [];
  let m;
  for (let i = 0; i < 6; i += 1) {
    await page.clock.runFor(FRAME_MS);
    m = await measure(page, AREAS[0]);
    places.push(m.sq1.x);
  }
  assert.ok(0.35 * m.W < m.s, 'the strip is narrower than a square');
  const L = 0.65 * m.W;
  const right = m.W - m.s;
  const expected = places[0] === L ? [L, right] : [right, L];
  places.forEach((x, i) => assertNear(x, expected[i % 2], `frame ${i + 1}`));
  await page.context().close();
});

test('one loop at most, and none after leaving', async (t) => {
  const page = await pausedPage();
  await goToScreen(page, 5);

  await t.test('"1" then "2" within one frame keeps a single loop', async () => {
    await page.keyboard.press('1');
    await page.keyboard.press('2');
    const before = await measure(page, AREAS[0]);
    await page.evaluate(() => { window.frameRequests = 0; });
    await page.clock.runFor(10 * FRAME_MS);
    const after = await measure(page, AREAS[0]);
    assert.equal(await page.evaluate(() => window.frameRequests), 10);
    assertNear(after.sq1.x - before.sq1.x, 10 * 0.003 * before.W, 'ten steps, not twenty');
  });

  await t.test('going on to screen 6 keeps the one loop and leaves screen 5 where it was', async () => {
    const left5 = await measure(page, AREAS[0]);
    await page.keyboard.press('2');
    await page.evaluate(() => { window.frameRequests = 0; });
    await page.clock.runFor(10 * FRAME_MS);
    assert.equal(await page.evaluate(() => window.frameRequests), 10);
    const { sq1, sq2 } = await measure(page, AREAS[0]);
    assert.deepEqual({ sq1, sq2 }, { sq1: left5.sq1, sq2: left5.sq2 });
  });

  await t.test('leaving stops the squares at the next frame and requests no more frames', async () => {
    await page.keyboard.press('1');
    await page.keyboard.press('1');
    const { sq1, sq2 } = await measure(page, AREAS[0]);
    await page.evaluate(() => { window.frameRequests = 0; });
    await page.clock.runFor(50 * FRAME_MS);
    assert.equal(await page.evaluate(() => window.frameRequests), 0);
    const later = await measure(page, AREAS[0]);
    assert.deepEqual({ sq1: later.sq1, sq2: later.sq2 }, { sq1, sq2 });
  });

  await t.test('leaving screen 6 for the game stops its squares', async () => {
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('2');
    await page.clock.runFor(5 * FRAME_MS);
    await page.keyboard.press('2');
    const { sq1, sq2 } = await measure(page, AREAS[1]);
    await page.clock.runFor(50 * FRAME_MS);
    const later = await measure(page, AREAS[1]);
    assert.deepEqual({ sq1: later.sq1, sq2: later.sq2 }, { sq1, sq2 });
  });
  await page.context().close();
});

test('the pointer over a practice area is the small dot', async () => {
  const page = await env.newPage();
  await goToScreen(page, 5);
  const cursors = await page.$$eval(
    '#targets-execution-area, #targets-execution-area .static-squares-row > *, #targets-execution-area .grey-circle, #moving-square-1',
    (els) => els.map((el) => getComputedStyle(el).cursor),
  );
  assert.equal(cursors.length, 7);
  for (const cursor of cursors) assert.match(cursor, /^url\("data:image\/svg\+xml,.+"\) 2 2, crosshair$/);
  await page.context().close();
});

// Chromium composites, as WebKit does with a GPU: the screen beneath the
// open overlay shows through its dark layer and goes on as without it, its
// squares moving one step a frame and its hints pulsing.
test('beneath the open video overlay the squares move and the hints pulse', async (t) => {
  const page = await pausedPage();
  await goToScreen(page, 5);
  await page.clock.runFor(5 * FRAME_MS);
  const hints = (id) => page.evaluate((screen) =>
    [...document.querySelectorAll(`#${screen} .nav-hint`)].map((hint) => ({
      state: getComputedStyle(hint).animationPlayState,
      animations: hint.getAnimations().map((a) => a.playState),
    })), id);
  const running = [{ state: 'running', animations: ['running'] }, { state: 'running', animations: ['running'] }];

  await t.test('the view composites', async () => {
    assert.equal(await page.evaluate(() => matchMedia('(-webkit-transform-3d)').matches), true);
  });

  await t.test('opened on screen 5: one step a frame, one frame request each', async () => {
    const before = await measure(page, AREAS[0]);
    await page.evaluate(() => playDemoVideo('exist.mp4'));
    await page.evaluate(() => { window.frameRequests = 0; });
    await page.clock.runFor(3 * FRAME_MS);
    const now = await measure(page, AREAS[0]);
    assertNear(now.sq1.x - before.sq1.x, 3 * 0.003 * before.W, 'three steps on');
    assertNear(now.sq1.y - before.sq1.y, 3 * 0.003 * before.H, 'three steps down');
    assert.equal(await page.evaluate(() => window.frameRequests), 3);
    assert.deepEqual(await hints('screen-exist'), running);
  });

  await t.test('screen 6 reached beneath the overlay starts its squares there', async () => {
    await page.keyboard.press('2');
    const started = await measure(page, AREAS[1]);
    await page.clock.runFor(2 * FRAME_MS);
    const moved = await measure(page, AREAS[1]);
    assertNear(moved.sq1.x - started.sq1.x, 2 * 0.003 * started.W, 'two steps on');
    assert.deepEqual(await hints('screen-auto-exist'), running);
  });

  await t.test('closing leaves the one loop as it was', async () => {
    await page.locator('#video-overlay').click();
    await page.evaluate(() => { window.frameRequests = 0; });
    const before = await measure(page, AREAS[1]);
    await page.clock.runFor(4 * FRAME_MS);
    const now = await measure(page, AREAS[1]);
    assert.equal(await page.evaluate(() => window.frameRequests), 4);
    assertNear(now.sq1.x - before.sq1.x, 4 * 0.003 * before.W, 'four steps on');
  });
  await page.context().close();
});
