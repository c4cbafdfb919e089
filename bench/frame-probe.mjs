// Reads what the frame probe build (BUILD/bench/frames/orvane-system-frames,
// with bench/probes/frame-probe-page.js in its page) reports. WebKit writes the
// page's console lines to the program's standard error, one "... CONSOLE LOG
// frame-probe..." line each; every time is in ms of the page's clock.
import { startXListener } from './x-listener.mjs';

// CLOCK_MONOTONIC minus the wall clock, in ms, now.
const monotonicOffset = () => Number(process.hrtime.bigint()) / 1e6 - Date.now();

export class ProbeReader {
  constructor() {
    this.stamps = [];      // every animation frame's time stamp
    this.presses = [];     // { event, handler }: the event's timeStamp, the handler's start
    this.marks = [];       // { key, time }: keys as the page received them
    this.blues = [];       // { frame, drawn, due }: squares turned blue (see the page)
    this.targets = null;   // { area, squares, black } in screen pixels, or null off the game
    this.targetReports = 0;  // how many target reports have come
    this.monotonicOrigin = null;  // the page clock's 0 on CLOCK_MONOTONIC, in ms
    this.rest = '';
  }

  // Feeds a chunk of the program's standard error.
  feed(chunk) {
    this.rest += chunk;
    let end;
    while ((end = this.rest.indexOf('\n')) >= 0) {
      this.line(this.rest.slice(0, end));
      this.rest = this.rest.slice(end + 1);
    }
  }

  // Reads what `app` (as session.launch gives it) has written so far, and
  // from now on everything it writes.
  attach(app) {
    this.feed(app.stderr());
    app.child.stderr.on('data', (chunk) => this.feed(chunk));
    return this;
  }

  line(text) {
    const at = text.indexOf('frame-probe');
    if (at < 0) return;
    const [kind, ...fields] = text.slice(at).split(' ');
    const value = fields.join(' ');
    if (kind === 'frame-probe') {
      this.stamps.push(...value.split(',').map(Number));
    } else if (kind === 'frame-probe-press') {
      for (const pair of value.split(',')) {
        const [event, handler] = pair.split(':').map(Number);
        this.presses.push({ event, handler });
      }
    } else if (kind === 'frame-probe-blue') {
      for (const triple of value.split(',')) {
        const [frame, drawn, due] = triple.split(':').map(Number);
        this.blues.push({ frame, drawn, due });
      }
    } else if (kind === 'frame-probe-mark') {
      this.marks.push({ key: fields[0], time: Number(fields[1]) });
    } else if (kind === 'frame-probe-origin') {
      // The page gives its origin on the wall clock as it stands now; the
      // wall clock is slewed against the monotonic one, so it is set beside
      // the monotonic clock at once.
      this.monotonicOrigin = Number(value) + monotonicOffset();
    } else if (kind === 'frame-probe-targets') {
      this.targets = JSON.parse(value);
      this.targetReports += 1;
    }
  }
}

// The X server's time (CLOCK_MONOTONIC, ms) of every button-1 press in
// `session`, from bench/x-press-times.py (on its standard error), or in a
// Wayland session the pointer's. Resolves once it listens.
export async function watchPresses(session) {
  if (session.kind !== 'x11') {
    // A Wayland session's pointer stamps each press itself (CLOCK_MONOTONIC
    // ms), and the compositor hands that stamp on with the press.
    const watcher = { presses: [], ready: true };
    const click = session.click.bind(session);
    session.click = async (...args) => {
      const pressed = await click(...args);
      watcher.presses.push(pressed);
      return pressed;
    };
    return watcher;
  }
  const watcher = { presses: [] };
  await startXListener(session, 'x-press-times.py', [], ([word, button, time]) => {
    if (word === 'press' && button === '1') watcher.presses.push(Number(time));
  });
  return watcher;
}

// Each press the page handled, set beside the X server's press before it:
// { delay, stampOffset }, the handler's start and the event's timeStamp less
// the X server's time of the press, in ms. `reader` must have the origin.
export function pressDelays(reader, xPresses, presses = reader.presses) {
  const result = [];
  for (const { event, handler } of presses) {
    const handled = handler + reader.monotonicOrigin;
    // The page's times are whole ms, the server's too: allow a ms either way.
    const pressed = xPresses.filter((t) => t <= handled + 1).pop();
    if (pressed === undefined) continue;
    result.push({ delay: handled - pressed, stampOffset: event + reader.monotonicOrigin - pressed });
  }
  return result;
}
