// One recording: a page whose clock the take advances one 1/60 s frame at a
// time, a pointer driven through real mouse events along the scene's paths,
// captions, and each frame's screenshot piped to ffmpeg.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { seededRandom, seededRandomSource } from '../../harness/random.mjs';
import { FPS, calmDuration, circleFrames, moveFrames, onCircle, pursue, tremor, vec } from './motion.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const VIEWPORT = { width: 1920, height: 1080 };
const PAGE_FRAMES = readFileSync(path.join(here, 'page-frames.js'), 'utf8');
const frameTime = (index) => Math.round((index * 1000) / FPS);

// libx264 in yuv420p with BT.709 colours tagged, as browsers expect of HD
// video; a keyframe every 2 s; the movie header first. The screen content
// is mostly flat colour and text, for which a low CRF and the still-image
// tuning keep edges clean at a small size.
export function encoderArgs(out, { crf = 21 } = {}) {
  return ['-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'image2pipe', '-framerate', String(FPS), '-c:v', 'png', '-i', 'pipe:0',
    '-an', '-vf', 'scale=out_color_matrix=bt709:out_range=tv,format=yuv420p',
    '-c:v', 'libx264', '-preset', 'veryslow', '-tune', 'stillimage', '-crf', String(crf),
    '-g', String(2 * FPS), '-keyint_min', String(FPS),
    '-colorspace', 'bt709', '-color_primaries', 'bt709', '-color_trc', 'bt709', '-color_range', 'tv',
    '-movflags', '+faststart', out];
}

class Encoder {
  constructor(out, options) {
    this.child = spawn('ffmpeg', encoderArgs(out, options), { stdio: ['pipe', 'ignore', 'pipe'] });
    this.stderr = '';
    this.child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    this.exited = once(this.child, 'exit');
  }

  async write(png) {
    if (!this.child.stdin.write(png)) await once(this.child.stdin, 'drain');
  }

  async finish() {
    this.child.stdin.end();
    const [code] = await this.exited;
    if (code !== 0) throw new Error(`ffmpeg exited with ${code}: ${this.stderr.trim()}`);
  }
}

// Opens a page of `browser` with the fake clock and the frame driver
// installed and Math.random seeded, loads `url`, and stops the clock on a
// frame a second or more after the load; resolves to the page and that
// frame's index.
export async function openRecordedPage(browser, url, seed) {
  const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.clock.install({ time: 0 });
  await page.addInitScript({ content: PAGE_FRAMES });
  await page.addInitScript({ content: `Math.random = ${seededRandomSource(seed)};` });
  await page.goto(url);
  const loaded = await page.evaluate(async () => {
    await document.fonts.ready;
    return performance.now();
  });
  // A multiple of three frames is a whole 50 ms, so the frames' times from
  // here on are the same on every run, however long the load took.
  const startFrame = 3 * Math.ceil(((loaded + 1000) * FPS) / 3000);
  await page.clock.pauseAt(frameTime(startFrame));
  return { page, startFrame };
}

export class Take {
  // `startFrame`: the frame the page's clock stands at (openRecordedPage);
  // `seconds`: the video's length; `out`: the MP4 to write; `progress(done, total)`;
  // `ring`: the highlight ring around the pointer.
  constructor(page, { startFrame, seconds, out, seed = 1, ring = false, progress = () => {}, encoder = {} }) {
    this.page = page;
    this.startFrame = startFrame;
    this.total = Math.round(seconds * FPS);
    this.done = 0;
    this.out = out;
    this.progress = progress;
    this.encoderOptions = encoder;
    this.ring = ring;
    this.random = seededRandom(seed);
    this.shake = tremor(this.random);
    this.tremorPx = 0.35;
    this.position = [VIEWPORT.width / 2, VIEWPORT.height / 2];
    this.velocity = [0, 0];
    this.buttons = [];
    this.captions = new Map();
    // Per frame: pointer position, what lies under it, the buttons sent.
    this.trace = [];
  }

  get seconds() {
    return this.done / FPS;
  }

  get full() {
    return this.done >= this.total;
  }

  async start(position) {
    this.position = position;
    this.cdp = await this.page.context().newCDPSession(this.page);
    this.encoder = new Encoder(this.out, this.encoderOptions);
  }

  // A caption shown from now on, fading in over `fade` seconds. `style` is
  // CSS for its box (place, font, colour). One set before the first frame
  // shows whole from it: the overlay loops, and a caption fading in from
  // nothing at the start blinks out at every loop.
  caption(id, text, style, { fade = this.done === 0 ? 0 : 0.5 } = {}) {
    this.captions.set(id, { text, style, from: this.done, fade, until: Infinity });
  }

