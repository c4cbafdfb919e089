// The fixed content of the nine screens: titles, the phrases that must stand
// as written, emphasis, the terminal command, and the pictures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openEnvironment } from '../../harness/page.mjs';
import { COMMAND, dragLogo } from './support.mjs';


let env;
let page;
before(async () => {
  env = await openEnvironment();
  page = await env.newPage({ width: 1920, height: 1080 });
});
after(async () => { await env?.close(); });

const flat = (text) => text.replace(/\s+/g, ' ').trim();
const screenText = (id) => page.locator(`#${id}`).evaluate((el) => el.textContent).then(flat);

test('titles', async () => {
  const titles = await page.$$eval('.menu-screen', (screens) =>
    screens.map((s) => [s.id, [...s.querySelectorAll('.title')].map((t) => t.textContent)]));
  assert.deepEqual(titles, [
    ['screen-welcome', ['Welcome']],
    ['screen-acceleration', []],
    ['screen-calibration', ['Sensitivity Calibration']],
    ['screen-grip', []],
    ['screen-fulcrum', []],
    ['screen-exist', ['Exist']],
    ['screen-auto-exist', ['Auto-Exist']],
    ['screen-game', []],
    ['screen-conclusion', ['Training Complete. Things to Know:']],
  ]);
});

test('the welcome screen holds its title and two paragraphs only', async () => {
  const welcome = await page.locator('#screen-welcome').evaluate((screen) => ({
    column: [...screen.querySelector('.content-column').children].map((el) => el.className),
    paragraphs: screen.querySelectorAll('.instruction-text-area > p').length,
    text: screen.querySelector('.instruction-text-area').textContent,
  }));
  assert.deepEqual(welcome.column, ['title', 'instruction-text-area']);
  assert.equal(welcome.paragraphs, 2);
  for (const phrase of ['30 minutes', 'full hour', 'Alt + F4', 'Cmd + Q']) assert.ok(welcome.text.includes(phrase), phrase);
});

test('phrases stand on their screens exactly as written', async (t) => {
  const phrases = {
    'screen-acceleration': [
      'Shortcuts:', '"auto-exist" intend', 'guided blue squares game', 'pure personal sandbox mode',
      'highly counter-productive', 'For Intel Mac Users:', 'Important:', COMMAND,
      'I confirm I have turned off pointer acceleration',
    ],
    'screen-calibration': [
      'Required for first-time setup only:', '1. Click and hold the logo below.',
      '2. Look away from the monitor and down at your hand.',
      '3. Move your actual mouse exactly half an inch (1.3 cm) across your mousepad.',
      '4. Release the click.',
      "Note: Do not measure the cursor's movement on the screen. Only the physical distance your hand travels matters.",
      'DRAG ME', 'Waiting for input...', 'Reset Position',
    ],
    'screen-grip': ['high area and low force', 'A4'],
    'screen-exist': ['Step 1:', 'Step 2:', '"exist" intend', '5 times', 'five times'],
    'screen-auto-exist': ['Note:', 'Step 1:', 'Step 2:', 'Step 3:', 'Auto-Exist intend', 'Once again make sure'],
    'screen-game': [
      '22 minutes', '15 to 18 minutes', 'press 1 to go back to the auto-exist exercise', '19 minutes',
      'correct speed/click rate',
      'Read and follow the instructions immediately when they appear during the game, the game can wait',
      '15 minutes', 'Re-Grip and Release Tensions of Hand and Shoulder',
    ],
    'screen-conclusion': [
      '"Ego"', '10 to 15', '5 to 10 minutes', 'polled upon', 'Follow-eyes intend',
      'Norepinephrine, Dopamine, Endorphins, Anandamide and Serotonin', 'sensory overclocking',
      'click the squares at their top-right corner', 'select this text when i release control key',
      'delete these files', 'close all browser windows', 'do nothing and expect it to happen', 'motor-chunking',
      'change to new targets', 'tech-support', 'closed loop control system', '30 minutes',
      'press 1 two times to go to the auto-exist exercise', '-> ()', '2 to 4 steps',
    ],
  };
  for (const [id, list] of Object.entries(phrases)) {
    await t.test(id, async () => {
      const text = await screenText(id);
      for (const phrase of list) assert.ok(text.includes(phrase), `"${phrase}" missing`);
    });
  }
});

