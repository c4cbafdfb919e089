// The screen navigator: the key table, the confirmation guard with its red
// flash, the game mode handed to each new game, and keys under the overlay.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { goToScreen, openEnvironment } from '../../harness/page.mjs';
import { SCREEN_IDS } from './support.mjs';

let env;
before(async () => { env = await openEnvironment(); });
after(async () => { await env?.close(); });

function displayedScreenIds(page) {
  return page.$$eval('.menu-screen', (els) =>
    els.filter((el) => getComputedStyle(el).display !== 'none').map((el) => el.id));
}

async function shownIndex(page) {
  const ids = await displayedScreenIds(page);
  assert.equal(ids.length, 1, `exactly one screen displayed, got ${ids.join(', ')}`);
  return SCREEN_IDS.indexOf(ids[0]);
}

// Records every game the navigator builds and what it calls on it. The real
// game is wrapped (and keeps running); until the game script is packed into
// the document a recording stand-in takes its place.
async function recordGames(page) {
  await page.evaluate(() => {
    window.gameLog = [];
    const log = (entry) => window.gameLog.push(entry);
    if (typeof MaglevGame === 'function') {
      const Real = MaglevGame;
      const wrapped = class extends Real {
        constructor(...args) { log(['new', ...args]); super(...args); }
        setMode(isPersonal) { log(['setMode', isPersonal]); return super.setMode(isPersonal); }
        start() { log(['start']); return super.start(); }
        stop() { log(['stop']); return super.stop(); }
      };
      // The packed class is a global lexical binding; replace it for the page.
      // eslint-disable-next-line no-global-assign
      MaglevGame = wrapped;
      window.realGamePresent = true;
    } else {
      window.MaglevGame = class {
        constructor(...args) { log(['new', ...args]); }
        setMode(isPersonal) { log(['setMode', isPersonal]); }
        start() { log(['start']); }
        stop() { log(['stop']); }
      };
      window.realGamePresent = false;
    }
  });
}

const takeGameLog = (page) => page.evaluate(() => window.gameLog.splice(0));

test('the key table moves between screens', async (t) => {
  // [case, screen to start on, keys, screen expected]
  const cases = [
    ['"1" on the welcome screen does nothing', 0, ['1'], 0],
    ['"2" on the last screen does nothing', 8, ['2'], 8],
    ['"2" steps forward', 3, ['2'], 4],
    ['"1" steps back', 3, ['1'], 2],
    ['"0" on screen 1 jumps to the game', 1, ['0'], 7],
    ['"9" on screen 1 jumps to the game', 1, ['9'], 7],
    ['"1" after the jump goes to screen 6', 1, ['9', '1'], 6],
    ['other keys do nothing', 3, ['3', 'a', 'Enter', 'ArrowRight'], 3],
    ...[0, 2, 3, 5, 6, 7, 8].flatMap((start) => [
      [`"0" on screen ${start} does nothing`, start, ['0'], start],
      [`"9" on screen ${start} does nothing`, start, ['9'], start],
    ]),
  ];
  const page = await env.newPage();
  for (const [name, start, keys, expected] of cases) {
    await t.test(name, async () => {
      await page.reload();
      await goToScreen(page, start);
      assert.equal(await shownIndex(page), start);
      for (const key of keys) await page.keyboard.press(key);
      assert.equal(await shownIndex(page), expected);
    });
  }
  await page.context().close();
});

test('"2" and "1" walk through all nine screens in order', async () => {
  const page = await env.newPage();
  await page.locator('#accel-confirm').evaluate((box) => { box.checked = true; });
  const forward = [await shownIndex(page)];
  for (let i = 0; i < 9; i += 1) {
    await page.keyboard.press('2');
    forward.push(await shownIndex(page));
  }
  assert.deepEqual(forward, [0, 1, 2, 3, 4, 5, 6, 7, 8, 8]);
  const back = [];
  for (let i = 0; i < 9; i += 1) {
    await page.keyboard.press('1');
    back.push(await shownIndex(page));
  }
  assert.deepEqual(back, [7, 6, 5, 4, 3, 2, 1, 0, 0]);
  await page.context().close();
});

