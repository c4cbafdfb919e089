// Where the checkout and the build under test are. Every test, benchmark and
// tool finds the build through buildDir(), so a build folder outside the
// checkout works as well as <repo>/build.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export function buildDir() {
  return process.env.ORVANE_BUILD_DIR || path.join(repoRoot, 'build');
}

// What the build makes for whom, each below the build folder in the folder
// of the part of the tree that builds it: the product's programs in host/
// (where the README runs them), the tests' in tests/, the benchmarks' in
// bench/, the harness's own in harness/.
const BUILT = {
  real: ['host', 'orvane-system'],
  assetServer: ['host', 'asset-server'],
  fixture: ['tests', 'host', 'fixture', 'orvane-system-fixture'],
  // Loaded with LD_PRELOAD, makes thread creation fail.
  failThread: ['tests', 'fail-thread.so'],
  // The program with every animation frame's time stamp on standard error.
  frames: ['bench', 'frames', 'orvane-system-frames'],
  // The program whose table holds the videos, for WebKit's own media path.
  webkitMedia: ['bench', 'webkit-media', 'orvane-system-webkit-media'],
  // The folder of the start-up probes (the probe program and the bare floor windows).
  probeDir: ['bench', 'probe'],
  waylandInput: ['harness', 'wayland-input'],
};

// Each of the above as a function that gives its path in the build under test.
export const built = Object.fromEntries(
  Object.entries(BUILT).map(([name, parts]) => [name, () => path.join(buildDir(), ...parts)]));

// The programs, by what they are for.
export const programs = {
  real: built.real, fixture: built.fixture, frames: built.frames, assetServer: built.assetServer,
  webkitMedia: built.webkitMedia,
};
export const probeDir = built.probeDir;

// The committed pictures and videos.
export const mediaDir = path.join(repoRoot, 'media');
