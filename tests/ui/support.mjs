// The browser tests' own helpers, on pages of harness/page.mjs's environment
// (the real packed document served by asset-server, in the system's
// chromium).
import { seededRandomSource } from '../../harness/random.mjs';

// ---- game screen helpers ----

// Stops the page's fake clock (installed by newPage({ clock: true })) so that
// time moves only through page.clock.runFor / fastForward.
export async function pauseClock(page) {
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 1000);
}

// Replaces the game's random source by a seeded generator.
export async function seedGameRandom(page, seed = 1) {
  await page.evaluate(`MaglevGame.random = ${seededRandomSource(seed)};`);
}

// A mouse press at (x, y) in layout pixels of the game canvas.
export async function pressCanvas(page, x, y, button = 'left') {
  const box = await page.evaluate(() => {
    const r = document.getElementById('gameCanvas').getBoundingClientRect();
    return { left: r.left, top: r.top };
  });
  await page.mouse.click(box.left + x, box.top + y, { button });
}

// Hits the remaining targets of the running start-up sequence, each as soon
// as it is blue, until main play begins.
export async function playStartup(page) {
  for (;;) {
    const t = await page.evaluate(() => {
      const g = maglevGame;
      if (!g.isStartupSequence || g.targets.length === 0) return null;
      const last = g.targets[g.targets.length - 1];
      return { x: last.x, y: last.y, blueAt: last.isBlack ? last.turnBlueTime : 0, now: performance.now(), size: g.targetSize };
    });
    if (!t) return;
    if (t.blueAt) {
      if (t.blueAt - t.now > 20) await page.clock.fastForward(Math.floor(t.blueAt - t.now) - 20);
      await page.clock.runFor(40);
    }
    await pressCanvas(page, t.x + t.size / 2, t.y + t.size / 2);
  }
}

// The nine screen containers, in the order of their screen index.
export const SCREEN_IDS = [
  'screen-welcome', 'screen-acceleration', 'screen-calibration', 'screen-grip', 'screen-fulcrum',
  'screen-exist', 'screen-auto-exist', 'screen-game', 'screen-conclusion',
];

// The terminal command that the texts give for Intel Macs.
export const COMMAND = 'defaults write .GlobalPreferences com.apple.scaling -1';

// On the calibration screen: presses on the square's centre, moves `dx`
// pixels to the right in a few steps and releases.
export async function dragLogo(page, dx, { button = 'left' } = {}) {
  const box = await page.locator('#logo').boundingBox();
  const x = Math.round(box.x + box.width / 2);
  const y = Math.round(box.y + box.height / 2);
  await page.mouse.move(x, y);
  await page.mouse.down({ button });
  await page.mouse.move(x + dx, y, { steps: 4 });
  await page.mouse.up({ button });
}
