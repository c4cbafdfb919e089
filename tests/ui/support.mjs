// Shared set-up for the browser tests: the real packed document served by
// asset-server, driven through playwright-core in the system's chromium.
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export function assetServerPath() {
  const buildDir = process.env.ORVANE_BUILD_DIR || path.join(repoRoot, 'build');
  return path.join(buildDir, 'host', 'asset-server');
}

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* try the next name */ }
  }
  throw new Error('chromium not found on PATH (set CHROMIUM to its full path)');
}

// Starts asset-server on a free port and resolves to { url, stop }.
export function startAssetServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(assetServerPath(), ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('asset-server did not start')); }, 10000);
    child.once('error', (err) => { clearTimeout(timer); reject(err); });
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve({
        url: line.trim(),
        stop: () => new Promise((done) => {
          if (child.exitCode !== null) return done(child.exitCode);
          child.once('exit', (code) => done(code));
          child.kill('SIGTERM');
        }),
      });
    });
  });
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    // --expose-gc: tests can collect garbage to see what a page still holds.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--js-flags=--expose-gc',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}

// One server and one browser for a test file: `const env = await openEnvironment()`,
// then `env.newPage({ width, height })`, and `await env.close()` in after().
export async function openEnvironment() {
  const server = await startAssetServer();
  const browser = await launchBrowser();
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

// Replaces the game's random source by a seeded generator (mulberry32).
export async function seedGameRandom(page, seed = 1) {
  await page.evaluate((s) => {
    let a = s >>> 0;
    MaglevGame.random = () => {
      a = (a + 0x6d2b79f5) >>> 0;
      let t = a;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }, seed);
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
