// The document's skeleton: screens at load, bands and type that scale with
// the window, bottom-bar hints, no selection, no page scrolling, and the
// game section's markup and personal-mode layout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { goToScreen, openEnvironment } from '../../harness/page.mjs';
import { SCREEN_IDS, dragLogo } from './support.mjs';

let env;
before(async () => { env = await openEnvironment(); });
after(async () => { await env?.close(); });

const px = (value) => Number.parseFloat(value);

test('at load only the welcome screen is displayed, below a hidden overlay', async () => {
  const page = await env.newPage();
  const body = await page.evaluate(() => [...document.body.children].map((el) => ({
    tag: el.tagName.toLowerCase(),
    id: el.id,
    screen: el.classList.contains('menu-screen'),
    display: getComputedStyle(el).display,
  })));
  assert.deepEqual(body.map((el) => el.id || el.tag), ['video-overlay', ...SCREEN_IDS, 'script']);
  assert.equal(body[0].display, 'none');
  const screens = body.filter((el) => el.screen);
  assert.equal(screens.length, 9);
  assert.deepEqual(screens.filter((el) => el.display !== 'none').map((el) => el.id), ['screen-welcome']);
  assert.equal(screens[0].display, 'flex');
  const head = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    charset: document.characterSet,
    title: document.title,
    viewport: document.querySelector('meta[name=viewport]')?.content,
    tabIndex: document.body.tabIndex,
  }));
  assert.deepEqual(head, {
    lang: 'en', charset: 'UTF-8', title: 'Orvane System',
    viewport: 'width=device-width, initial-scale=1.0', tabIndex: 0,
  });
  await page.context().close();
});

test('bands and type scale with the window height', async (t) => {
  for (const height of [600, 1000]) {
    await t.test(`${height} px high`, async () => {
      const page = await env.newPage({ width: 1000, height });
      await goToScreen(page, 2);
      const sizes = await page.evaluate(() => {
        const screen = document.getElementById('screen-calibration');
        const style = (sel) => getComputedStyle(screen.querySelector(sel));
        return {
          bar: screen.querySelector('.bottom-theme-bar').getBoundingClientRect().height,
          title: style('.title').fontSize,
          text: style('.instruction-text-area').fontSize,
          hint: style('.nav-hint').fontSize,
          areaMax: style('.instructions-wrapper').maxHeight,
        };
      });
      const vh = height / 100;
      assert.ok(Math.abs(sizes.bar - 8 * vh) < 0.01, `bar ${sizes.bar}`);
      assert.ok(Math.abs(px(sizes.title) - 1.875 * vh) < 0.01, `title ${sizes.title}`);
      assert.ok(Math.abs(px(sizes.text) - 1.2 * vh) < 0.01, `text ${sizes.text}`);
      assert.ok(Math.abs(px(sizes.hint) - 1.5 * vh) < 0.01, `hint ${sizes.hint}`);
      assert.ok(Math.abs(px(sizes.areaMax) - 45 * vh) < 0.01, `instruction area ${sizes.areaMax}`);
      if (height === 600) {
        assert.deepEqual([sizes.bar, sizes.title, sizes.text, sizes.hint, sizes.areaMax],
          [48, '11.25px', '7.2px', '9px', '270px']);
      }
      await page.context().close();
    });
  }
});

