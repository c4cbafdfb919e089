// The engine's floor for the reaction-latency benchmark: the least a GTK 4
// and WebKitGTK 6.0 program does to turn a square blue and take a press on
// it. One full-screen window, one web view, and a page with only a canvas
// the size of the game's area, redrawn every animation frame as the game
// redraws its own (background, then one square), the square black for 0.7 to
// 1.1 s, then blue until a press lands on it, when it moves. It reports what
// the frame probe build reports for the game (bench/probes/frame-probe-page.js),
// in the same console lines: frame-probe-origin, frame-probe-targets (with
// "black"), frame-probe-blue and frame-probe-press.
//
//   latency-floor [--program-settings] [--hints]
//
// --program-settings gives the window the program's choice of GTK renderer
// (host/linux/gtk_workarounds.cpp) and the web view its WebKit settings
// (host/linux/webkit_workarounds.cpp), so
// that what those cost can be set apart from the engine's own chain.
// --hints adds the program's bottom bar with its two navigation hints
// pulsing in its corners (ui/style.css), the page's one animation besides
// the game's, and puts the canvas where the game's area lies: the window's
// changed area each frame then reaches from the canvas to the bar's
// corners, as the program's does.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>

#include "gobject_ptr.h"
#include "gtk_workarounds.h"
#include "webkit_workarounds.h"

namespace {

using orvane::linux_shell::GRef;

constexpr char kPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
html,body{margin:0;height:100%;background:#fff;overflow:hidden}
body{display:flex;justify-content:center;align-items:center}
canvas{width:32.41vh;height:38.9vh;display:block}
#bar{position:fixed;left:0;right:0;bottom:0;height:8vh;background:#4b3996}
#bar span{position:absolute;top:50%;transform:translateY(-50%);color:rgba(255,255,255,0.9);
font:600 1.5vh sans-serif;letter-spacing:0.1vw;animation:pulse 2s infinite}
@keyframes pulse{0%{opacity:0.6}50%{opacity:1}100%{opacity:0.6}}
</style></head><body><canvas id="c"></canvas><script>
if (location.hash === '#hints') {
  // The canvas where the game's area lies in the program's window, below its
  // instruction band.
  document.body.style.alignItems = 'flex-start';
  document.getElementById('c').style.marginTop = '7.41vh';
  document.body.insertAdjacentHTML('beforeend',
    '<div id="bar"><span style="left:4vw">1 to go back</span><span style="right:4vw">2 to continue</span></div>');
}
const canvas = document.getElementById('c');
const ctx = canvas.getContext('2d', { alpha: false });
const dpr = window.devicePixelRatio || 1;
let width = 0;
let height = 0;
let side = 0;
const size = () => {
  const box = canvas.getBoundingClientRect();
  width = Math.round(box.width);
  height = Math.round(box.height);
  side = window.innerHeight * 0.02087;
  canvas.width = width * dpr;
  canvas.height = height * dpr;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
};
size();
window.addEventListener('resize', size);
const square = { x: 0, y: 0, black: true, due: 0 };
const place = () => {
  square.x = Math.random() * (width - side);
  square.y = Math.random() * (height - side);
  square.black = true;
  square.due = performance.now() + 700 + 400 * Math.random();
};
place();
const blues = [];
const presses = [];
const frame = (time) => {
  let turned = false;
  if (square.black && square.due <= time) {
    square.black = false;
    turned = true;
  }
  const drawn = performance.now();
  ctx.fillStyle = '#eae4d3';
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = square.black ? '#000000' : '#6887a1';
  ctx.fillRect(square.x, square.y, side, side);
  if (turned) blues.push(time.toFixed(3) + ':' + drawn.toFixed(3) + ':' + square.due.toFixed(3));
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
const report = () => {
  const box = canvas.getBoundingClientRect();
  const centre = [Math.round((box.left + square.x + side / 2) * dpr),
    Math.round((box.top + square.y + side / 2) * dpr)];
  const area = [box.left, box.top, box.right, box.bottom].map((v) => Math.round(v * dpr));
  const waiting = square.black && square.due > performance.now() + 20;
  console.log('frame-probe-targets ' + JSON.stringify({ area,
    squares: waiting ? [] : [centre], black: square.black ? [[...centre, square.due]] : [] }));
};
canvas.addEventListener('mousedown', (e) => {
  const began = performance.now();
  if (e.button !== 0) return;
  const box = canvas.getBoundingClientRect();
  const x = e.clientX - box.left;
  const y = e.clientY - box.top;
  if (!square.black && x >= square.x && x <= square.x + side && y >= square.y && y <= square.y + side) place();
  presses.push(e.timeStamp.toFixed(3) + ':' + began.toFixed(3));
  report();
});
console.log('frame-probe-origin ' + performance.timeOrigin.toFixed(3));
setInterval(report, 250);
setInterval(() => {
  if (blues.length) console.log('frame-probe-blue ' + blues.join(','));
  if (presses.length) console.log('frame-probe-press ' + presses.join(','));
  blues.length = 0;
  presses.length = 0;
}, 1000);
</script></body></html>)html";

}  // namespace

int main(int argc, char** argv) {
  bool program_settings = false;
  bool hints = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--program-settings") == 0) {
      program_settings = true;
    } else if (std::strcmp(argv[i], "--hints") == 0) {
      hints = true;
    } else {
      std::fprintf(stderr, "usage: %s [--program-settings] [--hints]\n", argv[0]);
      return 2;
    }
  }
  if (program_settings) orvane::linux_shell::choose_renderer_before_gtk();
  if (!gtk_init_check()) return 101;
  auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  if (program_settings)
    orvane::linux_shell::apply_webkit_workarounds(settings.get(), gdk_display_get_default());
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, "latency-floor");
  gtk_window_set_default_size(window, 800, 600);
  gtk_window_fullscreen(window);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(), nullptr));
  gtk_window_set_child(window, view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage,
                            hints ? "about:blank#hints" : "about:blank");
  gtk_window_present(window);
  gtk_widget_grab_focus(view);
  while (g_list_model_get_n_items(gtk_window_get_toplevels()) > 0)
    g_main_context_iteration(nullptr, TRUE);
  return 0;
}
