// Records the four demo videos from the program's own packed document,
// served by asset-server and shown in headless chromium at 1920 by 1080, and
// writes them to media/ as H.264 MP4 files.
//
//   node tools/videos/record.mjs               all four videos
//   node tools/videos/record.mjs game-play     only the named ones
//
// Needs a build (asset-server; ORVANE_BUILD_DIR names the build folder,
// build/ by default), `chromium` on PATH (or CHROMIUM=/path), Debian's ffmpeg
// with libx264, and playwright-core (`npm ci`). VIDEOS_OUT writes elsewhere
// than media/; VIDEOS_TRACE=FOLDER also writes each take's pointer path there
// (per frame: position, the element under the pointer, buttons pressed).
// Each video takes a few minutes; a line per second of video reports the
// frames done.
import { writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, startAssetServer } from '../../harness/browser.mjs';
import { mediaDir } from '../../harness/paths.mjs';
import { SCENES } from './scenes.mjs';
import { FPS } from './motion.mjs';
import { openRecordedPage, Take } from './take.mjs';


async function recordOne(browser, serverUrl, name, outDir) {
  const scene = SCENES[name];
  const { page, startFrame } = await openRecordedPage(browser, scene.url ? scene.url() : serverUrl, scene.seed ?? 1);
  try {
    await scene.setUp(page);
    const out = path.join(outDir, scene.file);
    const take = new Take(page, {
      startFrame, seconds: scene.seconds, out, seed: scene.seed ?? 1, ring: scene.ring ?? false,
      progress: (done, total) => {
        if (done % FPS === 0 || done === total) console.log(`${scene.file}: ${done}/${total} frames`);
      },
    });
    await scene.run(take);
    await take.finish();
    if (process.env.VIDEOS_TRACE) {
      writeFileSync(path.join(process.env.VIDEOS_TRACE, `${name}.trace.json`),
        JSON.stringify(take.trace.map((entry, frame) => [frame, ...entry])).replace(/\],\[/g, '],\n['));
    }
    return out;
  } finally {
    await page.context().close();
  }
}

export async function recordVideos(names = [], outDir = mediaDir) {
  for (const name of names) {
    if (!Object.hasOwn(SCENES, name)) throw new Error(`unknown video "${name}" (known: ${Object.keys(SCENES).join(', ')})`);
  }
  const chosen = names.length ? names : Object.keys(SCENES);
  const server = await startAssetServer();
  // Without partial raster a changed tile is painted whole, so its pixels do
  // not depend on which real frames the compositor happened to draw between
  // two screenshots; that makes a take the same, byte for byte, run after run.
  const browser = await launchBrowser({
    args: ['--hide-scrollbars', '--autoplay-policy=no-user-gesture-required', '--disable-partial-raster'],
  });
  try {
    // Takes do not share a clock, so they may run side by side.
    const parallel = Math.max(1, Math.min(chosen.length, Math.floor(availableParallelism() / 3)));
    const queue = [...chosen];
    const written = [];
    await Promise.all(Array.from({ length: parallel }, async () => {
      while (queue.length) written.push(await recordOne(browser, server.url, queue.shift(), outDir));
    }));
    return written;
  } finally {
    await browser.close();
    await server.stop();
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const outDir = process.env.VIDEOS_OUT || mediaDir;
  for (const out of await recordVideos(process.argv.slice(2), outDir)) console.log(out);
}