test('each screen shows its own navigation hints, pulsing', async () => {
  const page = await env.newPage();
  const seen = [];
  for (let index = 0; index < 9; index += 1) {
    if (index > 0) {
      if (index === 2) await page.locator('#accel-confirm').check();
      await page.keyboard.press('2');
    }
    seen.push(await page.evaluate((id) => {
      const bar = document.getElementById(id).querySelector('.bottom-theme-bar');
      const barBox = bar.getBoundingClientRect();
      return [...bar.querySelectorAll('.nav-hint')].map((hint) => {
        const r = hint.getBoundingClientRect();
        const s = getComputedStyle(hint);
        return {
          text: hint.textContent,
          side: r.left - barBox.left < barBox.right - r.right ? 'left' : 'right',
          pulse: `${s.animationName} ${s.animationDuration} ${s.animationIterationCount}`,
          centred: Math.abs((r.top + r.bottom) / 2 - (barBox.top + barBox.bottom) / 2) < 1,
          atBottom: Math.abs(barBox.bottom - innerHeight) < 0.5,
        };
      });
    }, SCREEN_IDS[index]));
  }
  const both = [['1 to go back', 'left'], ['2 to continue', 'right']];
  const expected = [[both[1]], ...Array(7).fill(both), [both[0]]];
  assert.deepEqual(seen.map((hints) => hints.map((h) => [h.text, h.side])), expected);
  for (const h of seen.flat()) {
    assert.equal(h.pulse, 'pulse 2s infinite');
    assert.ok(h.centred && h.atBottom);
  }
  await page.context().close();
});

