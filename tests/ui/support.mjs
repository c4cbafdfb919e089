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
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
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
