// The game's rounds: start-up sequences, verdicts, main play, blackouts,
// the guided end and personal mode, driven through the real document with
// real mouse presses and a fake clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { enterGame, openEnvironment } from '../../harness/page.mjs';
import { pauseClock, seedGameRandom, pressCanvas, playStartup } from './support.mjs';

const ROUND_ONE_LABEL = 'Begin auto-exist and never stop it until the game ends. Use a low force high area grip. '
  + 'Apply Auto-Exist to the black square and click the moment it turns blue. As new squares appear, simply '
  + 'change your target to the new square without breaking your auto-exist intent and click on them '
  + 'immediately. If you dont remember auto-exist, press 1 to practice it.';

let env;
before(async () => { env = await openEnvironment(); });
after(async () => { await env.close(); });

async function gamePage(modeKey = '0', seed = 1) {
  const page = await env.newPage({ width: 1280, height: 800, clock: true });
  await pauseClock(page);
  await seedGameRandom(page, seed);
  await enterGame(page, modeKey);
  return page;
}

function snapshot(page) {
  return page.evaluate(() => {
    const g = maglevGame;
    return {
      now: performance.now(),
      start: g.gameStartTime,
      width: g.width,
      height: g.height,
      size: g.targetSize,
      round: g.roundCount,
      count: g.startupClickCount,
      startup: g.isStartupSequence,
      blackout: g.isBlackout,
      active: g.isActive,
      ended: g.gameEnded,
      phaseTimer: g.phaseTimer !== null,
      targets: g.targets.map((t) => ({ ...t })),
      sparks: g.clickSparks.map((s) => s.isHit),
      verdicts: g.reactionTexts.map((r) => r.text),
      stamps: g.clickTimestamps.length,
      indicator: document.getElementById('release-tension-indicator').style.visibility,
      dial: document.getElementById('speed-dial-wrapper').style.opacity,
    };
  });
}

const centre = (s, t) => [t.x + s.size / 2, t.y + s.size / 2];
const inTop = (s, t) => t.y >= 0 && t.y < 0.2 * s.height;
const inBottom = (s, t) => t.y >= 0.8 * s.height - s.size && t.y <= s.height - s.size;

// Runs the clock up to the time `at`, every frame and timer on the way.
async function runUntil(page, at) {
  const { now } = await snapshot(page);
  if (at > now) await page.clock.runFor(at - now);
}

// Skips ahead to `at` without running every frame, then runs the last 20 ms.
// A timer that falls due inside the skip fires late, at the end of the jump.
async function skipUntil(page, at) {
  const { now } = await snapshot(page);
  if (at - now > 20) await page.clock.fastForward(at - now - 20);
  await runUntil(page, at);
}

// Through every screen from the welcome screen, with the confirmation ticked.
async function walkToGame(page) {
  await page.keyboard.press('2');
  await page.click('#accel-confirm');
  for (let i = 0; i < 6; i++) await page.keyboard.press('2');
}

test('entering the game opens round 1 with one black target in the top zone and its label', async () => {
  for (const modeKey of ['0', '9', 'walk']) {
    let page;
    if (modeKey === 'walk') {
      page = await env.newPage({ width: 1280, height: 800, clock: true });
      await pauseClock(page);
      await walkToGame(page);
    } else {
      page = await gamePage(modeKey);
    }
    const s = await snapshot(page);
    assert.equal(s.round, 1);
    assert.equal(s.startup, true);
    assert.equal(s.active, true);
    assert.equal(s.targets.length, 1);
    const [t] = s.targets;
    assert.ok(inTop(s, t), `y ${t.y} in top zone of ${s.height}`);
    assert.equal(t.isBlack, true);
    assert.equal(t.isLatent, false);
    assert.equal(t.turnBlueTime, t.spawnTime + 4000);
    assert.equal(t.label, ROUND_ONE_LABEL);
    assert.equal(s.dial, '0');
    assert.equal(s.start, t.spawnTime);
    const personal = await page.evaluate(() => document.getElementById('screen-game').classList.contains('personal-mode'));
    assert.equal(personal, modeKey === '9');
    await page.context().close();
  }
});

