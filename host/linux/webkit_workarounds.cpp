#include "webkit_workarounds.h"

#include <glib.h>

#include <string_view>

#include "gl_renderer.h"

namespace orvane::linux_shell {

namespace {

// The WebKitGTK the shell builds against and after: its canvas has been
// drawn by Skia since 2.46, whose webkit_settings_set_enable_2d_canvas_acceleration
// the shell calls. A WebKitGTK 3 is not assumed to have the faults.
bool skia_webkit(WebKitVersion webkit) {
  return webkit.major == 2 && webkit.minor >= 46;
}

// Set and not "0", as WebKit reads its own switches.
bool switched_on(const char* value) {
  return value != nullptr && std::string_view(value) != "0";
}

}  // namespace

// The canvas. Measured on WebKitGTK 2.50.6 (Debian 12). Its GPU-accelerated
// 2D canvas (Skia on GL) kills the web process during play: a release
// assertion (SIGILL) while the canvas's GL fence is created in
// GrDrawingManager::flush, with heap corruption beside it, once the game
// keeps drawing new sparks, verdicts and squares. The game's canvas drawn by
// Skia on the CPU did not crash once, at about the same frame times
// (bench/canvas-acceleration.mjs measures both). Later versions were not
// measured and keep the workaround.
// It can go when a newer WebKitGTK survives the game's drawing without us:
// `node bench/crash-soak.mjs --page bench/canvas-crash/index.html`
// shows that page in WebKit's own MiniBrowser, whose canvas is accelerated,
// and counts the web processes that died.
//
// GL compositing. Measured on WebKitGTK 2.50.6 with Mesa 22.3.6's llvmpipe
// (Debian 12, no GPU). There WebKit's threaded GL compositor faults inside
// the rasteriser (swrast_dri.so) during play even with the canvas on the
// CPU; the page is then painted by Skia on the CPU and composited without
// GL. A real GPU keeps GL compositing.
// Without GL compositing a video drawn by WebKit waits in its streaming
// thread for the main thread to draw each frame, so the page must not let
// the element loop by itself (see playDemoVideo in the document).
// It can go when, on a machine without a GPU, `node bench/crash-soak.mjs
// --page bench/canvas-crash/index.html
// --browser-arg=--enable-2d-canvas-acceleration=false` sees no web process
// die (the kernel's trap line names swrast_dri.so when it does). On
// WebKitGTK 2.54.3 with Mesa 25.0.7 (Debian 13) it saw none die in 6 runs,
// too few to let 2.54 go without it.
// On Debian 12 both workarounds together also halve the time from a frame
// to its pixels: a bare window showed a square blue 34 ms after the frame
// that drew it with WebKit's GL compositing and GPU canvas, 17 ms with
// neither (medians at scale 1; 37 and 21 ms at scale 2;
// bench/reaction-latency.mjs --floors bare,settings), and the program's web
// process holds 185 MiB against a bare window's 270 (bench/startup-bench.mjs).
// Before they go, those should be measured on the machine in question too.
WebKitChoice choose_webkit_workarounds(WebKitVersion webkit, bool software_gl,
                                       UserWebKitSettings user) {
  WebKitChoice choice;
  if (!skia_webkit(webkit)) return choice;
  choice.canvas_on_cpu = user.skia_cpu_rendering == nullptr;
  choice.composite_without_gl = software_gl && !switched_on(user.force_compositing);
  return choice;
}

// Without a GPU the GL can only be a software one, and asking it costs the
// start-up a GL context on the way to the web view, before the web process
// starts. On Debian 13 (no GPU, GTK drawing with Cairo) the program reached
// its web view 10 ms after the bare floor with the context (one run), and
// from 4 ms before to 3 ms after it without (three runs; bench/startup-bench.mjs,
// medians of 9 to 15 starts each).
bool asks_gl_renderer(WebKitVersion webkit, GlOffer offer, UserWebKitSettings user) {
  return offer == GlOffer::gpu &&
         choose_webkit_workarounds(webkit, true, user).composite_without_gl;
}

void apply_webkit_workarounds(WebKitSettings* settings, GdkDisplay* display) {
  const UserWebKitSettings user{g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"),
                                g_getenv("WEBKIT_FORCE_COMPOSITING_MODE")};
  const WebKitVersion webkit{webkit_get_major_version(), webkit_get_minor_version()};
  WebKitChoice choice = choose_webkit_workarounds(webkit, true, user);
  if (choice.composite_without_gl && asks_gl_renderer(webkit, machine_gl_offer(), user))
    choice = choose_webkit_workarounds(webkit, is_software_renderer(gl_renderer(display)), user);
  if (choice.canvas_on_cpu) webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  if (choice.composite_without_gl)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace orvane::linux_shell
