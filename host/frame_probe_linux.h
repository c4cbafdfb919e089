// For the frame benchmarks only: a script in the page that reports on
// standard error, as console lines (WebKit writes console messages there
// itself when asked to: the setting says "stdout", the web process writes
// them to standard error; so the probe needs no script bridge of its own):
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
//   frame-probe-targets <json>     where the game's hittable squares are now,
//                                  in screen pixels, after every press and
//                                  four times a second, so that the benchmark
//                                  can press on squares without screenshots
//
// Keys the page does not use steer the probe, so that a benchmark can switch
// in one window between the game's own drawing and the floor, a frame that
// only fills the canvas with its background colour:
//   f  floor: the game's frames paint the background and nothing else
//   g  the game's own drawing again
//   b  the game goes into a blackout that lasts until it is left
//
// ORVANE_PROBE_CANVAS_ACCELERATION=1 turns WebKit's accelerated 2D canvas
// back on, and ORVANE_PROBE_GL_COMPOSITING=1 its GL compositing, so that the
// ways of drawing the game can be measured side by side; only this probe
// build looks at them.
#pragma once

#include <webkit/webkit.h>

#include <cstdlib>
#include <cstring>

namespace orvane::linux_shell {

inline constexpr char kFrameProbeScript[] = R"js(
(() => {
  const stamps = [];
  const presses = [];
  let floor = false;
  const tick = (t) => { stamps.push(t.toFixed(3)); requestAnimationFrame(tick); };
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
    const now = performance.now();
    const squares = [];
    if (g && g.isActive && !g.isBlackout) {
      for (const t of g.targets) {
        if (t.isBlack && t.turnBlueTime > now) continue;
        if (t.isLatent && now - t.spawnTime < g.blankPeriod + 20) continue;
        squares.push([Math.round((box.left + t.x + g.targetSize / 2) * dpr),
          Math.round((box.top + t.y + g.targetSize / 2) * dpr)]);
      }
    }
    console.log('frame-probe-targets ' + JSON.stringify({ area, squares }));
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
    const draw = proto.drawFrame;
    proto.drawFrame = function (ctx, time) {
      if (!floor) return draw.call(this, ctx, time);
      ctx.fillStyle = '#eae4d3';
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
    console.log('frame-probe-mark ' + e.key + ' ' + performance.now().toFixed(3));
  }, true);

  setInterval(report, 250);
  setInterval(() => {
    if (stamps.length > 0) console.log('frame-probe ' + stamps.join(','));
    if (presses.length > 0) console.log('frame-probe-press ' + presses.join(','));
    stamps.length = 0;
    presses.length = 0;
  }, 1000);
})();
)js";

// Call once, after the shell has applied its own settings.
inline void probe_frames(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  auto asked = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
  };
  if (asked("ORVANE_PROBE_CANVAS_ACCELERATION"))
    webkit_settings_set_enable_2d_canvas_acceleration(settings, TRUE);
  if (asked("ORVANE_PROBE_GL_COMPOSITING"))
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  WebKitUserScript* script = webkit_user_script_new(
      kFrameProbeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

}  // namespace orvane::linux_shell