test('emphasis as marked', async () => {
  // [screen, text of the emphasised element (or its start), bold, italic]
  const cases = [
    ['screen-acceleration', 'Shortcuts:', true, false],
    ['screen-acceleration', '0', true, false],
    ['screen-acceleration', '9', true, false],
    ['screen-acceleration', 'For Intel Mac Users:', true, false],
    ['screen-acceleration', 'Important:', true, false],
    ['screen-calibration', 'Required for first-time setup only:', true, false],
    ['screen-calibration', 'Look away from the monitor and down at your hand.', true, false],
    ['screen-calibration', 'half an inch (1.3 cm)', true, false],
    ['screen-calibration', 'Note: Do not measure', false, true],
    ['screen-exist', 'Step 1:', true, false],
    ['screen-exist', 'Step 2:', true, false],
    ['screen-exist', 'Trigger the "exist" intend', true, false],
    ['screen-auto-exist', 'Step 3:', true, false],
    ['screen-auto-exist', 'exist', true, false],
    ['screen-auto-exist', 'moving', true, false],
    ['screen-auto-exist', 'Another way to learn it', true, true],
    ['screen-auto-exist', 'A third way', false, true],
    ['screen-auto-exist', 'Once again make sure', true, false],
    ['screen-game', 'Read and follow the instructions immediately when they appear during the game, the game can wait', true, false],
    ['screen-game', 'Auto-exist is a continuous intend', true, false],
    ['screen-conclusion', '"do nothing and expect it to happen"', true, false],
    ['screen-conclusion', '"change to new targets"', true, false],
    ['screen-conclusion', '"tech-support"', true, false],
    ['screen-conclusion', '"closed loop control system"', true, false],
    ['screen-conclusion', 'The "Follow-eyes intend"', true, false],
  ];
  const found = await page.evaluate((list) => list.map(([id, start]) => {
    const els = [...document.getElementById(id).querySelectorAll('.instruction-text-area *')];
    const matches = (e) => e.textContent.replace(/\s+/g, ' ').trim().startsWith(start)
      && !['DIV', 'P'].includes(e.tagName);
    // The innermost such element, so that nested emphasis shows in full.
    const el = els.find((e) => matches(e) && ![...e.children].some(matches));
    if (!el) return null;
    const s = getComputedStyle(el);
    return [Number(s.fontWeight) >= 700, s.fontStyle === 'italic'];
  }), cases);
  cases.forEach(([id, start, bold, italic], i) => {
    assert.deepEqual(found[i], [bold, italic], `${id}: "${start}"`);
  });
});

test('the terminal command is the same on screen 1 and in the calibration advice', async () => {
  // The third place, the caption of intel-mac-settings.png, is drawn into the
  // picture itself and is checked where the picture is made.
  const onScreen1 = await page.locator('#screen-acceleration code').textContent();
  await page.keyboard.press('2');
  await page.locator('#accel-confirm').check();
  await page.keyboard.press('2');
  await dragLogo(page, 400);
  const inAdvice = await page.locator('#result-box code').textContent();
  assert.equal(onScreen1, COMMAND);
  assert.equal(inAdvice, onScreen1);
});

test('the demo buttons sit below the texts of screens 5 to 8', async () => {
  const rows = await page.$$eval('.demo-btn-container', (els) => els.map((row) => [
    row.closest('.menu-screen').id,
    row.parentElement.className,
    row.previousElementSibling.className,
    row === row.parentElement.lastElementChild,
  ]));
  assert.deepEqual(rows, [
    ['screen-exist', 'instructions-wrapper', 'instruction-text-area', true],
    ['screen-auto-exist', 'instructions-wrapper', 'instruction-text-area', true],
    ['screen-game', 'instructions-wrapper', 'instruction-text-area', true],
    ['screen-conclusion', 'content-column', 'instruction-text-area', true],
  ]);
});

test('each picture loads at its size with its alternative text', async (t) => {
  const pictures = [
    ['screen-acceleration', 0, 'mac-settings.png', 725, 592, 'Mac Pointer Acceleration'],
    ['screen-acceleration', 1, 'windows-settings.png', 725, 592, 'Windows Pointer Acceleration'],
    ['screen-acceleration', 2, 'intel-mac-settings.png', 725, 594, 'Intel Mac Pointer Acceleration'],
    ['screen-grip', 0, 'fulcrum.png', 1150, 593, 'Fulcrum Grip Illustration'],
    ['screen-fulcrum', 0, 'fulcrum.png', 1150, 593, 'Fulcrum Grip Illustration'],
  ];
  for (const [id, nth, file, width, height, alt] of pictures) {
    await t.test(`${id}: ${file}`, async () => {
      const img = page.locator(`#${id} img`).nth(nth);
      const info = await img.evaluate(async (el) => {
        try { await el.decode(); } catch { /* reported through the natural size */ }
        return { src: el.getAttribute('src'), alt: el.alt, size: [el.naturalWidth, el.naturalHeight] };
      });
      assert.deepEqual(info, { src: file, alt, size: [width, height] });
    });
  }
});