test('a press on the black target is a miss; once blue it is a hit with a verdict', async () => {
  const page = await gamePage();
  let s = await snapshot(page);
  const first = s.targets[0];
  await runUntil(page, first.turnBlueTime - 10);
  await pressCanvas(page, ...centre(s, first));
  s = await snapshot(page);
  assert.deepEqual(s.sparks, [false]);
  assert.equal(s.count, 0);
  assert.deepEqual(s.verdicts, []);
  assert.equal(s.targets.length, 1);
  assert.equal(s.targets[0].spawnTime, first.spawnTime);

  await runUntil(page, first.turnBlueTime + 100);
  await pressCanvas(page, ...centre(s, first));
  s = await snapshot(page);
  assert.equal(s.count, 1);
  assert.deepEqual(s.verdicts, ['Fast Reaction']);
  assert.equal(s.sparks.at(-1), true);
  assert.equal(s.targets.length, 1);
  assert.ok(inBottom(s, s.targets[0]), 'the second target lies in the bottom zone');
  assert.equal(s.targets[0].label, null);
  assert.equal(s.targets[0].turnBlueTime, s.targets[0].spawnTime + 4000);
  assert.equal(s.stamps, 0, 'start-up presses are not recorded for the dial');
  await page.context().close();
});

test('reaction verdicts at the 270 and 340 ms bounds', async () => {
  const page = await gamePage();
  const cases = [
    { after: 269, verdict: 'Fast Reaction' },
    { after: 270, verdict: 'Slow Reaction' },
    { after: 340, verdict: 'Slow Reaction' },
    { after: 341, verdict: 'Very Slow Reaction' },
  ];
  for (const c of cases) {
    const s = await snapshot(page);
    const t = s.targets[0];
    await runUntil(page, t.turnBlueTime + c.after);
    await pressCanvas(page, ...centre(s, t));
    const after = await snapshot(page);
    assert.deepEqual(after.verdicts, [c.verdict], `${c.after} ms`);
  }
  await page.context().close();
});

test('targets 7 to 11 are blue at once and give no verdict', async () => {
  const page = await gamePage();
  for (let i = 0; i < 6; i++) {
    const s = await snapshot(page);
    const t = s.targets[0];
    await runUntil(page, t.turnBlueTime + 30);
    await pressCanvas(page, ...centre(s, t));
  }
  for (let i = 6; i < 10; i++) {
    await page.clock.runFor(1100); // let earlier verdicts fade out (66 frames)
    const s = await snapshot(page);
    const t = s.targets[0];
    assert.equal(t.isBlack, false, `target ${i + 1}`);
    assert.equal(t.turnBlueTime, 0);
    await pressCanvas(page, ...centre(s, t));
    const after = await snapshot(page);
    assert.deepEqual(after.verdicts, [], `target ${i + 1} gives no verdict`);
    assert.equal(after.count, i + 1);
  }
  await page.context().close();
});

test('start-up zones alternate top and bottom in rounds 1 and 2, anywhere from round 3', async () => {
  const page = await gamePage('0', 5);
  for (const round of [1, 2, 3]) {
    const placed = [];
    for (;;) {
      const s = await snapshot(page);
      if (!s.startup) break;
      const t = s.targets[0];
      placed.push(t);
      if (t.isBlack) await runUntil(page, t.turnBlueTime + 20);
      await pressCanvas(page, ...centre(s, t));
    }
    const s = await snapshot(page);
    assert.equal(s.round, round);
    assert.equal(placed.length, 11);
    if (round < 3) {
      placed.forEach((t, i) => {
        assert.ok(i % 2 === 0 ? inTop(s, t) : inBottom(s, t), `round ${round}, target ${i + 1} at y ${t.y}`);
      });
      assert.equal(placed[0].label, round === 1 ? ROUND_ONE_LABEL : 'Same as before.');
    } else {
      assert.ok(placed.some((t) => !inTop(s, t) && !inBottom(s, t)), 'some round-3 target lies between the zones');
      assert.ok(placed.every((t) => t.label === null));
    }
    placed.forEach((t, i) => {
      const delay = i >= 6 ? 0 : (round === 1 && i < 2 ? 4000 : 3000);
      assert.equal(t.turnBlueTime ? t.turnBlueTime - t.spawnTime : 0, delay, `round ${round}, target ${i + 1}`);
    });
    if (round < 3) {
      await skipUntil(page, s.now + 60000 - 1);
      await runUntil(page, s.now + 60000 + 2000);
    }
  }
  await page.context().close();
});

