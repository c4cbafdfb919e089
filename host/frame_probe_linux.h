// For the frame benchmarks only: a script in the page that reports the time
// stamp of every animation frame on standard error, once a second, as a
// console line "frame-probe t1,t2,..." (ms of the page's clock). WebKit
// writes console messages there itself when asked to (the setting says
// "stdout"; the web process writes them to standard error), so the probe
// needs no script bridge of its own.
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
  const tick = (t) => { stamps.push(t.toFixed(3)); requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  setInterval(() => {
    if (stamps.length === 0) return;
    console.log('frame-probe ' + stamps.join(','));
    stamps.length = 0;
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
