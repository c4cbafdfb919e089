// The shipped program in a real X session, from the build tree and from the
// install tree: it opens full screen on the welcome screen of the embedded
// document and quits on Ctrl+Q. The installed plugin serves the real videos.
//
// ORVANE_INSTALL_PREFIX names the install tree: a `cmake --install` prefix,
// or usr/ of the unpacked Debian package. ORVANE_INSTALLED_ONLY=1 leaves the
// build tree out, for a run that is about the install tree alone.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { INSTALLED_FILES, PLUGIN_FOLDER, PROGRAM } from './install-layout.mjs';
import { COLOURS } from '../../harness/colours.mjs';
import { mediaDir, programs } from '../../harness/paths.mjs';
import { openSession, SCREEN } from '../../harness/session.mjs';
import { waitFor } from '../../harness/wait.mjs';

const BOTTOM_BAR = COLOURS.primaryTheme.hex;
const prefix = process.env.ORVANE_INSTALL_PREFIX;
const installedOnly = process.env.ORVANE_INSTALLED_ONLY === '1';
const run = promisify(execFile);

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const trees = [
  { tree: 'build tree', program: programs.real, skip: installedOnly && 'ORVANE_INSTALLED_ONLY=1' },
  { tree: 'install tree', program: () => path.join(prefix, PROGRAM), skip: !prefix && 'ORVANE_INSTALL_PREFIX not set' },
];

describe('the welcome screen', () => {
  for (const { tree, program, skip } of trees) {
    test(`from the ${tree}: full screen, bottom bar, Ctrl+Q exits with 0`,
      { skip }, async () => {
        const app = await session.open(program());
        const { id } = app;
        assert.deepEqual(await session.geometry(id), { x: 0, y: 0, ...SCREEN });
        const bottom = [[2, SCREEN.height - 2], [SCREEN.width / 2, SCREEN.height - 2],
          [SCREEN.width - 3, SCREEN.height - 2]];
        await waitFor('the bottom bar', async () => {
          const colours = await session.colours(bottom);
          return colours.every((c) => c === BOTTOM_BAR) ? true : undefined;
        });
        const [top] = await session.colours([[SCREEN.width / 2, 2]]);
        assert.notEqual(top, BOTTOM_BAR, 'the bar is at the bottom only');
        await session.xdotool('key', 'ctrl+q');
        assert.deepEqual(await app.exit, { code: 0, signal: null });
        assert.doesNotMatch(app.stderr(), /error while running|failed during creation/);
      });
  }
});

// Runs `uridecodebin` over one of the app's URLs with the plugin folder `plugins`.
async function decodeThrough(plugins, served) {
  const env = { ...process.env, GST_PLUGIN_PATH: plugins };
  try {
    return await run('gst-launch-1.0', ['-m', 'uridecodebin',
      `uri=orvane://localhost/${served}`, '!', 'fakesink', 'sync=false'], { env, timeout: 120000 });
  } catch (failure) {
    if (failure.stdout === undefined) throw failure;
    return { stdout: failure.stdout + failure.stderr };
  }
}

describe('the fixture build', () => {
  test('its plugin decodes the fixture video to the end', async () => {
    const plugins = path.join(path.dirname(programs.fixture()), 'gstreamer-1.0');
    const { stdout } = await decodeThrough(plugins, 'clip.mp4');
    assert.match(stdout, /Got EOS from element/);
    assert.doesNotMatch(stdout, /ERROR/);
  });
});

describe('the install tree', { skip: prefix ? false : 'ORVANE_INSTALL_PREFIX not set' }, () => {
  test('holds the program, its plugin, the desktop entry, metainfo, icons and manual page', () => {
    assert.deepEqual(INSTALLED_FILES.filter((f) => !existsSync(path.join(prefix, f))), []);
  });

  // A demo video once media/ holds it. The pictures stay in the program.
  const media = mediaDir;
  const video = ['exist.mp4', 'auto-exist.mp4', 'game-play.mp4', 'desktop-smooth.mp4']
    .find((name) => existsSync(path.join(media, name)));
  const installedPlugin = () => path.join(prefix, PLUGIN_FOLDER);
  test('its source element comes from this tree', async () => {
    const env = { ...process.env, GST_PLUGIN_PATH: installedPlugin() };
    const { stdout: found } = await run('gst-inspect-1.0', ['orvanesrc'], { env, timeout: 60000 });
    assert.equal(/^\s*Filename\s+(\S+)$/m.exec(found)?.[1], path.join(installedPlugin(), 'libgstorvanesrc.so'));
  });
  test(`its plugin decodes the embedded ${video ?? 'video'} to the end`,
    { skip: video ? false : 'media/ holds no video yet' }, async () => {
      const { stdout } = await decodeThrough(installedPlugin(), video);
      assert.match(stdout, /Got EOS from element/);
      assert.doesNotMatch(stdout, /ERROR/);
    });
  test('its plugin holds no picture: those are stored in the program only', async () => {
    const { stdout } = await decodeThrough(installedPlugin(), 'mac-settings.png');
    assert.match(stdout, /no asset for orvane:\/\/localhost\/mac-settings\.png/);
  });
});
