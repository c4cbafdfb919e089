// For the start-up benchmark only: reports the first frame painted after a web
// view's document has loaded, as CLOCK_MONOTONIC milliseconds on standard
// error ("first-frame <ms>"), and the steps on the way there
// ("startup-mark <step> <ms>"): the process's static initialisation (every
// library loaded), the web view created, realised (its window's surface
// made) and mapped (the window shown), and its load started, committed and
// finished. The probe build of the program and the bare floor window share
// it, so both are measured the same way.
#pragma once

#include <gtk/gtk.h>
#include <time.h>
#include <webkit/webkit.h>

#include <cstdio>

namespace orvane::linux_shell {

inline double monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

inline void startup_mark(const char* step) {
  std::fprintf(stderr, "startup-mark %s %.3f\n", step, monotonic_ms());
  std::fflush(stderr);
}

struct StartupMarkAtLoad {
  StartupMarkAtLoad() { startup_mark("libraries-loaded"); }
};
inline const StartupMarkAtLoad startup_mark_at_load;

inline void first_frame_painted(GdkFrameClock* clock, gpointer) {
  std::fprintf(stderr, "first-frame %.3f\n", monotonic_ms());
  std::fflush(stderr);
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(first_frame_painted),
                                       nullptr);
}

// The next frame the view's window paints; a view that loaded before its
// window was shown waits until it is.
inline void watch_next_frame(GtkWidget* view, gpointer = nullptr) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(view);
  if (clock == nullptr) {
    g_signal_connect(view, "map", G_CALLBACK(watch_next_frame), nullptr);
    return;
  }
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(watch_next_frame), nullptr);
  g_signal_connect(clock, "after-paint", G_CALLBACK(first_frame_painted), nullptr);
  gtk_widget_queue_draw(view);
}

inline void first_frame_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) startup_mark("load-started");
  if (event == WEBKIT_LOAD_COMMITTED) startup_mark("load-committed");
  if (event != WEBKIT_LOAD_FINISHED) return;
  startup_mark("load-finished");
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(first_frame_load_changed),
                                       nullptr);
  watch_next_frame(GTK_WIDGET(view));
}

template <const char* Step>
void mark_once(GtkWidget* view, gpointer) {
  startup_mark(Step);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(mark_once<Step>), nullptr);
}
inline constexpr char kRealized[] = "view-realized";
inline constexpr char kMapped[] = "view-mapped";

// Call once, before the view starts loading.
inline void probe_first_frame(WebKitWebView* view) {
  startup_mark("web-view");
  g_signal_connect(view, "realize", G_CALLBACK(mark_once<kRealized>), nullptr);
  g_signal_connect(view, "map", G_CALLBACK(mark_once<kMapped>), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(first_frame_load_changed), nullptr);
}

}  // namespace orvane::linux_shell
