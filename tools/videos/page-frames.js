// Injected into every recorded page before its own scripts, after
// playwright's fake clock. It makes the page's frames those of the video:
//
// - requestAnimationFrame callbacks run on the fake clock at whole multiples
//   of 1/60 s (rounded to the clock's milliseconds), all callbacks of one
//   frame together with one time stamp, so advancing the clock to the next
//   frame time runs exactly one frame;
// - CSS animations and transitions are paused and set to the fake time each
//   frame, so a pulsing hint or a hover fade moves as it would at 60 Hz;
// - a layer above everything draws what a screenshot lacks: the pointer (the
//   page's own cursor image where it sets one, an arrow elsewhere) and the
//   caption, and where a scene asks for it a soft ring around the pointer, as
//   screen recordings of tutorials show it: the practice areas' own cursor is
//   a 4-pixel dot, about 3.6 px in the overlay.
(() => {
  const FRAME_MS = 1000 / 60;
  const frameTime = (index) => Math.round(index * FRAME_MS);
  // The first frame time strictly after `now`.
  const nextFrameAfter = (now) => {
    let index = Math.floor(now / FRAME_MS);
    while (frameTime(index) <= now) index += 1;
    return frameTime(index);
  };

  let callbacks = new Map();
  let nextId = 1;
  let frameTimer = null;

  function runFrame() {
    frameTimer = null;
    const due = callbacks;
    callbacks = new Map();
    const stamp = performance.now();
    for (const callback of due.values()) {
      try {
        callback(stamp);
      } catch (error) {
        setTimeout(() => { throw error; }, 0);
      }
    }
  }

  window.requestAnimationFrame = (callback) => {
    const id = nextId;
    nextId += 1;
    callbacks.set(id, callback);
    if (frameTimer === null) {
      const now = performance.now();
      frameTimer = setTimeout(runFrame, nextFrameAfter(now) - now);
    }
    return id;
  };
  window.cancelAnimationFrame = (id) => {
    callbacks.delete(id);
  };

  // ---- CSS animations on the fake clock ----

  // An animation counts from the first frame that sees it, not from when
  // the page's real clock started it, which differs from run to run.
  const animationStarts = new WeakMap();
  function driveAnimations() {
    const now = performance.now();
    for (const animation of document.getAnimations()) {
      if (!animationStarts.has(animation)) {
        animationStarts.set(animation, now);
        animation.pause();
      }
      animation.currentTime = now - animationStarts.get(animation);
    }
  }

  // ---- the recorder's layer ----

  // An ordinary arrow pointer, 13 by 20, hot spot at its tip.
  const ARROW = 'data:image/svg+xml,' + encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="15" height="22" viewBox="0 0 15 22">'
    + '<path d="M1.5 1.5 L1.5 17.5 L5.4 13.9 L8.2 20.2 L10.9 19 L8.2 12.9 L13.5 12.9 Z" '
    + 'fill="#fff" stroke="#000" stroke-width="1.2" stroke-linejoin="round"/></svg>');
  const ARROW_HOTSPOT = [1.5, 1.5];

  // The highlight ring: 60 px across with a 3 px amber rim, filled faintly,
  // so the page's own cursor stays visible inside it; about 32 px across in
  // the overlay of a 1280 by 800 window.
  const RING = 60;
  const RING_CSS = `position:absolute;left:0;top:0;width:${RING}px;height:${RING}px;border-radius:50%;`
    + 'box-sizing:border-box;border:3px solid rgba(236,150,0,0.9);background:rgba(255,205,40,0.28);'
    + 'box-shadow:0 0 0 1px rgba(255,255,255,0.7),0 0 6px rgba(120,70,0,0.35);display:none;';

  let layer = null;
  let pointer = null;
  let ring = null;
  const captionBoxes = [];
  const cursorCache = new Map();

  function ensureLayer() {
    if (layer && layer.isConnected) return;
    layer = document.createElement('div');
    layer.style.cssText = 'position:fixed;inset:0;z-index:2147483647;pointer-events:none;'
      + 'overflow:hidden;contain:strict;';
    pointer = document.createElement('img');
    pointer.style.cssText = 'position:absolute;left:0;top:0;display:none;';
    ring = document.createElement('div');
    ring.style.cssText = RING_CSS;
    layer.append(ring, pointer);
    captionBoxes.length = 0;
    document.documentElement.append(layer);
  }

  // The image and hot spot the page asks for at (x, y), or the arrow.
  function cursorAt(x, y) {
    const element = document.elementFromPoint(x, y);
    const value = element ? getComputedStyle(element).cursor : 'default';
    if (!cursorCache.has(value)) {
      const match = /url\("?([^")]+)"?\)\s*(-?[\d.]+)?\s*(-?[\d.]+)?/.exec(value);
      cursorCache.set(value, match
        ? { src: match[1], hotspot: [Number(match[2] || 0), Number(match[3] || 0)] }
        : { src: ARROW, hotspot: ARROW_HOTSPOT });
    }
    return cursorCache.get(value);
  }

  // state: { pointer: [x, y] or null, ring: boolean, captions: [{ text, style, opacity }] }
  function drawLayer(state) {
    ensureLayer();
    if (state.pointer) {
      const [x, y] = state.pointer;
      const cursor = cursorAt(x, y);
      if (pointer.getAttribute('src') !== cursor.src) pointer.src = cursor.src;
      pointer.style.display = 'block';
      pointer.style.transform = `translate(${x - cursor.hotspot[0]}px, ${y - cursor.hotspot[1]}px)`;
    } else {
      pointer.style.display = 'none';
    }
    if (state.pointer && state.ring) {
      ring.style.display = 'block';
      ring.style.transform = `translate(${state.pointer[0] - RING / 2}px, ${state.pointer[1] - RING / 2}px)`;
    } else {
      ring.style.display = 'none';
    }
    state.captions.forEach((wanted, i) => {
      if (!captionBoxes[i]) {
        captionBoxes[i] = document.createElement('div');
        layer.insertBefore(captionBoxes[i], ring);
      }
      const box = captionBoxes[i];
      const css = 'position:absolute;text-align:center;text-transform:uppercase;white-space:pre-line;'
        + wanted.style;
      if (box.dataset.css !== css) {
        box.dataset.css = css;
        box.style.cssText = css;
      }
      if (box.textContent !== wanted.text) box.textContent = wanted.text;
      box.style.opacity = String(wanted.opacity);
    });
    for (let i = state.captions.length; i < captionBoxes.length; i += 1) captionBoxes[i].style.opacity = '0';
  }

  // Called by the recorder after the clock has run a frame, before the
  // screenshot. Resolves, once the pointer's image is ready to be painted,
  // to what lies under the pointer (for the recorder's trace).
  window.orvaneRecorderFrame = async (state) => {
    driveAnimations();
    drawLayer(state);
    if (!pointer.complete) await pointer.decode().catch(() => {});
    const under = state.pointer ? document.elementFromPoint(...state.pointer) : null;
    return under ? under.id || under.getAttribute('class') || under.tagName.toLowerCase() : '';
  };
})();
