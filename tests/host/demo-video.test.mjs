// A demo video of the shipped program, played in its overlay in a real
// window: WebKitGTK fetches it through the app's scheme and GStreamer
// decodes it. The page cannot report back, so the test reads the picture:
// each screenshot of the overlay is matched against the video's own frames,
// which tells which moment of the video is on screen.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { COLOURS } from '../../harness/colours.mjs';
import { mediaDir, programs } from '../../harness/paths.mjs';
import { openSession, SCREEN } from '../../harness/session.mjs';
import { sleep, waitFor } from '../../harness/wait.mjs';
import { distance, followFrames, grabRegion, normalise, summarise, THUMB, topmostBand, videoFrames }
  from '../../harness/video-frames.mjs';

const run = promisify(execFile);
const media = mediaDir;
const BOTTOM_BAR = COLOURS.primaryTheme.hex;
const REFUSED_RED = COLOURS.refusalFlash.hex;
const BUTTON_BLUE = COLOURS.blueTarget.hex;
const VIDEO = { file: 'exist.mp4', seconds: 22.4 };
const REFERENCE_FPS = 10;
// How long the opening is watched frame by frame.
const OPENING_SECONDS = 3;
// The share of the thumbnail's pixels, those that change most over the
// video, that tells its moments apart.
const MOVING_SHARE = 0.3;

// The video's thumbnails at REFERENCE_FPS, each with its time: whole
// (`pixels`) and only where the picture moves (`moving`, the pixels that
// `moving(bytes)` picks from a screenshot's thumbnail).
async function referenceThumbnails() {
  const crop = `crop=iw*0.98:ih*${THUMB.share}:iw*0.01:ih*0.01`;
  const { stdout } = await run('ffmpeg', ['-v', 'error', '-i', path.join(media, VIDEO.file), '-vf',
    `fps=${REFERENCE_FPS},${crop},scale=${THUMB.width}:${THUMB.height},format=gray`, '-f', 'rawvideo', '-'],
  { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024, timeout: 120000 });
  const size = THUMB.width * THUMB.height;
  const raw = Array.from({ length: Math.floor(stdout.length / size) }, (_, i) =>
    stdout.subarray(i * size, (i + 1) * size));
  // Most of the picture stays as it is for the whole video, and a
  // screenshot's small differences from the decoder's picture there weigh
  // as much as the squares and the caption that move: moments seconds apart
  // then match within a few percent of each other. Compared only where the
  // picture changes most, they stand apart.
  const mean = new Float64Array(size);
  for (const frame of raw) frame.forEach((v, p) => { mean[p] += v / raw.length; });
  const spread = new Float64Array(size);
  for (const frame of raw) frame.forEach((v, p) => { spread[p] += (v - mean[p]) ** 2; });
  const kept = Uint32Array.from([...spread.keys()].sort((a, b) => spread[b] - spread[a])
    .slice(0, Math.round(size * MOVING_SHARE)).sort((a, b) => a - b));
  const moving = (bytes) => normalise(Uint8Array.from(kept, (p) => bytes[p]));
  return {
    moving,
    frames: raw.map((bytes, i) => ({ time: i / REFERENCE_FPS, pixels: normalise(bytes), moving: moving(bytes) })),
  };
}

// GStreamer's log of the web process, as much as tells which element it
// made as the source of a URI: gst_element_make_from_uri names the URI, and
// the next element created on that thread is the source it chose.
const SOURCE_LOG = { GST_DEBUG: 'GST_URI:5,GST_ELEMENT_FACTORY:4', GST_DEBUG_NO_COLOR: '1' };

// The element made as the source of each URI of the app's scheme in `log`:
// [{ uri, element }], in the order made.
function sourcesChosen(log) {
  const pending = new Map();
  const chosen = [];
  for (const line of log.split('\n')) {
    const thread = /^\S+\s+\d+\s+(0x[0-9a-f]+)/.exec(line)?.[1];
    if (!thread) continue;
    const uri = /gst_element_make_from_uri: type:\d+, uri:(orvane:\S+),/.exec(line)?.[1];
    if (uri) { pending.set(thread, uri); continue; }
    const element = /creating element "([^"]+)"/.exec(line)?.[1];
    if (element && pending.has(thread)) {
      chosen.push({ uri: pending.get(thread), element });
      pending.delete(thread);
    }
  }
  return chosen;
}

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

