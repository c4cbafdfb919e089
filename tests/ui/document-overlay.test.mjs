// The demo-video overlay: each screen's button opens its video, one click
// anywhere on the overlay closes and unloads it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { goToScreen, openEnvironment } from '../../harness/page.mjs';

const BUTTONS = [
  { screen: 5, id: 'screen-exist', caption: '▶ Click to Watch the video', file: 'exist.mp4', seconds: 22.4 },
  { screen: 6, id: 'screen-auto-exist', caption: '▶ Click to Watch the video', file: 'auto-exist.mp4', seconds: 20.4 },
  { screen: 7, id: 'screen-game', caption: '▶ Click to Watch the video', file: 'game-play.mp4', seconds: 35.2 },
  { screen: 8, id: 'screen-conclusion', caption: '▶ Watch Desktop Usage', file: 'desktop-smooth.mp4', seconds: 14.3 },
];

let env;
before(async () => { env = await openEnvironment(); });
after(async () => { await env?.close(); });

const newPage = () => env.newPage();

const overlayState = (page) => page.evaluate(() => {
  const overlay = document.getElementById('video-overlay');
  const video = document.getElementById('demo-video');
  const r = overlay.getBoundingClientRect();
  return {
    display: getComputedStyle(overlay).display,
    src: video.getAttribute('src'),
    paused: video.paused,
    covers: r.left === 0 && r.top === 0 && r.width === innerWidth && r.height === innerHeight,
    beneath: getComputedStyle(document.getElementById(screenIds[currentStep])).visibility,
  };
});

test('at load the overlay is closed and the video has no source', async () => {
  const page = await newPage();
  const state = await overlayState(page);
  assert.equal(state.display, 'none');
  assert.equal(state.src, null);
  await page.context().close();
});

// Walks on with "2" until the button's screen shows.
async function showScreenOf(page, button) {
  while ((await page.locator(`#${button.id}`).evaluate((el) => el.style.display)) !== 'flex') {
    await page.keyboard.press('2');
  }
}

test('each demo button opens its own video, and a click closes it', async (t) => {
  const page = await newPage();
  await goToScreen(page, 5);
  for (const button of BUTTONS) {
    await t.test(button.file, async () => {
      await showScreenOf(page, button);
      const btn = page.locator(`#${button.id} .demo-btn`);
      assert.equal(await btn.textContent(), button.caption);
      await btn.click();
      const open = await overlayState(page);
      // A composited view, as Chromium's, keeps the screen showing through.
      assert.deepEqual({ display: open.display, src: open.src, covers: open.covers, beneath: open.beneath },
        { display: 'flex', src: button.file, covers: true, beneath: 'visible' });
      await page.mouse.click(10, 10);
      const closed = await overlayState(page);
      assert.deepEqual({ display: closed.display, src: closed.src, paused: closed.paused },
        { display: 'none', src: '', paused: true });
    });
  }
  await page.context().close();
});

// The real videos, as packed: each plays from its start, advances, and
// starts again at its end while the overlay stays open.
test('each button\'s video plays from its start, advances and loops', async (t) => {
  const page = await newPage();
  await goToScreen(page, 5);
  for (const button of BUTTONS) {
    await t.test(button.file, async () => {
      await showScreenOf(page, button);
      const startedAt = page.evaluate(() => new Promise((resolve) => {
        const video = document.getElementById('demo-video');
        video.addEventListener('playing', () => resolve(video.currentTime), { once: true });
      }));
      await page.locator(`#${button.id} .demo-btn`).click();
      assert.ok(await startedAt < 0.3, 'playback starts at the beginning');
      await page.waitForFunction(() => document.getElementById('demo-video').currentTime > 1);
      const video = await page.evaluate(() => {
        const v = document.getElementById('demo-video');
        return { width: v.videoWidth, height: v.videoHeight, duration: v.duration, paused: v.paused, loop: v.loop };
      });
      assert.deepEqual({ width: video.width, height: video.height, paused: video.paused },
        { width: 1920, height: 1080, paused: false });
      // Chromium composites, so the element loops by itself; only a web view
      // painting without GL compositing starts it again at its end.
      assert.equal(video.loop, true, 'the document\'s own looping');
      assert.ok(Math.abs(video.duration - button.seconds) <= 1, `duration ${video.duration}`);

      // On to the end at eight times the speed (the server answers no byte
      // ranges, so the test cannot seek there): playback goes on from the start.
      const wrapped = page.evaluate(() => new Promise((resolve) => {
        const v = document.getElementById('demo-video');
        let latest = v.currentTime;
        const timer = setInterval(() => {
          if (v.currentTime < latest - 5 && !v.paused && !v.ended) {
            clearInterval(timer);
            resolve({ from: latest, to: v.currentTime });
          }
          latest = v.currentTime;
        }, 50);
        v.playbackRate = 8;
      }));
      const { from } = await wrapped;
      assert.ok(from > video.duration - 1.5, `played to ${from} of ${video.duration} before starting again`);
      await page.mouse.click(10, 10);
      assert.equal((await overlayState(page)).display, 'none');
    });
  }
  await page.context().close();
});

test('a click on the picture closes the overlay like one on the margin', async () => {
  const page = await newPage();
  await goToScreen(page, 5);
  await page.locator('#screen-exist .demo-btn').click();
  const box = await page.locator('#demo-video').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  assert.equal((await overlayState(page)).display, 'none');
  await page.context().close();
});

test('the same video opened again starts from its beginning', async () => {
  const page = await newPage();
  await goToScreen(page, 5);
  const btn = page.locator('#screen-exist .demo-btn');
  await btn.click();
  await page.waitForFunction(() => document.getElementById('demo-video').currentTime > 0.5);
  await page.mouse.click(10, 10);

  const startedAt = page.evaluate(() => new Promise((resolve) => {
    const video = document.getElementById('demo-video');
    video.addEventListener('playing', () => resolve(video.currentTime), { once: true });
  }));
  await btn.click();
  assert.ok(await startedAt < 0.2, 'playback restarted near 0');
  await page.context().close();
});

test('a refused play request writes one console line and leaves the overlay open', async () => {
  const page = await newPage();
  await page.route(/exist\.mp4$/, (route) => route.fulfill({ status: 200, contentType: 'video/mp4', body: 'not a video' }));
  const lines = [];
  page.on('console', (message) => lines.push(message.text()));
  await goToScreen(page, 5);
  const blocked = page.waitForEvent('console', (message) => message.text() === 'Auto-play blocked');
  await page.locator('#screen-exist .demo-btn').click();
  await blocked;
  assert.equal((await overlayState(page)).display, 'flex');
  await page.mouse.click(10, 10);
  assert.equal((await overlayState(page)).display, 'none');
  // Console events arrive in order before this evaluation's answer.
  await page.evaluate(() => 0);
  assert.deepEqual(lines.filter((line) => line === 'Auto-play blocked'), ['Auto-play blocked']);
  await page.context().close();
});