test('"2" on screen 1 without the confirmation flashes the label and stays', async () => {
  const page = await env.newPage({ clock: true });
  await page.clock.pauseAt(1000);
  await page.keyboard.press('2');
  const label = page.locator('#accel-label');
  const inlineColour = () => label.evaluate((el) => el.style.color);

  await page.keyboard.press('2');
  assert.equal(await shownIndex(page), 1);
  assert.equal(await inlineColour(), 'rgb(255, 77, 77)');

  // A second refusal 500 ms later does not restart the first timer.
  await page.clock.runFor(500);
  await page.keyboard.press('2');
  await page.clock.runFor(299);
  assert.equal(await inlineColour(), 'rgb(255, 77, 77)');
  await page.clock.runFor(1);
  assert.equal(await inlineColour(), 'var(--text-dark)');
  // The second timer fires at 1300 ms and leaves it dark.
  await page.clock.runFor(600);
  assert.equal(await inlineColour(), 'var(--text-dark)');
  assert.equal(await shownIndex(page), 1);

  // Ticking the box (a click anywhere on the label) lets "2" through.
  await label.click();
  await page.keyboard.press('2');
  assert.equal(await shownIndex(page), 2);
  await page.context().close();
});

test('each entry to the game screen builds, configures and starts a new game', async () => {
  const page = await env.newPage({ clock: true });
  await page.clock.pauseAt(1000);
  await recordGames(page);
  const realGame = await page.evaluate(() => window.realGamePresent);
  const personalClass = () => page.locator('#screen-game').evaluate((el) => el.classList.contains('personal-mode'));
  const built = (mode) => [['new', 'game-execution-area', 'gameCanvas', 'speed-needle'], ['setMode', mode], ['start']];

  await page.keyboard.press('2');
  await page.keyboard.press('9');
  assert.equal(await shownIndex(page), 7);
  assert.deepEqual(await takeGameLog(page), built(true));
  if (realGame) assert.equal(await personalClass(), true);

  // Paint the canvas so that the clearing on leaving can be seen.
  await page.evaluate(() => {
    const c = document.getElementById('gameCanvas');
    c.getContext('2d').fillStyle = '#ff0000';
    c.getContext('2d').fillRect(0, 0, c.width, c.height);
  });
  await page.keyboard.press('2');
  assert.equal(await shownIndex(page), 8);
  assert.deepEqual(await takeGameLog(page), [['stop']]);
  const red = await page.evaluate(() => {
    const c = document.getElementById('gameCanvas');
    return c.getContext('2d').getImageData(0, 0, 1, 1).data[0];
  });
  assert.equal(red, 0, 'canvas cleared on leaving');

  // Back from the closing notes: the mode of the last game is kept.
  await page.keyboard.press('1');
  assert.deepEqual(await takeGameLog(page), built(true));
  if (realGame) assert.equal(await personalClass(), true);

  // From screen 6 with "2": always guided.
  await page.keyboard.press('1');
  assert.deepEqual(await takeGameLog(page), [['stop']]);
  await page.keyboard.press('2');
  assert.deepEqual(await takeGameLog(page), built(false));
  if (realGame) assert.equal(await personalClass(), false);

  // Back to screen 1: "9" gives personal mode, then "0" guided mode again.
  for (let i = 0; i < 6; i += 1) await page.keyboard.press('1');
  assert.equal(await shownIndex(page), 1);
  assert.deepEqual(await takeGameLog(page), [['stop']]);
  await page.keyboard.press('9');
  assert.deepEqual(await takeGameLog(page), built(true));
  for (let i = 0; i < 6; i += 1) await page.keyboard.press('1');
  assert.deepEqual(await takeGameLog(page), [['stop']]);
  await page.keyboard.press('0');
  assert.deepEqual(await takeGameLog(page), built(false));
  if (realGame) assert.equal(await personalClass(), false);
  await page.context().close();
});

// Every visit of the game screen builds a game, and a user who goes back and
// forth builds hundreds. One left behind must hold nothing: neither its
// listeners, nor its pre-rendered glow images (pixel buffers that the
// collector frees late), nor itself.
test('games left behind by navigation hold no listeners, glow images or references', async () => {
  const page = await env.newPage();
  await page.evaluate(() => {
    window.live = { resize: new Set(), mousedown: new Set() };
    const track = (target, type) => {
      const add = target.addEventListener;
      const remove = target.removeEventListener;
      target.addEventListener = function (t, fn, options) {
        if (t === type) live[type].add(fn);
        return add.call(this, t, fn, options);
      };
      target.removeEventListener = function (t, fn, options) {
        if (t === type) live[type].delete(fn);
        return remove.call(this, t, fn, options);
      };
    };
    track(window, 'resize');
    track(document.getElementById('gameCanvas'), 'mousedown');
    window.leftGames = [];
    window.leftGlows = [];
  });
  await page.keyboard.press('2');
  await page.keyboard.press('9');
  const VISITS = 12;
  for (let i = 0; i < VISITS; i += 1) {
    // The first target grows in over several frames, each size its own glow.
    await page.waitForFunction(() => maglevGame.glowCache.size > 1);
    await page.evaluate(() => {
      leftGames.push(new WeakRef(maglevGame));
      leftGlows.push(...maglevGame.glowCache.values());
    });
    await page.keyboard.press('2');
    await page.keyboard.press('1');
  }
  assert.equal(await shownIndex(page), 7);
  const held = await page.evaluate(() => ({
    resize: live.resize.size,
    mousedown: live.mousedown.size,
    glows: leftGlows.length,
    openGlows: leftGlows.filter((image) => image.width > 0).length,
  }));
  assert.deepEqual({ ...held, glows: held.glows > VISITS }, {
    resize: 1, mousedown: 1, glows: true, openGlows: 0,
  }, 'only the game on screen listens; the others closed their glow images');
  // A weak reference is held for the rest of the task that read it: collect
  // in a later one.
  await page.evaluate(() => gc());
  const reachable = await page.evaluate(() => leftGames.filter((ref) => ref.deref() !== undefined).length);
  assert.equal(reachable, 0, 'no game left behind is reachable');
  await page.context().close();
});

