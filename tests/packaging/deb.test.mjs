// The Debian package as apt, a desktop and a software centre see it: its
// control fields and files (dpkg-deb), and the ecosystem's own validators on
// the package and on the files unpacked from it.
//   ORVANE_DEB_DIR   the folder holding the built .deb and the tree unpacked from it, unpacked/
//   ORVANE_VERSION   the project's version
//   ORVANE_LINTIAN_OVERRIDE   1 where the build's AppStream (1.0 and later) made the package carry one
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { gunzipSync } from 'node:zlib';
import { INSTALLED_FILES, PROGRAM } from '../host/install-layout.mjs';

const run = promisify(execFile);
const dir = process.env.ORVANE_DEB_DIR;
const version = process.env.ORVANE_VERSION;
const root = dir && path.join(dir, 'unpacked');
const skip = dir && version ? false : 'ORVANE_DEB_DIR or ORVANE_VERSION not set';
const PACKAGED_FILES = [...INSTALLED_FILES,
  ...(process.env.ORVANE_LINTIAN_OVERRIDE === '1' ? ['share/lintian/overrides/orvane-system'] : [])];

const arch = async () => (await run('dpkg', ['--print-architecture'])).stdout.trim();
const debFile = async () => path.join(dir, `orvane-system_${version}_${await arch()}.deb`);

// Runs `command`, resolving to { code, output } whatever its exit status.
async function check(command, args) {
  try {
    const { stdout, stderr } = await run(command, args, { timeout: 120000 });
    return { code: 0, output: stdout + stderr };
  } catch (error) {
    if (typeof error.code !== 'number') throw error;
    return { code: error.code, output: error.stdout + error.stderr };
  }
}

// The fields of a deb822 paragraph; continuation lines are kept with their newlines.
function fields(text) {
  const result = {};
  let last;
  for (const line of text.split('\n')) {
    if (/^\s/.test(line) && last) result[last] += `\n${line.slice(1)}`;
    else if (line.includes(':')) {
      last = line.slice(0, line.indexOf(':'));
      result[last] = line.slice(line.indexOf(':') + 1).trim();
    }
  }
  return result;
}

const control = async () => fields((await run('dpkg-deb', ['-f', await debFile()])).stdout);

