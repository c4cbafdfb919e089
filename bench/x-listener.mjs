// Starts one of the benchmarks' X listeners (x-press-times.py,
// x-damage-frames.py: a script of this folder that writes "ready" once it
// listens, then a line of words per event, on standard error) in `session`.
// Each line's words go to `onWords`; resolves once the listener is ready,
// with its `stop()`.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from '../harness/wait.mjs';

export async function startXListener(session, script, args, onWords) {
  const file = path.join(path.dirname(fileURLToPath(import.meta.url)), script);
  let ready = false;
  let rest = '';
  const listener = session.launch('python3', [file, ...args], session.env, (chunk) => {
    rest += chunk;
    let end;
    while ((end = rest.indexOf('\n')) >= 0) {
      const words = rest.slice(0, end).split(' ');
      if (words[0] === 'ready') ready = true;
      else onWords(words);
      rest = rest.slice(end + 1);
    }
  });
  await waitFor(`the listener ${script}`, async () => {
    if (listener.child.exitCode !== null) throw new Error(`${script} failed: ${listener.stderr()}`);
    return ready ? true : undefined;
  });
  return { stop: () => listener.child.kill('SIGTERM') };
}

// The monotonic clock x-damage-frames.py stamps its frames with, in ms.
export const monotonicMs = () => Number(process.hrtime.bigint()) / 1e6;

// The frames a window presents, from x-damage-frames.py: `framesIn(from, to)`
// counts those stamped in [from, to) of monotonicMs.
export async function watchFrames(session, windowId) {
  const frames = [];
  const listener = await startXListener(session, 'x-damage-frames.py', [windowId], ([word, at]) => {
    if (word === 'frame') frames.push(Number(at));
  });
  return {
    framesIn: (from, to) => frames.filter((t) => t >= from && t < to).length,
    stop: listener.stop,
  };
}
