// Shared set-up for the browser tests: the real packed document served by
// asset-server, driven through playwright-core in the system's chromium.
import { launchBrowser, startAssetServer } from '../../harness/browser.mjs';
import { seededRandomSource } from '../../harness/random.mjs';

// One server and one browser for a test file: `const env = await openEnvironment()`,
// then `env.newPage({ width, height })`, and `await env.close()` in after().
export async function openEnvironment() {
  const server = await startAssetServer();
  // --expose-gc: tests can collect garbage to see what a page still holds.
  const browser = await launchBrowser({ args: ['--js-flags=--expose-gc', '--autoplay-policy=no-user-gesture-required'] });
  return {
    url: server.url,
    browser,
    async newPage({ width = 1280, height = 800, deviceScaleFactor = 1, clock = false } = {}) {
      const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor });
      const page = await context.newPage();
      if (clock) await page.clock.install({ time: 0 });
      await page.goto(server.url);
      return page;
    },
    async close() {
      await browser.close();
      await server.stop();
    },
  };
}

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

// From the welcome screen straight into the game: "0" guided, "9" personal.
export async function enterGame(page, modeKey = '0') {
  await page.keyboard.press('2');
  await page.keyboard.press(modeKey);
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

// From the welcome screen to screen `index` with key "2", ticking the
// confirmation on screen 1 on the way.
export async function goToScreen(page, index) {
  for (let step = 0; step < index; step += 1) {
    if (step === 1) await page.locator('#accel-confirm').check();
    await page.keyboard.press('2');
  }
}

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