const packageNames = (relations) =>
  new Set(relations.split(',').map((r) => r.trim().split(/[\s(]/)[0]).filter(Boolean));

const readUnpacked = (file) => readFileSync(path.join(root, 'usr', file), 'utf8');

describe('the package', { skip }, () => {
  test('is named after the package, the version and the architecture', async () => {
    const { Package, Version, Architecture } = await control();
    assert.deepEqual({ Package, Version, Architecture },
      { Package: 'orvane-system', Version: version, Architecture: await arch() });
  });

  test('describes itself to apt: maintainer, section, priority, a synopsis and a long description', async () => {
    const { Maintainer, Section, Priority, Description } = await control();
    assert.match(Maintainer, /^[^<>]+ <[^@\s<>]+@[^@\s<>]+\.[a-z]+>$/);
    assert.equal(Section, 'education');
    assert.equal(Priority, 'optional');
    const [synopsis, ...body] = Description.split('\n');
    assert.ok(synopsis.length > 0 && synopsis.length < 80, `synopsis "${synopsis}"`);
    assert.ok(body.length >= 2 && body.every((line) => line.length <= 80), 'a wrapped long description');
  });

  // Every library the program and the plugin load must come with the package.
  test('depends on the package of every shared library its binaries need', async () => {
    const depends = packageNames((await control()).Depends);
    const binaries = [PROGRAM, INSTALLED_FILES.find((f) => f.endsWith('.so'))];
    const missing = [];
    for (const binary of binaries) {
      const { stdout } = await run('readelf', ['-d', path.join(root, 'usr', binary)]);
      for (const [, soname] of stdout.matchAll(/\(NEEDED\).*\[(.+)\]/g)) {
        const { stdout: owners } = await run('dpkg', ['-S', `*/${soname}`]);
        const packages = owners.split('\n').filter(Boolean).flatMap((line) =>
          line.slice(0, line.indexOf(': ')).split(', ').map((p) => p.split(':')[0]));
        if (!packages.some((p) => depends.has(p))) missing.push(`${binary}: ${soname} (${packages})`);
      }
    }
    assert.deepEqual(missing, []);
  });

  // WebKit's player builds its pipeline at run time: qtdemux and autoaudiosink
  // (good), avdec_h264 (libav), playbin and the converters (base).
  test('depends on the GStreamer plugins that play the videos, and recommends the GL sink', async () => {
    const { Depends, Recommends } = await control();
    const depends = packageNames(Depends);
    for (const plugins of ['gstreamer1.0-plugins-base', 'gstreamer1.0-plugins-good', 'gstreamer1.0-libav']) {
      assert.ok(depends.has(plugins), `depends on ${plugins}`);
    }
    assert.deepEqual([...packageNames(Recommends)], ['gstreamer1.0-gl']);
  });

  test('holds exactly the install layout under /usr, owned by root, readable by all', async () => {
    const { stdout } = await run('dpkg-deb', ['-c', await debFile()]);
    const entries = stdout.trim().split('\n').map((line) => {
      const [, mode, owner, name] = /^(\S+) (\S+)\s+\d+ \S+ \S+ \.\/(.*)$/.exec(line);
      return { mode, owner, name };
    });
    assert.deepEqual(entries.filter((e) => e.owner !== 'root/root').map((e) => e.name), []);
    const files = entries.filter((e) => !e.mode.startsWith('d'));
    assert.deepEqual(files.map((e) => e.name).sort(), PACKAGED_FILES.map((f) => `usr/${f}`).sort());
    const expectedMode = (e) => (e.mode.startsWith('d') || e.name === `usr/${PROGRAM}` ? 'rwxr-xr-x' : 'rw-r--r--');
    assert.deepEqual(entries.filter((e) => e.mode.slice(1) !== expectedMode(e)).map((e) => `${e.mode} ${e.name}`), []);
  });

  test('names the desktop entry, the icon, the program and the manual page consistently', () => {
    const entry = readUnpacked('share/applications/com.halvic.orvanesystem.desktop');
    const key = (name) => new RegExp(`^${name}=(.*)$`, 'm').exec(entry)?.[1];
    assert.equal(`usr/bin/${key('Exec')}`, `usr/${PROGRAM}`);
    const icon = key('Icon');
    for (const size of ['scalable', '32x32', '128x128', '256x256']) {
      const file = `share/icons/hicolor/${size}/apps/${icon}.${size === 'scalable' ? 'svg' : 'png'}`;
      assert.ok(INSTALLED_FILES.includes(file), file);
    }
    assert.ok(INSTALLED_FILES.includes(`share/man/man1/${path.basename(PROGRAM)}.1.gz`));
    const metainfo = readUnpacked('share/metainfo/com.halvic.orvanesystem.metainfo.xml');
    assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${icon}\\.desktop</launchable>`));
  });

  test('has a newest changelog entry and metainfo release for this version', () => {
    const changelog = gunzipSync(readFileSync(path.join(root, 'usr/share/doc/orvane-system/changelog.gz'))).toString();
    assert.equal(/^orvane-system \(([^)]+)\)/.exec(changelog)?.[1], version);
    const metainfo = readUnpacked('share/metainfo/com.halvic.orvanesystem.metainfo.xml');
    assert.equal(/<release version="([^"]+)"/.exec(metainfo)?.[1], version);
  });
});

// Each validator is run as the ecosystem runs it; warnings count as failures,
// but one. The project has no homepage to name, and AppStream 1.0 (Debian 13)
// warns of the missing <url type="homepage">, where 0.16 (Debian 12) did not:
// that warning may stay, and no other. The package's lintian override answers
// lintian's AppStream check, which fails on any warning, for the same reason.
const NO_HOMEPAGE = /^\s*W: com\.halvic\.orvanesystem:~: url-homepage-missing\n/m;
describe('the validators', { skip }, () => {
  const validators = [
    { name: 'desktop-file-validate', args: () => [path.join(root, 'usr/share/applications/com.halvic.orvanesystem.desktop')],
      clean: /^$/ },
    { name: 'appstreamcli validate', args: () => ['validate', '--no-net', '--pedantic',
      path.join(root, 'usr/share/metainfo/com.halvic.orvanesystem.metainfo.xml')], clean: /^✔ Validation was successful\.\s*$/,
      tolerate: NO_HOMEPAGE, cleanWith: /^\s*✘ Validation failed: warnings: 1\s*$/ },
    { name: 'appstreamcli validate-tree', args: () => ['validate-tree', '--no-net', '--pedantic', root],
      clean: /^✔ Validation was successful\.\s*$/,
      tolerate: NO_HOMEPAGE, cleanWith: /^com\.halvic\.orvanesystem\.metainfo\.xml\n\s*✘ Validation failed: warnings: 1\s*$/ },
    // Informational tags (the hardening flags a Debian build would add) may stay.
    { name: 'lintian', args: async () => ['--fail-on', 'error,warning', await debFile()],
      clean: /^(running with root privileges is not recommended!\n|I: .*\n)*$/ },
  ];
  for (const { name, args, clean, tolerate, cleanWith } of validators) {
    test(`${name} reports nothing to fix`, async () => {
      const result = await check(name.split(' ')[0], await args());
      if (tolerate?.test(result.output)) {
        assert.match(result.output.replace(tolerate, ''), cleanWith, result.output);
      } else {
        assert.equal(result.code, 0, result.output);
        assert.match(result.output, clean);
      }
    });
  }
});
