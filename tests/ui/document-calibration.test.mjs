// The sensitivity calibration of screen 2, driven by real mouse presses,
// moves and releases.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openEnvironment } from '../../harness/page.mjs';
import { COMMAND, dragLogo } from './support.mjs';

const RED = 'rgb(217, 83, 79)';
const GREEN = 'rgb(76, 175, 80)';

let env;
let page;
before(async () => {
  env = await openEnvironment();
  page = await env.newPage({ width: 1920, height: 1080 });
});
after(async () => { await env?.close(); });

async function freshCalibrationScreen() {
  await page.reload();
  await page.keyboard.press('2');
  await page.locator('#accel-confirm').check();
  await page.keyboard.press('2');
}

async function logoBox() {
  return page.locator('#logo').evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, right: r.right, width: r.width, x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  });
}

const drag = (dx, options) => dragLogo(page, dx, options);

const resultText = () => page.locator('#result-box').evaluate((el) => el.textContent.replace(/\s+/g, ' ').trim());

// The adjustment result's pieces: the percentage line and the game line.
const adjustmentParts = () => page.locator('#result-box').evaluate((box) => {
  const leaves = [...box.querySelectorAll('*')].filter((el) => el.children.length === 0);
  const line = leaves.find((el) => /^(Increase|Decrease) by/.test(el.textContent));
  const pct = box.querySelector('.percentage-highlight');
  return {
    percentage: pct ? pct.textContent : null,
    percentageOwnLine: pct ? getComputedStyle(pct).display === 'block' : false,
    line: line ? line.textContent : null,
    lineColour: line ? getComputedStyle(line).color : null,
    lineBold: line ? Number(getComputedStyle(line).fontWeight) >= 700 : false,
    code: box.querySelector('code')?.textContent ?? null,
  };
});

test('a drag of pixelsMoved gives its advice', async (t) => {
  // [pixelsMoved, expected]: optimal, or the percentage and the game line
  // (a line given as a prefix only is checked for its beginning).
  const cases = [
    [400, { percentage: '200%', line: 'Decrease by 50.0%', colour: RED }],
    [398, { percentage: '201%', line: 'Decrease by 50.3%', colour: RED }],
    [600, { percentage: '133%', line: 'Decrease by 25.0%', colour: RED }],
    [663, { percentage: '121%', linePrefix: 'Decrease by', colour: RED }],
    [664, 'optimal'],
    [800, 'optimal'],
    [1006, 'optimal'],
    [1007, { percentage: '79%', linePrefix: 'Increase by', colour: GREEN }],
    [1200, { percentage: '67%', line: 'Increase by 50.0%', colour: GREEN }],
    [1600, { percentage: '50%', line: 'Increase by 100.0%', colour: GREEN }],
  ];
  for (const [pixels, expected] of cases) {
    await t.test(`${pixels} px`, async () => {
      await freshCalibrationScreen();
      await drag(pixels);
      const text = await resultText();
      assert.ok(text.startsWith(`Pixels Traveled: ${pixels} px`), text);
      assert.equal(await page.locator('#result-box .highlight').textContent(), `${pixels} px`);
      if (expected === 'optimal') {
        const message = page.locator('#result-box', { hasText: 'Your sensitivity is optimal. You are good to go!' });
        assert.equal(await message.count(), 1, text);
        assert.equal(await page.locator('#result-box .percentage-highlight').count(), 0);
        const colour = await page.locator('#result-box .optimal-message').evaluate((el) => getComputedStyle(el).color);
        assert.equal(colour, GREEN);
        return;
      }
      const parts = await adjustmentParts();
      assert.equal(parts.percentage, expected.percentage);
      assert.ok(parts.percentageOwnLine);
      if (expected.line) assert.equal(parts.line, expected.line);
      else assert.ok(parts.line?.startsWith(expected.linePrefix), parts.line);
      assert.match(parts.line, /^(In|De)crease by \d+\.\d%$/);
      assert.equal(parts.lineColour, expected.colour);
      assert.ok(parts.lineBold);
      assert.equal(parts.code, COMMAND);
      for (const phrase of [
        'To reach the optimal tracking speed, please adjust your OS sensitivity slider (Tracking speed in Mac or Mouse pointer speed in Windows) to approximately:',
        'of its current setting.',
        'For games that use OS sensitivity:',
        'To keep your previous aim feel after changing the OS slider, adjust your in-game sensitivity:',
        'For Intel Mac Users:',
        'If you set a new tracking speed in System Settings, you must run the terminal command again to keep acceleration disabled:',
        'After running the command, you must log out or restart your Mac for it to apply and then come back to this page right after logging in to the mac, to test again.',
      ]) assert.ok(text.includes(phrase), phrase);
    });
  }
});

