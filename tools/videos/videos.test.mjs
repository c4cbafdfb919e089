// Checks of the committed demo videos with ffprobe and ffmpeg: the stream
// the web views are given, the file layout that lets playback start before
// the whole file is read, the length of each scene, and a clean decode.
//   node --test tools/videos/
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { mediaDir } from '../../harness/paths.mjs';

const run = promisify(execFile);
const media = mediaDir;

// The lengths the demo buttons' videos are made for, in seconds.
const VIDEOS = [
  { file: 'exist.mp4', seconds: 22.4 },
  { file: 'auto-exist.mp4', seconds: 20.4 },
  { file: 'game-play.mp4', seconds: 35.2 },
  { file: 'desktop-smooth.mp4', seconds: 14.3 },
];
const MAX_BYTES = 2.5 * 1024 * 1024;

// The file's top-level ISO media boxes, in order.
function topLevelBoxes(bytes) {
  const boxes = [];
  let at = 0;
  while (at + 8 <= bytes.length) {
    let size = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    if (size === 1) size = Number(bytes.readBigUInt64BE(at + 8));
    else if (size === 0) size = bytes.length - at;
    assert.ok(size >= 8, `box ${type} at ${at} has size ${size}`);
    boxes.push(type);
    at += size;
  }
  assert.equal(at, bytes.length, 'the boxes end where the file ends');
  return boxes;
}

async function probe(file, args) {
  const { stdout } = await run('ffprobe', ['-v', 'error', '-of', 'json', ...args, file],
    { timeout: 60000, maxBuffer: 16 * 1024 * 1024 });
  return JSON.parse(stdout);
}

for (const { file, seconds } of VIDEOS) {
  describe(file, () => {
    const full = path.join(media, file);

    test('one H.264 stream of 1920 by 1080 in yuv420p at 60 fps, and no sound', async () => {
      const { streams } = await probe(full, ['-show_entries',
        'stream=codec_type,codec_name,width,height,pix_fmt,avg_frame_rate,r_frame_rate']);
      assert.equal(streams.length, 1, `streams: ${JSON.stringify(streams)}`);
      const [s] = streams;
      assert.deepEqual({ type: s.codec_type, codec: s.codec_name, width: s.width, height: s.height, pix: s.pix_fmt },
        { type: 'video', codec: 'h264', width: 1920, height: 1080, pix: 'yuv420p' });
      const [num, den] = s.avg_frame_rate.split('/').map(Number);
      assert.ok(Math.abs(num / den - 60) < 0.5, `frame rate ${s.avg_frame_rate}`);
    });

    test(`the movie header comes before the media data, and it lasts about ${seconds} s`, async () => {
      const boxes = topLevelBoxes(readFileSync(full));
      assert.equal(boxes[0], 'ftyp');
      assert.ok(boxes.includes('moov') && boxes.includes('mdat'), boxes.join(' '));
      assert.ok(boxes.indexOf('moov') < boxes.indexOf('mdat'), `boxes: ${boxes.join(' ')}`);
      const { format } = await probe(full, ['-show_entries', 'format=duration']);
      assert.ok(Math.abs(Number(format.duration) - seconds) <= 1, `duration ${format.duration}`);
      assert.ok(statSync(full).size <= MAX_BYTES, `${statSync(full).size} bytes`);
    });

    test('a keyframe at least every 2 s', async () => {
      const { frames } = await probe(full, ['-select_streams', 'v:0', '-skip_frame', 'nokey',
        '-show_entries', 'frame=pts_time,key_frame']);
      const keys = frames.filter((f) => f.key_frame === 1).map((f) => Number(f.pts_time));
      const { format } = await probe(full, ['-show_entries', 'format=duration']);
      assert.equal(keys[0], 0, 'the first frame is a keyframe');
      const gaps = [...keys.slice(1), Number(format.duration)].map((t, i) => t - keys[i]);
      assert.ok(Math.max(...gaps) <= 2.0 + 1e-6, `keyframes at ${keys.join(', ')}`);
    });

    test('decodes from start to end without an error, every frame', async () => {
      const { streams } = await probe(full, ['-select_streams', 'v:0', '-show_entries', 'stream=nb_frames']);
      const { stdout, stderr } = await run('ffmpeg', ['-v', 'error', '-xerror', '-nostats', '-progress', 'pipe:1',
        '-i', full, '-map', '0:v', '-f', 'null', '-'], { timeout: 120000, maxBuffer: 16 * 1024 * 1024 });
      assert.equal(stderr.trim(), '');
      const decoded = Number([...stdout.matchAll(/^frame=(\d+)$/gm)].at(-1)[1]);
      assert.equal(decoded, Number(streams[0].nb_frames));
      assert.ok(Math.abs(decoded / 60 - seconds) <= 1, `${decoded} frames`);
    });
  });
}