  uncaption(id, { fade = 0.5 } = {}) {
    const caption = this.captions.get(id);
    if (caption) Object.assign(caption, { until: this.done, fadeOut: fade });
  }

  captionState() {
    const shown = [];
    for (const c of this.captions.values()) {
      const fadeIn = c.fade > 0 ? Math.min(1, (this.done - c.from) / (c.fade * FPS)) : 1;
      const fadeOut = c.until === Infinity ? 1
        : c.fadeOut > 0 ? 1 - (this.done - c.until) / (c.fadeOut * FPS) : 0;
      const opacity = Math.max(0, Math.min(fadeIn, fadeOut));
      shown.push({ text: c.text, style: c.style, opacity: Math.round(opacity * 1000) / 1000 });
    }
    return shown;
  }

  // Runs one frame: the pointer's events, one frame of the page's clock, the
  // recorder's layer, the screenshot. Does nothing once the take is full.
  async frame() {
    if (this.full) return;
    const drift = this.shake(this.done / FPS, this.tremorPx);
    const x = Math.round(this.position[0] + drift[0]);
    const y = Math.round(this.position[1] + drift[1]);
    // Sent every frame, also when the pointer stays put: the page then
    // updates what is under the pointer at this frame, not on a timer of
    // its own when the layout changes beneath a still pointer.
    await this.page.mouse.move(x, y);
    const buttons = this.buttons.splice(0);
    for (const button of buttons) {
      if (button === 'down') await this.page.mouse.down();
      else await this.page.mouse.up();
    }
    const index = this.startFrame + this.done;
    await this.page.clock.runFor(frameTime(index + 1) - frameTime(index));
    const under = await this.page.evaluate((state) => window.orvaneRecorderFrame(state),
      { pointer: [x, y], ring: this.ring, captions: this.captionState() });
    this.trace.push([x, y, under, ...buttons]);
    const { data } = await this.cdp.send('Page.captureScreenshot',
      { format: 'png', optimizeForSpeed: true, captureBeyondViewport: false });
    await this.encoder.write(Buffer.from(data, 'base64'));
    this.done += 1;
    this.progress(this.done, this.total);
  }

  async finish() {
    while (!this.full) await this.frame();
    await this.encoder.finish();
  }

  // ---- motions ----

  async play(frames) {
    for (const f of frames) {
      if (this.full) return;
      this.position = f.position;
      this.velocity = f.velocity;
      await this.frame();
    }
  }

  async hold(seconds) {
    this.velocity = [0, 0];
    const end = this.done + Math.round(seconds * FPS);
    while (this.done < end && !this.full) await this.frame();
  }

  // Glides to `target`; `pace` scales the calm default duration.
  async moveTo(target, { duration, pace = 1, bend, v1 } = {}) {
    const distance = vec.length(vec.sub(target, this.position));
    const bent = bend ?? (this.random() < 0.5 ? -1 : 1) * (0.04 + 0.06 * this.random());
    await this.play(moveFrames(this.position, this.velocity, target, {
      duration: duration ?? calmDuration(distance, 40, pace), bend: bent, v1,
    }));
  }

  // Joins a circle around `centre` without stopping, goes round it at least
  // `turns` times and on to the side facing `leaveToward`, and leaves it
  // moving (the next move carries the speed on).
  async circle(centre, radius, { turns, leaveToward, secondsPerTurn = 1.1, join = 0.7 }) {
    const angleOf = (p) => Math.atan2(-(p[1] - centre[1]), p[0] - centre[0]);
    // Join a quarter turn ahead of the nearest point, so the way in curves.
    const from = angleOf(this.position) + Math.PI / 2;
    const entry = onCircle(centre, radius, from, secondsPerTurn);
    await this.moveTo(entry.position, { duration: join, bend: 0, v1: entry.velocity });
    const turn = 2 * Math.PI;
    let to = from + turns * turn;
    // Leave a little before facing the goal, so the way out curves towards it.
    if (leaveToward) to += (((angleOf(leaveToward) - 0.45 - to) % turn) + turn) % turn;
    await this.play(circleFrames(centre, radius, { from, to, secondsPerTurn, random: this.random }));
  }

  // Follows `goal()` (position and velocity, read each frame) for `seconds`.
  async follow(goal, seconds, { omega = 7 } = {}) {
    const end = this.done + Math.round(seconds * FPS);
    while (this.done < end && !this.full) {
      const g = await goal();
      const next = pursue(this.position, this.velocity, g.position, g.velocity, omega);
      this.position = next.position;
      this.velocity = next.velocity;
      await this.frame();
    }
  }

  // A press and release of the primary button where the pointer is, held
  // for `frames` frames, as a finger's click.
  async click({ frames = 5 } = {}) {
    this.buttons.push('down');
    await this.hold(frames / FPS);
    this.buttons.push('up');
  }
}
