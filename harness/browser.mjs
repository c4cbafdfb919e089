// Debian's chromium, driven by playwright-core, and asset-server serving the
// packed bytes to it.
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { programs } from './paths.mjs';

// The browser from CHROMIUM, else the first chromium on PATH: never one that
// a tool downloads.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* try the next name */ }
  }
  throw new Error('chromium not found on PATH (set CHROMIUM to its full path)');
}

// This machine's network is closed: without these, chromium keeps trying to
// reach its update, sync and QUIC services, and every refusal is noise.
// playwright adds --no-sandbox itself.
export const CHROMIUM_ARGS = ['--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Headless chromium with the shared flags and `args` for this use.
export function launchBrowser({ args = [] } = {}) {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    timeout: 30000,
    args: [...CHROMIUM_ARGS, ...args],
  });
}

// Starts asset-server on a free port and resolves to { url, stop }.
export function startAssetServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(programs.assetServer(), ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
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
