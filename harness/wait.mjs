// Waiting without a fixed pause where a condition can be polled.

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Polls `probe` until it returns a value other than undefined, or fails after
// `limitMs` with the last error seen. The limit only bounds a hung run.
export async function waitFor(what, probe, limitMs = 20000) {
  const end = Date.now() + limitMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (error) {
      last = error.message;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? ` (${last})` : ''}`);
    await sleep(100);
  }
}
