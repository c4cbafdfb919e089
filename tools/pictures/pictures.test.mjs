// Checks of the committed instruction-screen pictures and of their sources.
//   node --test tools/pictures/
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchBrowser } from '../../harness/browser.mjs';
import { mediaDir } from '../../harness/paths.mjs';
import { PICTURES, renderPictures } from './render.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const media = mediaDir;

// The sizes the instruction screens are laid out for.
const EXPECTED = [
  { name: 'mac-settings', width: 725, height: 592 },
  { name: 'windows-settings', width: 725, height: 592 },
  { name: 'intel-mac-settings', width: 725, height: 594 },
  { name: 'fulcrum', width: 1150, height: 593 },
];
const MAX_BYTES = 400 * 1024;
const COMMAND = 'defaults write .GlobalPreferences com.apple.scaling -1';

function readHeader(file) {
  const bytes = readFileSync(file);
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.ok(bytes.subarray(0, 8).equals(signature), `${file}: not a PNG`);
  assert.equal(bytes.toString('latin1', 12, 16), 'IHDR', `${file}: first chunk is not IHDR`);
  return {
    width: bytes.readUInt32BE(16),
    height: bytes.readUInt32BE(20),
    bitDepth: bytes[24],
    colourType: bytes[25],
    interlace: bytes[28],
  };
}

describe('committed pictures', () => {
  test('the render table agrees with the laid-out sizes', () => {
    assert.deepEqual(
      Object.entries(PICTURES).map(([name, { width, height }]) => ({ name, width, height })),
      EXPECTED);
  });

  for (const { name, width, height } of EXPECTED) {
    test(`${name}.png is an opaque 8-bit RGBA PNG of ${width}x${height}`, () => {
      const file = path.join(media, `${name}.png`);
      assert.deepEqual(readHeader(file), { width, height, bitDepth: 8, colourType: 6, interlace: 0 });
      assert.ok(statSync(file).size <= MAX_BYTES, `${name}.png is ${statSync(file).size} bytes`);
      // Decodes in full, and no pixel lets the page background through.
      const [w, h, opaque] = execFileSync('identify', ['-format', '%w %h %[opaque]', file],
        { encoding: 'utf8', timeout: 30000 }).split(' ');
      assert.deepEqual([Number(w), Number(h), opaque.trim().toLowerCase()], [width, height, 'true']);
    });
  }
});

describe('sources', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => { await browser?.close(); });

  async function open(name) {
    const { source, width, height } = PICTURES[name];
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(here, source)).href, { timeout: 15000 });
    await page.evaluate(() => document.fonts.ready);
    return { page, context, width, height };
  }

  for (const { name } of EXPECTED) {
    test(`${name}: every text lies wholly inside the picture`, async () => {
      const { page, context, width, height } = await open(name);
      try {
        const boxes = await page.evaluate(() => {
          const found = [];
          const walker = document.createTreeWalker(document.documentElement, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            if (!node.textContent.trim() || node.parentElement.closest('title, style')) continue;
            const range = document.createRange();
            range.selectNodeContents(node);
            const r = range.getBoundingClientRect();
            found.push({ text: node.textContent.trim(), left: r.left, top: r.top, right: r.right, bottom: r.bottom });
          }
          return found;
        });
        assert.ok(boxes.length > 0, 'no text found');
        for (const b of boxes) {
          assert.ok(b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height,
            `"${b.text}" reaches outside: ${JSON.stringify(b)}`);
        }
      } finally {
        await context.close();
      }
    });
  }

  test('the Intel caption gives the terminal command exactly, on one line', async () => {
    const { page, context } = await open('intel-mac-settings');
    try {
      const code = await page.evaluate(() => {
        const el = document.querySelector('.caption code');
        const range = document.createRange();
        range.selectNodeContents(el);
        return { text: el.textContent, lines: new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size };
      });
      assert.deepEqual(code, { text: COMMAND, lines: 1 });
    } finally {
      await context.close();
    }
  });
});

// The committed files must be what the sources render to, so an edited
// source cannot ship with a stale picture.
test('rendering the sources reproduces the committed pictures', async () => {
  const out = mkdtempSync(path.join(tmpdir(), 'pictures-test-'));
  try {
    await renderPictures([], out);
    for (const { name, width, height } of EXPECTED) {
      const fresh = path.join(out, `${name}.png`);
      assert.deepEqual(readHeader(fresh), { width, height, bitDepth: 8, colourType: 6, interlace: 0 });
      // compare prints the count of differing pixels on stderr; it exits
      // with 0 for equal images, 1 for differing ones and 2 on errors.
      const run = spawnSync('compare', ['-metric', 'AE', '-fuzz', '8%', fresh, path.join(media, `${name}.png`), 'null:'],
        { encoding: 'utf8', timeout: 30000 });
      assert.ok(run.status === 0 || run.status === 1, `compare failed: ${run.stderr}`);
      const differing = run.stderr;
      const count = Number.parseFloat(String(differing).trim());
      assert.ok(count <= width * height * 0.0005, `${name}.png differs from its source in ${count} pixels; re-run render.mjs`);
    }
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});
