// mulberry32: small, fast, and the same sequence everywhere. The generator
// closes over nothing, so its source (seededRandom.toString()) also runs
// inside a page, where tests and the video recorder seed the game with it.
export function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A page script expression that evaluates to a generator seeded with `seed`.
export const seededRandomSource = (seed) => `(${seededRandom.toString()})(${Number(seed)})`;