test('no text can be selected', async () => {
  const page = await env.newPage();
  assert.deepEqual(await page.evaluate(() => [getComputedStyle(document.documentElement).userSelect, getComputedStyle(document.body).userSelect]), ['none', 'none']);
  const selection = () => page.evaluate(() => getSelection().toString());
  const dragAcross = async (locator) => {
    const box = await locator.boundingBox();
    await page.mouse.move(box.x + 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
  };
  await page.locator('#screen-welcome .instruction-text-area p >> nth=0').dblclick();
  assert.equal(await selection(), '');
  await dragAcross(page.locator('#screen-welcome .instruction-text-area'));
  assert.equal(await selection(), '');
  await goToScreen(page, 1);
  await dragAcross(page.locator('#screen-acceleration code'));
  await page.locator('#screen-acceleration code').dblclick();
  assert.equal(await selection(), '');
  await page.locator('#accel-confirm').check();
  await page.keyboard.press('2');
  // A calibration result.
  await dragLogo(page, 400);
  await page.locator('#result-box .percentage-highlight').dblclick();
  await dragAcross(page.locator('#result-box'));
  assert.equal(await selection(), '');
  await page.context().close();
});

test('long texts scroll inside their band and the page never scrolls', async (t) => {
  // Type scales with the height, so a narrow window makes the lines wrap:
  // screen 6's instructions and screen 8's notes outgrow their room.
  const page = await env.newPage({ width: 700, height: 1000 });
  const cases = [
    ['instruction area of screen 6', 6, '#screen-auto-exist .instructions-wrapper'],
    ['content column of screen 8', 8, '#screen-conclusion .content-column'],
  ];
  for (const [name, index, selector] of cases) {
    await t.test(name, async () => {
      await page.reload();
      await goToScreen(page, index);
      const box = await page.evaluate((sel) => {
        const band = document.querySelector(sel);
        band.scrollTop = 0;
        const bandBox = band.getBoundingClientRect();
        const title = band.querySelector('.title').getBoundingClientRect();
        const bar = band.closest('.menu-screen').querySelector('.bottom-theme-bar').getBoundingClientRect();
        return {
          overflowing: band.scrollHeight > band.clientHeight,
          titleReachable: title.top >= bandBox.top - 0.5,
          barAtBottom: Math.abs(bar.bottom - innerHeight) < 0.5 && Math.abs(bar.height - 0.08 * innerHeight) < 0.01,
          pageScrolls: document.scrollingElement.scrollHeight > innerHeight,
        };
      }, selector);
      assert.deepEqual(box, { overflowing: true, titleReachable: true, barAtBottom: true, pageScrolls: false });
      await page.mouse.move(350, 100);
      await page.mouse.wheel(0, 2000);
      assert.equal(await page.evaluate(() => scrollY), 0);
    });
  }
  await page.context().close();
});

test('the game section', async (t) => {
  const page = await env.newPage({ width: 1280, height: 800 });
  await t.test('holds the tension indicator, the area with its canvas and the dial, in this order', async () => {
    // Shown (a game in its start-up sequence leaves the dial alone).
    await page.keyboard.press('2');
    await page.keyboard.press('0');
    const layout = await page.evaluate(() => {
      const wrapper = document.querySelector('#screen-game .game-wrapper');
      const area = document.getElementById('game-execution-area');
      const needle = document.getElementById('speed-needle');
      return {
        children: [...wrapper.children].map((el) => `${el.id}.${el.className}`),
        indicator: [document.getElementById('release-tension-indicator').textContent,
          getComputedStyle(document.getElementById('release-tension-indicator')).visibility],
        canvas: [area.firstElementChild.id, area.firstElementChild.className],
        areaSize: [getComputedStyle(area).width, getComputedStyle(area).height],
        cursor: getComputedStyle(area).cursor,
        canvasCursor: getComputedStyle(area.firstElementChild).cursor,
        dialOpacity: getComputedStyle(document.getElementById('speed-dial-wrapper')).opacity,
        labels: [...document.querySelectorAll('#speed-dial-wrapper .speed-label')].map((el) => `${el.className}: ${el.innerHTML}`),
        shapes: [...document.querySelector('#speed-dial-wrapper svg').children].map((el) => el.id || el.getAttribute('class')),
        needle: getComputedStyle(needle).transform,
        tint: getComputedStyle(document.getElementById('dial-bg')).fill,
      };
    });
    assert.deepEqual(layout.children, [
      'release-tension-indicator.release-tension-indicator',
      'game-execution-area.game-execution-area',
      'speed-dial-wrapper.speed-dial-wrapper',
    ]);
    assert.deepEqual(layout.indicator, ['Re-Grip and Release Tensions of Hand and Shoulder', 'hidden']);
    assert.deepEqual(layout.canvas, ['gameCanvas', 'game-canvas']);
    // 32.41vh by 38.9vh (the running game pins it to whole pixels).
    const [width, height] = layout.areaSize.map(px);
    assert.ok(Math.abs(width - 0.3241 * 800) < 1 && Math.abs(height - 0.389 * 800) < 1, layout.areaSize.join(' '));
    for (const cursor of [layout.cursor, layout.canvasCursor]) {
      assert.match(cursor, /^url\("data:image\/svg\+xml,.+"\) 1 1, crosshair$/);
    }
    assert.equal(layout.dialOpacity, '0');
    assert.deepEqual(layout.labels, [
      'speed-label left: TOO SLOW',
      'speed-label center: CORRECT SPEED<br>APPROX. RANGE',
      'speed-label right: TOO FAST',
    ]);
    assert.deepEqual(layout.shapes, ['dial-bg', 'correct-range', 'dial-track', 'speed-needle', 'dial-hub']);
    // rotate(-85deg)
    const angle = -85 * Math.PI / 180;
    const [a, b] = layout.needle.match(/matrix\(([^)]+)\)/)[1].split(',').map(Number);
    assert.ok(Math.abs(a - Math.cos(angle)) < 1e-4 && Math.abs(b - Math.sin(angle)) < 1e-4, layout.needle);
    assert.equal(layout.tint, 'rgba(0, 0, 0, 0)');
  });

  await t.test('personal mode hides the instructions and lifts the game to the top', async (tt) => {
    if (await page.evaluate(() => typeof MaglevGame !== 'function')) {
      tt.skip('the game script is not packed into this build');
      return;
    }
    const form = () => page.evaluate(() => {
      const screen = document.getElementById('screen-game');
      const wrapper = screen.querySelector('.game-wrapper');
      return {
        personal: screen.classList.contains('personal-mode'),
        instructions: getComputedStyle(screen.querySelector('.instructions-wrapper')).display,
        justify: getComputedStyle(wrapper).justifyContent,
        paddingTop: getComputedStyle(wrapper).paddingTop,
      };
    });
    await page.reload();
    await page.keyboard.press('2');
    await page.keyboard.press('9');
    assert.deepEqual(await form(), { personal: true, instructions: 'none', justify: 'flex-start', paddingTop: '40px' });
    await page.keyboard.press('1');
    await page.keyboard.press('2');
    assert.deepEqual(await form(), { personal: false, instructions: 'flex', justify: 'center', paddingTop: '0px' });
  });
  await page.context().close();
});
