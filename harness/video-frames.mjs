// Which frame of a demo video a window shows, moment by moment: the screen's
// region of the picture is grabbed with ffmpeg's x11grab at up to 60 frames a
// second, and each grab is matched against the video's own frames, decoded
// by ffmpeg at the same small size. The web view's colour conversion and
// scaling differ from ffmpeg's, so both sides are compared as grey levels of
// zero mean and unit spread.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { promisify } from 'node:util';

const run = promisify(execFile);

// The box of the topmost band of rows holding `colour` in a fresh screenshot
// of an X session: on the practice and game screens the demo button is the
// topmost thing in the squares' blue.
export async function topmostBand(session, colour) {
  const { width: screenWidth, height: screenHeight } = session.size;
  const shot = await session.screenshot();
  const { stdout: rows } = await session.x('convert', [shot, '-fill', 'black', '+opaque', colour, '-fill', 'white',
    '-opaque', colour, '-colorspace', 'Gray', '-scale', `1x${screenHeight}!`, '-depth', '8', 'gray:-'],
  { encoding: 'buffer' });
  const top = rows.findIndex((v) => v > 0);
  if (top < 0) return undefined;
  let bottom = top;
  while (bottom < rows.length && rows[bottom] > 0) bottom += 1;
  const { stdout } = await session.x('convert', [shot, '-crop', `${screenWidth}x${bottom - top}+0+${top}`, '+repage',
    '-fill', 'black', '+opaque', colour, '-trim', '-format', '%w %h %X %Y', 'info:']);
  const [width, height, x] = stdout.trim().split(' ').map(Number);
  return { x, y: top, width, height };
}

// Thumbnails compared: the picture without its bottom 17%, where the
// player's controls may show, in grey.
export const THUMB = { width: 240, height: 113, share: 0.82 };
const THUMB_BYTES = THUMB.width * THUMB.height;

export function normalise(bytes) {
  const values = new Float32Array(bytes.length);
  let sum = 0;
  for (let i = 0; i < bytes.length; i += 1) sum += bytes[i];
  const mean = sum / bytes.length;
  let square = 0;
  for (let i = 0; i < bytes.length; i += 1) square += (bytes[i] - mean) ** 2;
  const spread = Math.sqrt(square / bytes.length) || 1;
  for (let i = 0; i < bytes.length; i += 1) values[i] = (bytes[i] - mean) / spread;
  return values;
}

// Mean absolute difference, in standard deviations of the grey levels: the
// same moment scores below 0.2, another screen above 0.5.
export function distance(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i += 1) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

const cropOf = (share) => `crop=iw*0.98:ih*${share}:iw*0.01:ih*0.01`;

// Every frame of the video `file` for its first `seconds`, as normalised
// thumbnails, each with its grey levels as decoded (`raw`).
export async function videoFrames(file, { seconds = Infinity } = {}) {
  const limit = Number.isFinite(seconds) ? ['-t', String(seconds)] : [];
  const { stdout } = await run('ffmpeg', ['-v', 'error', ...limit, '-i', file, '-vf',
    `${cropOf(THUMB.share)},scale=${THUMB.width}:${THUMB.height}:flags=area,format=gray`,
    '-fps_mode', 'passthrough', '-f', 'rawvideo', '-'],
  { encoding: 'buffer', maxBuffer: 512 * 1024 * 1024, timeout: 180000 });
  return Array.from({ length: Math.floor(stdout.length / THUMB_BYTES) }, (_, i) => {
    const raw = stdout.subarray(i * THUMB_BYTES, (i + 1) * THUMB_BYTES);
    return Object.assign(normalise(raw), { raw });
  });
}

// Starts grabbing the region `box` ({ x, y, width, height } of the picture
// on screen) of `session`'s display; `stop()` resolves to the grabs, each
// { at (seconds since the grab started, by ffmpeg's clock), pixels }, and
// `startedAt` is Date.now() when the grabber reported its first frame.
export function grabRegion(session, box, { fps = 60 } = {}) {
  if (session.kind !== 'x11') throw new Error(`grabbing the screen needs an X11 session, not ${session.kind}`);
  const width = box.width - (box.width % 2);
  const height = box.height - (box.height % 2);
  const child = spawn('ffmpeg', ['-hide_banner', '-loglevel', 'info', '-nostdin',
    '-f', 'x11grab', '-draw_mouse', '0', '-framerate', String(fps), '-video_size', `${width}x${height}`,
    '-i', `${session.display}+${box.x},${box.y}`,
    '-vf', `${cropOf(THUMB.share)},scale=${THUMB.width}:${THUMB.height}:flags=area,format=gray,showinfo`,
    '-fps_mode', 'passthrough', '-f', 'rawvideo', '-'],
  { env: session.env, stdio: ['ignore', 'pipe', 'pipe'] });
  const chunks = [];
  let stderr = '';
  const times = [];
  let first;
  const started = new Promise((resolve) => { first = resolve; });
  child.stdout.on('data', (chunk) => chunks.push(chunk));
  // showinfo reports each frame's time stamp on standard error.
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
    for (const m of String(chunk).matchAll(/pts_time:\s*([\d.]+)/g)) {
      times.push(Number(m[1]));
      if (times.length === 1) first(Date.now());
    }
  });
  const exited = once(child, 'exit');
  return {
    started,
    async stop() {
      child.kill('SIGINT');
      await exited;
      const bytes = Buffer.concat(chunks);
      const count = Math.min(times.length, Math.floor(bytes.length / THUMB_BYTES));
      if (count === 0) throw new Error(`x11grab captured nothing: ${stderr.slice(-400)}`);
      const t0 = times[0];
      return Array.from({ length: count }, (_, i) => {
        const raw = bytes.subarray(i * THUMB_BYTES, (i + 1) * THUMB_BYTES);
        return { at: times[i] - t0, raw, pixels: normalise(raw) };
      });
    },
  };
}

