// The frame probe build's page script (bench/probes/frame_probe.cpp injects it at
// document start; bench/frame-probe.mjs reads what it writes). It reports on
// the page's console, which WebKit writes to the program's standard error:
//
//   frame-probe t1,t2,...          every animation frame's time stamp, once a
//                                  second (ms of the page's clock)
//   frame-probe-press s1:h1,...    per press on the game canvas, the event's
//                                  own timeStamp and the time the game's
//                                  press handler began, once a second
//   frame-probe-mark <key> <t>     a key as the page received it, with the
//                                  time; the benchmark cuts its scenes there
//   frame-probe-origin <ms>        the page clock's origin on the wall clock
//                                  (ms since 1970), to set the page's times
//                                  beside the X server's
//   frame-probe-targets <json>     where the squares a press would hit are
//                                  now, in screen pixels, after every press
//                                  and four times a second, so that the
//                                  benchmark can press on squares without
//                                  screenshots; "black" lists the squares
//                                  still waiting to turn blue
//   frame-probe-blue f:d:t,...     per square turned blue, the time stamp of
//                                  the frame that first draws it blue, the
//                                  time that frame's drawing began, and the
//                                  square's own time to turn blue, once a
//                                  second (never from inside the frame, so
//                                  that the report costs that frame nothing)
//
// Keys the page does not use steer the probe, so that a benchmark can switch
// in one window between the game's own drawing and the floor, a frame that
// only fills the canvas with its background colour:
//   f  floor: the game's frames paint the background and nothing else
//   g  the game's own drawing again
//   b  the game goes into a blackout that lasts until it is left
//   r  the game's own blackout of 2 s, then a new round's start-up sequence
//   s  the game area without its shadow and round corners, to weigh what
//      repainting them around the canvas costs each frame
//   h  the navigation hints' pulse stops (the page's only other animation),
//      to weigh what it costs the game's frames
//   c  the plain crosshair pointer over the game area instead of the
//      game's own picture, to weigh what the picture costs a press
//   q  from now on the start-up squares show black for 0.7 to 1.1 s instead
//      of 3 or 4 s (the latency benchmark's samples; how they turn blue and
//      are drawn is the game's own)
(() => {
  // A press the benchmark sends reaches the page about this much later.
  const PRESS_DELIVERY_MS = 20;
  const stamps = [];
  const presses = [];
  const blues = [];
  let floor = false;
  let quick = false;
  const tick = (t) => {
    stamps.push(t.toFixed(3));
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);

  const game = () => (typeof maglevGame === 'object' ? maglevGame : null);

  const report = () => {
    const g = game();
    const canvas = document.getElementById('gameCanvas');
    if (!canvas || canvas.offsetParent === null) {
      console.log('frame-probe-targets null');
      return;
    }
    const dpr = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    const area = [box.left, box.top, box.right, box.bottom].map((v) => Math.round(v * dpr));
    const squares = [];
    const black = [];
    const centre = (t) => [Math.round((box.left + t.x + g.targetSize / 2) * dpr),
      Math.round((box.top + t.y + g.targetSize / 2) * dpr)];
    if (g) {
      for (const t of g.pressableTargets(performance.now() + PRESS_DELIVERY_MS)) squares.push(centre(t));
      if (g.isActive && !g.isBlackout) {
        for (const t of g.targets) if (t.isBlack) black.push([...centre(t), t.turnBlueTime]);
      }
    }
    console.log('frame-probe-targets ' + JSON.stringify({ area, squares, black }));
  };

  const patch = () => {
    if (typeof MaglevGame !== 'function') return;
    const proto = MaglevGame.prototype;
    const handle = proto.handleClick;
    proto.handleClick = function (e) {
      const began = performance.now();
      handle.call(this, e);
      presses.push(e.timeStamp.toFixed(3) + ':' + began.toFixed(3));
      report();
    };
    const update = proto.updateTargets;
    proto.updateTargets = function (time) {
      const waiting = this.isBlackout ? [] : this.targets.filter((t) => t.isBlack);
      update.call(this, time);
      const drawn = performance.now();
      for (const t of waiting) {
        if (!t.isBlack) blues.push(time.toFixed(3) + ':' + drawn.toFixed(3) + ':' + t.turnBlueTime.toFixed(3));
      }
    };
    const create = proto.createTarget;
    proto.createTarget = function (...args) {
      const t = create.apply(this, args);
      if (quick && t.isBlack) t.turnBlueTime = t.spawnTime + 700 + 400 * Math.random();
      return t;
    };
    const draw = proto.drawFrame;
    proto.drawFrame = function (ctx, time) {
      if (!floor) return draw.call(this, ctx, time);
      ctx.fillStyle = MaglevGame.BACKGROUND;
      ctx.fillRect(0, 0, this.width, this.height);
      // What the floor does not draw does not pile up for the next scene.
      this.clickSparks.length = 0;
      this.reactionTexts.length = 0;
    };
  };
  document.addEventListener('DOMContentLoaded', patch);
  console.log('frame-probe-origin ' + performance.timeOrigin.toFixed(3));

  window.addEventListener('keydown', (e) => {
    const g = game();
    if (e.key === 'f') floor = true;
    if (e.key === 'g') floor = false;
    if (e.key === 'b' && g && g.isActive) {
      g.triggerPhase();
      g.cancelBlackoutTimers();
    }
    if (e.key === 'r' && g && g.isActive && !g.isBlackout) g.triggerPhase();
    if (e.key === 'q') quick = true;
    if (e.key === 'c') {
      for (const element of document.querySelectorAll('#game-execution-area, #game-execution-area *'))
        element.style.setProperty('cursor', 'crosshair', 'important');
    }
    if (e.key === 's') {
      const area = document.getElementById('game-execution-area');
      if (area) {
        area.style.setProperty('box-shadow', 'none', 'important');
        area.style.setProperty('border-radius', '0', 'important');
      }
    }
    if (e.key === 'h') {
      for (const hint of document.querySelectorAll('.nav-hint')) hint.style.animationPlayState = 'paused';
    }
    console.log('frame-probe-mark ' + e.key + ' ' + performance.now().toFixed(3));
  }, true);

  setInterval(report, 250);
  setInterval(() => {
    if (stamps.length > 0) console.log('frame-probe ' + stamps.join(','));
    if (presses.length > 0) console.log('frame-probe-press ' + presses.join(','));
    if (blues.length > 0) console.log('frame-probe-blue ' + blues.join(','));
    stamps.length = 0;
    presses.length = 0;
    blues.length = 0;
  }, 1000);
})();
