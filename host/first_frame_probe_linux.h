// For the start-up benchmark only: reports the first frame painted after a web
// view's document has loaded, as CLOCK_MONOTONIC milliseconds on standard
// error ("first-frame <ms>"). The probe build of the program and the bare
// floor window share it, so both are measured the same way.
#pragma once

#include <gtk/gtk.h>
#include <time.h>
#include <webkit/webkit.h>

#include <cstdio>

namespace orvane::linux_shell {

inline void first_frame_painted(GdkFrameClock* clock, gpointer) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "first-frame %.3f\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
  std::fflush(stderr);
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(first_frame_painted),
                                       nullptr);
}

inline void first_frame_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(first_frame_load_changed),
                                       nullptr);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
  if (clock == nullptr) return;
  g_signal_connect(clock, "after-paint", G_CALLBACK(first_frame_painted), nullptr);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

// Call once, before the view starts loading.
inline void probe_first_frame(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(first_frame_load_changed), nullptr);
}

}  // namespace orvane::linux_shell