// Follows the video through the grabs: each grab is given the frame of
// `frames` it matches best, searched near the frame before (the first grab
// that shows the video anywhere). A grab whose best match is poor shows no
// video frame (frame -1). Frames a tremor apart look alike, so among the
// frames that match about as well as the best, the one nearest to where the
// video should stand by then (the frame before, on by the time between the
// grabs) is taken: a still stretch then moves on at the video's pace, and
// only a grab that clearly shows another moment steps away from it.
// Returns per grab { at, frame, best, raw }.
export function followFrames(grabs, frames, { poor = 0.3, back = 20, ahead = 40, fps = 60 } = {}) {
  const out = [];
  let previous = -1;
  let previousAt = 0;
  for (const grab of grabs) {
    const from = previous < 0 ? 0 : Math.max(0, previous - back);
    const to = previous < 0 ? frames.length : Math.min(frames.length, previous + ahead + 1);
    const scores = [];
    let best = Infinity;
    for (let i = from; i < to; i += 1) {
      const d = distance(grab.pixels, frames[i]);
      scores.push(d);
      best = Math.min(best, d);
    }
    if (best > poor) {
      out.push({ at: grab.at, frame: -1, best, raw: grab.raw });
      continue;
    }
    const expected = previous < 0 ? 0
      : Math.min(frames.length - 1, previous + Math.round((grab.at - previousAt) * fps));
    let frame = -1;
    scores.forEach((d, k) => {
      if (d > best * 1.05 + 0.005) return;
      if (frame < 0 || Math.abs(from + k - expected) < Math.abs(frame - expected)) frame = from + k;
    });
    out.push({ at: grab.at, frame, best, raw: grab.raw });
    previous = frame;
    previousAt = grab.at;
  }
  return out;
}

// Whether two grabs differ: the X server's picture of one frame is the same
// bytes every time, so any change beyond the grabber's rounding is a new
// frame presented.
function differs(a, b, by = 2) {
  for (let i = 0; i < a.length; i += 1) if (Math.abs(a[i] - b[i]) > by) return true;
  return false;
}

// What a followed run shows: when the first video frame appeared, which it
// was, the presented frames per second (grabs whose picture changed) from the
// first frame on, and every step back by more than `backFrames` frames.
// Frames of the video that repeat the one before cannot show as changes, so
// the rate is a share of `changesPerSecond(frames)` over the same stretch.
export function summarise(followed, { backFrames = 3, fps = 60 } = {}) {
  const firstIndex = followed.findIndex((f) => f.frame >= 0);
  if (firstIndex < 0) return { shown: false };
  const from = followed.slice(firstIndex);
  let changes = 0;
  for (let i = 1; i < from.length; i += 1) if (differs(from[i].raw, from[i - 1].raw)) changes += 1;
  const shown = from.filter((f) => f.frame >= 0);
  const jumps = [];
  for (let i = 1; i < shown.length; i += 1) {
    if (shown[i].frame < shown[i - 1].frame - backFrames) {
      jumps.push({ at: shown[i].at, from: shown[i - 1].frame / fps, to: shown[i].frame / fps });
    }
  }
  const span = from.at(-1).at - from[0].at;
  return {
    shown: true,
    firstAt: followed[firstIndex].at,
    firstFrame: followed[firstIndex].frame,
    lastFrame: shown.at(-1).frame,
    presentedPerSecond: span > 0 ? changes / span : 0,
    grabsPerSecond: followed.length / Math.max(1e-9, followed.at(-1).at - followed[0].at),
    jumps,
  };
}

// How often the video's own picture changes a second between two frames:
// the most a window can present of that stretch.
export function changesPerSecond(frames, from, to, fps = 60) {
  let changes = 0;
  for (let i = Math.max(1, from + 1); i <= to && i < frames.length; i += 1) {
    if (differs(frames[i].raw, frames[i - 1].raw, 0)) changes += 1;
  }
  return to > from ? (changes * fps) / (to - from) : 0;
}
