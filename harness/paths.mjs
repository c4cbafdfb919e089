// Where the checkout and the build under test are. Every test, benchmark and
// tool finds the build through buildDir(), so a build folder outside the
// checkout works as well as <repo>/build.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export function buildDir() {
  return process.env.ORVANE_BUILD_DIR || path.join(repoRoot, 'build');
}

// The programs the build makes, by what they are for.
export const programs = {
  real: () => path.join(buildDir(), 'host', 'orvane-system'),
  fixture: () => path.join(buildDir(), 'host', 'fixture', 'orvane-system-fixture'),
  // The program with every animation frame's time stamp on standard error.
  frames: () => path.join(buildDir(), 'host', 'frames', 'orvane-system-frames'),
  // The program whose table holds the videos, for WebKit's own media path.
  webkitMedia: () => path.join(buildDir(), 'host', 'webkit-media', 'orvane-system-webkit-media'),
  assetServer: () => path.join(buildDir(), 'host', 'asset-server'),
};

// The folder of the start-up probes (the probe program and the bare floor window).
export const probeDir = () => path.join(buildDir(), 'host', 'probe');

// The committed pictures and videos.
export const mediaDir = path.join(repoRoot, 'media');