describe('a demo video in the real window', () => {
  test(`${VIDEO.file} plays in the overlay from its start, advances and loops`, { timeout: 240000 }, async () => {
    const { frames: references, moving } = await referenceThumbnails();
    const app = await session.open(programs.real(), [], { ...session.env, ...SOURCE_LOG });
    await waitFor('the welcome screen', async () => {
      const colours = await session.colours([[SCREEN.width / 2, SCREEN.height - 2]]);
      return colours[0] === BOTTOM_BAR ? true : undefined;
    });
    // On screen 1, "2" without the confirmation flashes its label red: that
    // shows where to click to tick it. Then on to the exist screen and its
    // demo button, the topmost thing in the squares' blue.
    // The flash lasts 800 ms, and a screenshot can take longer: "2" again
    // until one catches it.
    await session.xdotool('key', '2');
    const label = await waitFor('the refused key\'s red label', async () => {
      await session.xdotool('key', '2');
      const box = await session.extentOf(REFUSED_RED);
      return box.width > 20 ? box : undefined;
    });
    await session.xdotool('mousemove', Math.round(label.x + label.width / 2), Math.round(label.y + label.height / 2),
      'click', '1');
    await session.xdotool('key', '2', '2', '2', '2');
    const button = await waitFor('the demo button', () => topmostBand(session, BUTTON_BLUE));
    // The picture's place, grabbed at 60 frames a second from before the
    // click for the first seconds of playback.
    const scale = Math.min(0.9 * SCREEN.width / 1920, 0.9 * SCREEN.height / 1080);
    const picture = { width: Math.round(1920 * scale), height: Math.round(1080 * scale) };
    Object.assign(picture, { x: Math.round((SCREEN.width - picture.width) / 2),
      y: Math.round((SCREEN.height - picture.height) / 2) });
    const opening = grabRegion(session, picture);
    await opening.started;
    await session.xdotool('mousemove', Math.round(button.x + button.width / 2),
      Math.round(button.y + button.height / 2), 'click', '1');
    const openingGrabs = sleep(OPENING_SECONDS * 1000).then(() => opening.stop());

    // WebKit's own source claims the app's scheme too, from WebKitGTK
    // 2.54.5 on, and gets the document from the page's handler instead of
    // the video: the program's element must outrank it.
    const [source] = await waitFor('the web process to make a source for the video', async () => {
      const made = sourcesChosen(app.stderr());
      return made.length ? made : undefined;
    });
    assert.equal(source.element, 'orvanesrc',
      `the web process chose ${source.element}, not orvanesrc, as the source of ${source.uri}`);

    // The overlay darkens the window around the picture.
    const box = await waitFor('the overlay with its picture', async () => {
      const [corner] = await session.colours([[3, 3]]);
      // rgba(0, 0, 0, 0.9) over the white page
      const channels = corner.slice(1).match(/../g).map((h) => Number.parseInt(h, 16));
      if (!channels.every((v) => v >= 0x12 && v <= 0x22)) return undefined;
      const shot = await session.screenshot();
      const { stdout } = await session.x('convert', [shot, '-colorspace', 'Gray', '-threshold', '18%',
        '-trim', '-format', '%w %h %X %Y', 'info:']);
      const [width, height, x, y] = stdout.trim().split(' ').map(Number);
      return width > SCREEN.width / 2 ? { width, height, x, y } : undefined;
    });
    // Shown at its own aspect ratio, at most 90% of the window each way.
    const expected = Math.min(0.9 * SCREEN.width / 1920, 0.9 * SCREEN.height / 1080);
    assert.ok(Math.abs(box.width - 1920 * expected) <= 8, `picture ${JSON.stringify(box)}`);
    // The sessions have no GPU, so the web view paints without GL
    // compositing, and the screen beneath is not painted while the video
    // plays: its purple bottom bar does not show through the dark layer.
    const [corner, bar] = await session.colours([[3, 3], [SCREEN.width / 2, SCREEN.height - 2]]);
    assert.equal(bar, corner, 'the bottom bar beneath the overlay');

    // Which moment of the video each screenshot shows, and how sure that is.
    // Distances are in standard deviations of the thumbnail's grey levels;
    // another screen lies above 0.5. A screenshot may catch the moment of
    // the loop with no frame of the video shown, so one poor match is let by.
    const crop = `${Math.round(box.width * 0.98)}x${Math.round(box.height * THUMB.share)}+` +
      `${box.x + Math.round(box.width * 0.01)}+${box.y + Math.round(box.height * 0.01)}`;
    const seen = [];
    const good = () => seen.filter((s) => s.best < 0.2);
    const wrapIn = (list) => list.findIndex((s, i) => i > 0 && s.time < list[i - 1].time - VIDEO.seconds / 2);
    const started = Date.now();
    while (Date.now() - started < (VIDEO.seconds + 12) * 1000) {
      const shot = await session.screenshot();
      const at = (Date.now() - started) / 1000;
      const { stdout } = await session.x('convert', [shot, '-crop', crop, '+repage', '-resize',
        `${THUMB.width}x${THUMB.height}!`, '-colorspace', 'Gray', '-depth', '8', 'gray:-'], { encoding: 'buffer' });
      const pixels = normalise(stdout);
      const best = Math.min(...references.map((r) => distance(pixels, r.pixels)));
      // The moment shown: of the frames that match about as well as the
      // best where the picture moves (neighbours, mostly), the one nearest
      // to where the video should be by now.
      const movingPixels = moving(stdout);
      const scores = references.map((r) => ({ time: r.time, d: distance(movingPixels, r.moving) }));
      const closest = Math.min(...scores.map((r) => r.d));
      const last = good().at(-1);
      const due = last ? (last.time + at - last.at) % VIDEO.seconds : 0;
      const apart = (t) => (last ? Math.min(Math.abs(t - due), VIDEO.seconds - Math.abs(t - due)) : 0);
      const [{ time }] = scores.filter((r) => r.d <= closest * 1.1 + 0.005)
        .sort((a, b) => apart(a.time) - apart(b.time) || a.d - b.d);
      seen.push({ at, time, best });
      // Two good samples past the loop.
      const wrap = wrapIn(good());
      if (wrap > 0 && good().length > wrap + 1) break;
      await sleep(500);
    }
    const log = seen.map((s) => `${s.at.toFixed(1)}s: ${s.time.toFixed(1)} (${s.best.toFixed(2)})`).join('; ');
    const matched = good();
    assert.ok(seen[0].best < 0.2 && matched.length >= seen.length - 1, `the overlay shows the video: ${log}`);
    assert.ok(matched[0].time < 3, `starts at its beginning: ${log}`);
    const wrap = wrapIn(matched);
    assert.ok(wrap > 0 && matched.length > wrap + 1, `starts again after its end: ${log}`);
    const advancing = (list) => list.every((s, i) => i === 0 || s.time >= list[i - 1].time - 0.3);
    assert.ok(advancing(matched.slice(0, wrap)) && advancing(matched.slice(wrap)), `advances: ${log}`);
    assert.ok(matched[wrap - 1].time > VIDEO.seconds - 3, `plays to its end: ${log}`);
    assert.ok(matched[wrap].time < 3, `and on from its beginning: ${log}`);


    // From its first frame shown the overlay plays the video on from its
    // start, never stepping back: WebKitGTK's player once replayed the first
    // 0.2 s of a looping video right after it started.
    const frames = await videoFrames(path.join(media, VIDEO.file), { seconds: OPENING_SECONDS + 1 });
    const followed = followFrames(await openingGrabs, frames);
    const shown = summarise(followed);
    const trail = followed.filter((f) => f.frame >= 0).map((f) => `${f.at.toFixed(2)}s:${f.frame}`).join(' ');
    assert.ok(shown.shown, 'the grabs of the opening show the video');
    assert.ok(shown.firstFrame <= 6, `the first frame shown is from the video's first 0.1 s: ${trail}`);
    assert.deepEqual(shown.jumps, [], `the frames shown never step back: ${trail}`);

    await session.xdotool('key', 'ctrl+q');
    assert.deepEqual(await app.exit, { code: 0, signal: null });
  });
});