test('the 11th hit places 30 visible targets without overlaps and starts main play', async () => {
  const page = await gamePage();
  await playStartup(page);
  const s = await snapshot(page);
  assert.equal(s.startup, false);
  assert.equal(s.count, 11);
  assert.equal(s.targets.length, 30);
  assert.ok(s.targets.every((t) => !t.isLatent && !t.isBlack && t.label === null && t.spawnTime === s.now));
  for (const t of s.targets) {
    assert.ok(t.x >= 0 && t.x < s.width - s.size && t.y >= 0 && t.y < s.height - s.size);
  }
  for (let i = 0; i < 30; i++) {
    for (let j = 0; j < i; j++) {
      const a = s.targets[i];
      const b = s.targets[j];
      assert.ok(Math.abs(a.x - b.x) >= s.size / 2 || Math.abs(a.y - b.y) >= s.size / 2, `targets ${j} and ${i} overlap`);
    }
  }
  assert.equal(s.phaseTimer, true);
  await page.context().close();
});

test('a main-play hit gives a latent replacement that cannot be hit for 500 ms', async () => {
  const page = await gamePage();
  await playStartup(page);
  let s = await snapshot(page);
  const hit = s.targets[0];
  await pressCanvas(page, ...centre(s, hit));
  s = await snapshot(page);
  assert.equal(s.targets.length, 30);
  const repl = s.targets.at(-1);
  assert.equal(repl.isLatent, true);
  assert.equal(repl.spawnTime, s.now);
  assert.ok(!s.targets.some((t) => t.spawnTime === hit.spawnTime && t.x === hit.x && t.y === hit.y));
  await page.evaluate(() => { window.replacement = maglevGame.targets.at(-1); });

  await runUntil(page, repl.spawnTime + 499);
  await pressCanvas(page, ...centre(s, repl));
  assert.equal(await page.evaluate(() => maglevGame.targets.includes(window.replacement)), true);

  await runUntil(page, repl.spawnTime + 500);
  await pressCanvas(page, ...centre(s, repl));
  assert.equal(await page.evaluate(() => maglevGame.targets.includes(window.replacement)), false);
  s = await snapshot(page);
  assert.equal(s.targets.length, 30);
  assert.equal(s.sparks.at(-1), true);
  await page.context().close();
});

test('presses: padded hit box edges and buttons', async () => {
  const page = await gamePage();
  await playStartup(page);
  const cases = [
    { name: 'left edge of the padded box', dx: -1, dy: 0.5, button: 0, hit: true },
    { name: 'bottom-right corner of the padded box', dx: 1, dy: 1, button: 0, hit: true },
    { name: 'top edge of the padded box', dx: 0.5, dy: -1, button: 0, hit: true },
    { name: 'just left of the padded box', dx: -1.01, dy: 0.5, button: 0, hit: false },
    { name: 'just below the padded box', dx: 0.5, dy: 1.01, button: 0, hit: false },
    { name: 'secondary button on the target', dx: 0.5, dy: 0.5, button: 2, hit: null },
    { name: 'middle button on the target', dx: 0.5, dy: 0.5, button: 1, hit: null },
  ];
  for (const c of cases) {
    // One known target alone in main play. dx, dy: -1 and 1 are the padded
    // edges, 0.5 the middle. Edge presses go to the rule itself so that the
    // coordinates are exact; the buttons go through the press handler.
    const after = await page.evaluate((c) => {
      const g = maglevGame;
      g.targets = [g.targets[0]];
      const t = Object.assign(g.targets[0], { x: 100, y: 120, spawnTime: 0, isLatent: false });
      g.clickSparks = [];
      g.clickTimestamps = [];
      const along = (d, v) => (d === 0.5 ? v + g.targetSize / 2
        : d === -1 ? v - g.hitboxPadding
        : d === 1 ? v + g.targetSize + g.hitboxPadding
        : d < 0 ? v - g.hitboxPadding - 0.01 : v + g.targetSize + g.hitboxPadding + 0.01);
      const x = along(c.dx, t.x);
      const y = along(c.dy, t.y);
      if (c.button === 0) {
        g.pressAt(x, y, performance.now());
      } else {
        const box = g.canvas.getBoundingClientRect();
        g.handleClick({ button: c.button, clientX: box.left + x, clientY: box.top + y });
      }
      return { sparks: g.clickSparks.map((s) => s.isHit), stamps: g.clickTimestamps.length, kept: g.targets[0].x === 100 };
    }, c);
    if (c.hit === null) {
      assert.deepEqual(after, { sparks: [], stamps: 0, kept: true }, c.name);
    } else {
      assert.deepEqual(after, { sparks: [c.hit], stamps: 1, kept: !c.hit }, c.name);
    }
  }
  // And a real right click on a target changes nothing.
  const s = await snapshot(page);
  await pressCanvas(page, ...centre(s, s.targets[0]), 'right');
  const r = await snapshot(page);
  assert.equal(r.targets[0].x, s.targets[0].x);
  assert.equal(r.sparks.length, s.sparks.length);
  assert.equal(r.stamps, s.stamps);
  await page.context().close();
});