test('keys count whatever modifier is held, and every auto-repeat moves one screen', async (t) => {
  const page = await env.newPage();
  const cdp = await page.context().newCDPSession(page);
  const key = (k, { modifiers = 0, autoRepeat = false, keypad = false } = {}) =>
    cdp.send('Input.dispatchKeyEvent', {
      type: 'keyDown', key: k, code: keypad ? `Numpad${k}` : `Digit${k}`, text: k,
      modifiers, autoRepeat, location: keypad ? 3 : 0, isKeypad: keypad,
    });
  // CDP modifier bits
  const modifierCases = [['Alt', 1], ['Control', 2], ['Meta', 4], ['Shift', 8]];
  for (const [name, bit] of modifierCases) {
    await t.test(`with ${name} held`, async () => {
      await page.reload();
      await goToScreen(page, 3);
      await key('2', { modifiers: bit });
      assert.equal(await shownIndex(page), 4);
      await key('1', { modifiers: bit });
      assert.equal(await shownIndex(page), 3);
    });
  }

  await t.test('numeric keypad digits', async () => {
    await page.reload();
    await goToScreen(page, 3);
    await key('2', { keypad: true });
    assert.equal(await shownIndex(page), 4);
    await key('1', { keypad: true });
    assert.equal(await shownIndex(page), 3);
  });

  await t.test('holding "2" from screen 2 runs through the game screen to the end', async () => {
    await page.reload();
    await goToScreen(page, 2);
    await recordGames(page);
    await key('2');
    const seen = [await shownIndex(page)];
    for (let i = 0; i < 7; i += 1) {
      await key('2', { autoRepeat: true });
      seen.push(await shownIndex(page));
    }
    assert.deepEqual(seen, [3, 4, 5, 6, 7, 8, 8, 8]);
    const calls = (await takeGameLog(page)).map((entry) => entry[0]);
    assert.deepEqual(calls, ['new', 'setMode', 'start', 'stop']);
  });
  await page.context().close();
});

test('keys keep changing screens under the open video overlay', async () => {
  const page = await env.newPage();
  await goToScreen(page, 5);
  await page.locator('#screen-exist .demo-btn').click();
  await page.keyboard.press('2');
  assert.equal(await shownIndex(page), 6);
  const overlay = await page.evaluate(() => ({
    display: document.getElementById('video-overlay').style.display,
    src: document.getElementById('demo-video').getAttribute('src'),
  }));
  assert.deepEqual(overlay, { display: 'flex', src: 'exist.mp4' });
  await page.context().close();
});

test('no context menu opens anywhere', async () => {
  const page = await env.newPage({ width: 1280, height: 800 });
  await page.evaluate(() => {
    window.contextMenus = [];
    window.addEventListener('contextmenu', (e) => window.contextMenus.push(e.defaultPrevented));
  });
  const rightClick = async (selector) => {
    const box = await page.locator(selector).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
  };
  await rightClick('#screen-welcome .title');
  await rightClick('#screen-welcome .bottom-theme-bar');
  await goToScreen(page, 1);
  await rightClick('#screen-acceleration .os-image >> nth=0');
  await page.locator('#accel-confirm').check();
  for (let i = 0; i < 4; i += 1) await page.keyboard.press('2');
  assert.equal(await shownIndex(page), 5);
  await page.locator('#screen-exist .demo-btn').click();
  await rightClick('#video-overlay');
  assert.deepEqual(await page.evaluate(() => window.contextMenus), [true, true, true, true]);
  await page.context().close();
});
