// Renders the four instruction-screen pictures from the HTML/SVG sources in
// this folder with the system's headless chromium and writes them to media/
// as 8-bit RGBA PNGs at their exact pixel sizes.
//
//   node tools/pictures/render.mjs            all four pictures
//   node tools/pictures/render.mjs fulcrum    only the named ones
//
// Needs `chromium` on PATH (or CHROMIUM=/path), ImageMagick's `convert`, and
// playwright-core from the repository's package.json (`npm ci`).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchBrowser } from '../../harness/browser.mjs';
import { repoRoot } from '../../harness/paths.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// name -> source file and the picture's size in pixels.
export const PICTURES = {
  'mac-settings': { source: 'mac-settings.html', width: 725, height: 592 },
  'windows-settings': { source: 'windows-settings.html', width: 725, height: 592 },
  'intel-mac-settings': { source: 'intel-mac-settings.html', width: 725, height: 594 },
  fulcrum: { source: 'fulcrum.svg', width: 1150, height: 593 },
};

// Renders the named pictures (all when `names` is empty) into `outDir`,
// each as <name>.png. Resolves to the paths written.
export async function renderPictures(names = [], outDir = path.join(repoRoot, 'media')) {
  for (const name of names) {
    if (!Object.hasOwn(PICTURES, name)) {
      throw new Error(`unknown picture "${name}" (known: ${Object.keys(PICTURES).join(', ')})`);
    }
  }
  const chosen = names.length ? names : Object.keys(PICTURES);
  const work = mkdtempSync(path.join(tmpdir(), 'pictures-'));
  const written = [];
  const browser = await launchBrowser({ args: ['--hide-scrollbars', '--font-render-hinting=none'] });
  try {
    for (const name of chosen) {
      const { source, width, height } = PICTURES[name];
      const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
      const page = await context.newPage();
      await page.goto(pathToFileURL(path.join(here, source)).href, { timeout: 15000 });
      await page.evaluate(() => document.fonts.ready);
      const raw = path.join(work, `${name}.png`);
      await page.screenshot({ path: raw, clip: { x: 0, y: 0, width, height }, timeout: 15000 });
      await context.close();
      const out = path.join(outDir, `${name}.png`);
      // PNG32 forces colour type 6 at 8 bits per channel; no time stamps or
      // text chunks, so an unchanged source gives unchanged bytes.
      execFileSync('convert', [raw, '-strip', '-define', 'png:exclude-chunks=date,time',
        '-define', 'png:compression-level=9', `PNG32:${out}`], { timeout: 30000 });
      written.push(out);
    }
  } finally {
    await browser.close();
    rmSync(work, { recursive: true, force: true });
  }
  return written;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const outDir = process.env.PICTURES_OUT || path.join(repoRoot, 'media');
  for (const out of await renderPictures(process.argv.slice(2), outDir)) console.log(out);
}