test('blackouts: 60000 ms after the 11th hit, 2000 ms long, then the next round', async () => {
  const page = await gamePage();
  await playStartup(page);
  let s = await snapshot(page);
  const cases = [
    { round: 1, interval: 60000, nextLabel: 'Same as before.' },
    { round: 2, interval: 60000, nextLabel: null },
    { round: 3, interval: 180000, nextLabel: null },
    { round: 4, interval: 180000, nextLabel: null },
  ];
  for (const c of cases) {
    const mainStart = s.now;
    assert.equal(s.round, c.round);
    await skipUntil(page, mainStart + c.interval - 1);
    s = await snapshot(page);
    assert.equal(s.blackout, false, `round ${c.round}: no blackout 1 ms early`);
    assert.equal(s.targets.length, 30);

    await runUntil(page, mainStart + c.interval);
    s = await snapshot(page);
    assert.equal(s.blackout, true, `round ${c.round}: blackout on time`);
    assert.equal(s.targets.length, 0);
    assert.equal(s.indicator, 'visible');

    await runUntil(page, mainStart + c.interval + 1999);
    s = await snapshot(page);
    assert.equal(s.blackout, true);
    assert.equal(s.targets.length, 0);

    await runUntil(page, mainStart + c.interval + 2000);
    s = await snapshot(page);
    assert.equal(s.blackout, false);
    assert.equal(s.startup, true);
    assert.equal(s.round, c.round + 1);
    assert.equal(s.count, 0);
    assert.equal(s.targets.length, 1);
    assert.equal(s.targets[0].label, c.nextLabel);
    assert.equal(s.targets[0].turnBlueTime - s.targets[0].spawnTime, 3000);

    await runUntil(page, mainStart + c.interval + 9999);
    assert.equal((await snapshot(page)).indicator, 'visible');
    await runUntil(page, mainStart + c.interval + 10000);
    assert.equal((await snapshot(page)).indicator, 'hidden');

    await playStartup(page);
    s = await snapshot(page);
  }
  await page.context().close();
});

test('a press during a blackout is a recorded miss', async () => {
  const page = await gamePage();
  await playStartup(page);
  const { now } = await snapshot(page);
  await skipUntil(page, now + 60000);
  await page.evaluate(() => { maglevGame.clickTimestamps = []; maglevGame.clickSparks = []; });
  await pressCanvas(page, 50, 50);
  const s = await snapshot(page);
  assert.equal(s.blackout, true);
  assert.deepEqual(s.sparks, [false]);
  assert.equal(s.stamps, 1);
  await page.context().close();
});