test('drags that do not go right are refused', async (t) => {
  const refusal = 'Drag must be from left to right.';
  await t.test('press and release without moving', async () => {
    await freshCalibrationScreen();
    await drag(0);
    assert.equal(await resultText(), refusal);
  });
  await t.test('a leftward drag, started from the result of an earlier one', async () => {
    await freshCalibrationScreen();
    await drag(800);
    await drag(-150);
    assert.equal(await resultText(), refusal);
  });
});

test('the square follows the pointer only rightwards of the press and inside the window', async () => {
  await freshCalibrationScreen();
  const start = await logoBox();
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 10, start.y);
  assert.equal(await resultText(), 'Measuring...');

  await page.mouse.move(start.x + 100, start.y);
  assert.equal((await logoBox()).left, start.left + 100);
  // At or left of the press point the square stays where it was.
  await page.mouse.move(start.x, start.y);
  assert.equal((await logoBox()).left, start.left + 100);
  await page.mouse.move(start.x - 30, start.y);
  assert.equal((await logoBox()).left, start.left + 100);
  // Far right: held at the window's edge.
  await page.mouse.move(1919, start.y, { steps: 5 });
  const atEdge = await logoBox();
  assert.ok(Math.abs(atEdge.right - 1920) < 0.01, `right edge at ${atEdge.right}`);
  await page.mouse.up();
  // The release is measured in full although the square was held back.
  assert.ok((await resultText()).startsWith(`Pixels Traveled: ${1919 - start.x} px`));
});

test('presses that must not start a measurement', async (t) => {
  await t.test('a press beside the square on screen 2', async () => {
    await freshCalibrationScreen();
    const { y } = await logoBox();
    await page.mouse.move(900, y);
    await page.mouse.down();
    await page.mouse.move(1700, y, { steps: 3 });
    await page.mouse.up();
    assert.equal(await resultText(), 'Waiting for input...');
  });
  await t.test('a press on the square while another screen is shown', async () => {
    await freshCalibrationScreen();
    await page.keyboard.press('2');
    await page.locator('#logo').evaluate((logo) => {
      logo.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, clientX: 40 }));
      document.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: 840 }));
      document.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: 840 }));
    });
    await page.keyboard.press('1');
    assert.equal(await resultText(), 'Waiting for input...');
  });
});

test('a right-button press measures like any other', async () => {
  await freshCalibrationScreen();
  await drag(800, { button: 'right' });
  assert.ok((await resultText()).includes('Your sensitivity is optimal.'));
});

test('a drag released on another screen still writes its result', async () => {
  await freshCalibrationScreen();
  const { x, y } = await logoBox();
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.keyboard.press('2');
  await page.mouse.move(x + 800, y, { steps: 2 });
  await page.mouse.up();
  await page.keyboard.press('1');
  assert.ok((await resultText()).includes('Your sensitivity is optimal.'));
});

test('reset glides the square back and waits for input again', async () => {
  await freshCalibrationScreen();
  await drag(400);
  const logo = page.locator('#logo');
  const glidedBack = logo.evaluate((el) => new Promise((resolve) => {
    el.addEventListener('transitionend', () => resolve(el.getBoundingClientRect().left), { once: true });
  }));
  await page.locator('#reset-btn').click();
  assert.equal(await resultText(), 'Waiting for input...');
  const style = await logo.evaluate((el) => ({
    transition: getComputedStyle(el).transition,
    transform: el.style.transform,
  }));
  assert.equal(style.transition, 'transform 0.4s cubic-bezier(0.2, 0.8, 0.2, 1)');
  assert.match(style.transform, /^translateX\(0(px)?\)$/);
  assert.equal(await glidedBack, 0);

  // The next press drops the easing again, so the square follows at once.
  const { x, y } = await logoBox();
  await page.mouse.move(x, y);
  await page.mouse.down();
  assert.equal(await logo.evaluate((el) => getComputedStyle(el).transitionDuration), '0s');
  await page.mouse.up();
});
