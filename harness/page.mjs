// The packed document in the system's chromium, served by asset-server: what
// the browser tests, the game's render benchmark and the video recorder
// share, and the page's own walks between its screens.
import { launchBrowser, startAssetServer } from './browser.mjs';

// One server and one browser for a file: `const env = await openEnvironment()`,
// then `env.newPage({ width, height })`, and `await env.close()` at the end.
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

// From the welcome screen straight into the game: "0" guided, "9" personal.
export async function enterGame(page, modeKey = '0') {
  await page.keyboard.press('2');
  await page.keyboard.press(modeKey);
}

// From the welcome screen to screen `index` with key "2", ticking the
// confirmation on screen 1 on the way.
export async function goToScreen(page, index) {
  for (let step = 0; step < index; step += 1) {
    if (step === 1) await page.locator('#accel-confirm').check();
    await page.keyboard.press('2');
  }
}