test('the guided game ends at the first frame at or after 22 minutes', async () => {
  const page = await gamePage();
  let s = await snapshot(page);
  const start = s.start;
  // Play round 1 late enough that its blackout falls just before the end,
  // with the dial already shown.
  await skipUntil(page, start + 1235000);
  await playStartup(page);
  s = await snapshot(page);
  await skipUntil(page, s.now + 60000 - 1);
  await runUntil(page, s.now + 60000 + 100);
  s = await snapshot(page);
  assert.equal(s.blackout, true);
  assert.equal(s.indicator, 'visible');
  assert.equal(s.dial, '1');

  await skipUntil(page, start + 1319999);
  s = await snapshot(page);
  assert.equal(s.ended, false);
  assert.equal(s.active, true);
  await page.clock.runFor(17);
  s = await snapshot(page);
  assert.equal(s.ended, true);
  assert.equal(s.active, false);
  assert.equal(s.dial, '0');
  assert.equal(s.indicator, 'hidden');

  const painted = () => page.evaluate(() => {
    const c = document.getElementById('gameCanvas');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let black = 0;
    let other = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      if (r < 60 && g < 60 && b < 60) black++;
      else if (!(r === 0xea && g === 0xe4 && b === 0xd3) && Math.abs(r - g) > 20 && b > r) other++;
    }
    return { black, other };
  });
  const closing = await painted();
  assert.ok(closing.black > 500, `closing text painted (${closing.black} dark pixels)`);
  assert.equal(closing.other, 0, 'no blue targets left on the canvas');

  // A resize clears the bitmap; the ended game paints its message again.
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.waitForFunction(() => maglevGame.targetSize === (900 / 100) * 2.087, null, { polling: 10, timeout: 5000 });
  assert.deepEqual(await painted(), closing);

  const before = await snapshot(page);
  await pressCanvas(page, before.width / 2, before.height / 2);
  await page.clock.runFor(1000);
  s = await snapshot(page);
  assert.deepEqual(s.sparks, before.sparks);
  assert.equal(s.stamps, before.stamps);
  assert.equal(s.ended, true);
  await page.context().close();
});

test('a guided game left alone ends in its first start-up sequence', async () => {
  const page = await gamePage();
  const { start } = await snapshot(page);
  await skipUntil(page, start + 1319990);
  // Frames stamped on either side of the 22 minutes.
  const ended = await page.evaluate((start) => {
    const g = maglevGame;
    g.render(start + 1319999.5);
    const before = g.gameEnded;
    g.render(start + 1320000);
    return [before, g.gameEnded, g.isActive, g.animationFrameId];
  }, start);
  assert.deepEqual(ended, [false, true, false, null]);
  const s = await snapshot(page);
  assert.equal(s.startup, true);
  assert.equal(s.targets.length, 1, 'the lists keep their contents');
  await page.context().close();
});

test('personal mode never blacks out and never ends', async () => {
  const page = await gamePage('9');
  await playStartup(page);
  let s = await snapshot(page);
  assert.equal(s.phaseTimer, false);
  for (const at of [61000, 200000, 1140000, 1320000, 2000000]) {
    await skipUntil(page, s.start + at);
    const now = await snapshot(page);
    assert.equal(now.blackout, false, `${at} ms`);
    assert.equal(now.active, true, `${at} ms`);
    assert.equal(now.ended, false, `${at} ms`);
    assert.equal(now.round, 1);
    assert.equal(now.targets.length, 30);
    assert.equal(now.dial, at > 1140000 ? '1' : '0', `${at} ms`);
  }
  await page.context().close();
});

test('leaving during a blackout and coming back builds a fresh game', async () => {
  const page = await gamePage();
  await playStartup(page);
  const { now } = await snapshot(page);
  await skipUntil(page, now + 60000 + 10);
  assert.equal((await snapshot(page)).indicator, 'visible');
  await page.evaluate(() => { window.oldGame = maglevGame; });
  await page.keyboard.press('1');
  await page.keyboard.press('2');
  const s = await snapshot(page);
  const old = await page.evaluate(() => ({
    same: window.oldGame === maglevGame,
    active: window.oldGame.isActive,
    frame: window.oldGame.animationFrameId,
    targets: window.oldGame.targets.length,
  }));
  assert.deepEqual(old, { same: false, active: false, frame: null, targets: 0 });
  assert.equal(s.indicator, 'hidden');
  assert.equal(s.round, 1);
  assert.equal(s.startup, true);
  assert.equal(s.blackout, false);
  assert.equal(s.targets.length, 1);
  assert.equal(s.targets[0].label, ROUND_ONE_LABEL);
  assert.equal(s.start, s.now);
  // The old game's blackout timers do not disturb the new one.
  await page.clock.runFor(12000);
  const later = await snapshot(page);
  assert.equal(later.round, 1);
  assert.equal(later.targets.length, 1);
  // A game stopped in a blackout starts again from round 1 too.
  const restarted = await page.evaluate(() => {
    const g = window.oldGame;
    g.start();
    const state = [g.isActive, g.isBlackout, g.isStartupSequence, g.roundCount, g.targets.length];
    g.stop();
    return state;
  });
  assert.deepEqual(restarted, [true, false, true, 1, 1]);
  await page.context().close();
});
