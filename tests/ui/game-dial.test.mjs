// The speed dial below the game area: its click window, needle, tints and
// the reveal after 19 minutes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { enterGame, openEnvironment } from '../../harness/page.mjs';
import { pauseClock, seedGameRandom, pressCanvas, playStartup } from './support.mjs';

let env;
before(async () => { env = await openEnvironment(); });
after(async () => { await env.close(); });

async function gamePage(modeKey = '0') {
  const page = await env.newPage({ width: 1280, height: 800, clock: true });
  await pauseClock(page);
  await seedGameRandom(page, 3);
  await enterGame(page, modeKey);
  return page;
}

function dial(page) {
  return page.evaluate(() => {
    const needle = document.getElementById('speed-needle').style.transform;
    const m = /^rotate\((-?[\d.e-]+)deg\)$/.exec(needle);
    return {
      now: performance.now(),
      start: maglevGame.gameStartTime,
      visible: maglevGame.dialVisible,
      opacity: document.getElementById('speed-dial-wrapper').style.opacity,
      rotation: m ? Number(m[1]) : needle,
      tint: document.getElementById('dial-bg').style.fill,
      startup: maglevGame.isStartupSequence,
      blackout: maglevGame.isBlackout,
    };
  });
}

const GREEN = 'rgba(76, 175, 80, 0.4)';
const RED = 'rgba(255, 77, 77, 0.4)';
const CLEAR = 'transparent';

test('hidden through a start-up sequence past 19 minutes; then needle and tint follow the press count', async () => {
  const page = await gamePage();
  let d = await dial(page);
  await page.clock.fastForward(1150000);
  await page.clock.runFor(20);
  d = await dial(page);
  assert.equal(d.startup, true);
  assert.equal(d.visible, false);
  assert.equal(d.opacity, '0');

  await playStartup(page);
  d = await dial(page);
  const mainStart = d.now;
  assert.equal(d.opacity, '0', 'not shown before the first main-play frame');
  await page.clock.runFor(17);
  d = await dial(page);
  assert.equal(d.visible, true);
  assert.equal(d.opacity, '1');

  const cases = [
    { presses: 0, angle: 0, tint: GREEN },
    { presses: 6, angle: 28.44, tint: GREEN },
    { presses: 7, angle: 33.18, tint: CLEAR },
    { presses: 19, angle: 90.06, tint: CLEAR },
    { presses: 31, angle: 146.94, tint: CLEAR },
    { presses: 32, angle: 151.68, tint: RED },
    { presses: 38, angle: 180, tint: RED },
    { presses: 45, angle: 180, tint: RED },
  ];
  for (const c of cases) {
    // Empty the 6 s window, then press within one frame.
    await page.clock.fastForward(6050);
    await page.clock.runFor(17);
    for (let i = 0; i < c.presses; i++) await pressCanvas(page, 3 + (i % 5), 3);
    await page.clock.runFor(17);
    d = await dial(page);
    assert.ok(Math.abs(d.rotation - (c.angle - 90)) < 1e-9, `${c.presses} presses: rotation ${d.rotation}`);
    assert.equal(d.tint, c.tint, `${c.presses} presses`);
  }

  // Presses during a blackout count too.
  const { now } = await dial(page);
  await page.clock.fastForward(mainStart + 59990 - now);
  await page.clock.runFor(20);
  await page.evaluate(() => { maglevGame.clickTimestamps = []; });
  d = await dial(page);
  assert.equal(d.blackout, true);
  for (let i = 0; i < 10; i++) await pressCanvas(page, 5, 5);
  await page.clock.runFor(17);
  d = await dial(page);
  assert.ok(Math.abs(d.rotation - (47.4 - 90)) < 1e-9, `blackout rotation ${d.rotation}`);

  // Leaving and coming back hides the dial; the new game starts it over.
  await page.keyboard.press('1');
  assert.equal(await page.evaluate(() => maglevGame), null, 'no game on screen 6');
  assert.equal(await page.evaluate(() => document.getElementById('speed-dial-wrapper').style.opacity), '0');
  await page.keyboard.press('2');
  await page.clock.runFor(17);
  d = await dial(page);
  assert.equal(d.visible, false);
  assert.equal(d.opacity, '0');
  await page.context().close();
});

test('the 6 s click window: bounds of a press age', async () => {
  const page = await gamePage();
  const cases = [
    { name: 'exactly 6000 ms old', ages: [6000], count: 1 },
    { name: '6001 ms old', ages: [6001], count: 0 },
    { name: 'stamped after the frame', ages: [-5], count: 1 },
    { name: 'mixed', ages: [0, 100, 5999, 6000, 6000.5, 9000], count: 4 },
  ];
  for (const c of cases) {
    const r = await page.evaluate((ages) => {
      const g = maglevGame;
      const time = performance.now();
      g.clickTimestamps = ages.map((a) => time - a);
      g.updateDial(time, time - g.gameStartTime);
      return { kept: g.clickTimestamps.length, needle: document.getElementById('speed-needle').style.transform };
    }, c.ages);
    assert.equal(r.kept, c.count, c.name);
    const rotation = Number(/^rotate\((-?[\d.e-]+)deg\)$/.exec(r.needle)[1]);
    assert.ok(Math.abs(rotation - (c.count * 4.74 - 90)) < 1e-9, `${c.name}: ${r.needle}`);
  }
  await page.context().close();
});

test('the tint is set only while the dial is shown', async () => {
  const page = await gamePage();
  await page.evaluate(() => { document.getElementById('dial-bg').style.fill = ''; });
  await playStartup(page);
  await page.clock.runFor(17);
  let d = await dial(page);
  assert.equal(d.visible, false);
  assert.equal(d.rotation, -90);
  assert.equal(d.tint, '', 'tint untouched before 19 minutes');
  // In personal mode the dial shows after 19 minutes too.
  const personal = await gamePage('9');
  await playStartup(personal);
  await personal.clock.fastForward(1140000);
  await personal.clock.runFor(17);
  d = await dial(personal);
  assert.equal(d.visible, true);
  assert.equal(d.tint, GREEN);
  await page.context().close();
  await personal.context().close();
});
