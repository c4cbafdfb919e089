#include "click_guard.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace orvane::linux_shell {

void ActivationClicks::took_focus(std::uint32_t server_time) {
  if (!lost_focus_) return;
  activation_time_ = server_time;
  lost_focus_ = false;
}

void ActivationClicks::became_active(std::int64_t now) {
  activated_at_ = now;
  pressed_since_activation_ = last_press_ != 0 && activated_at_ - last_press_ <= kActivationBurst;
}

void ActivationClicks::became_inactive() {
  // The next WM_TAKE_FOCUS names the next activation; until one does, the
  // last one's time stamp says nothing.
  lost_focus_ = true;
  activation_time_ = 0;
}

bool ActivationClicks::swallows_press(bool window_active, std::uint32_t press_time,
                                      std::int64_t now) {
  bool activating_press = false;
  if (activation_time_ != 0)
    activating_press = static_cast<std::int32_t>(press_time - activation_time_) <= 0;
  else
    activating_press =
        window_active && !pressed_since_activation_ && now - activated_at_ <= kActivationBurst;
  pressed_since_activation_ = true;
  last_press_ = now;
  return !window_active || activating_press;
}

namespace {

ClickGuard& guard_of(gpointer data) { return *static_cast<ClickGuard*>(data); }

void on_press(GtkGestureClick* gesture, int, double, double, gpointer data) {
  ClickGuard& guard = guard_of(data);
  const guint32 press_time =
      gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture));
  const bool swallow = guard.clicks().swallows_press(gtk_window_is_active(guard.window()),
                                                     press_time, g_get_monotonic_time());
  gtk_gesture_set_state(GTK_GESTURE(gesture),
                        swallow ? GTK_EVENT_SEQUENCE_CLAIMED : GTK_EVENT_SEQUENCE_DENIED);
}

void on_active_changed(GObject*, GParamSpec*, gpointer data) {
  ClickGuard& guard = guard_of(data);
  if (gtk_window_is_active(guard.window()))
    guard.clicks().became_active(g_get_monotonic_time());
  else
    guard.clicks().became_inactive();
}

#ifdef GDK_WINDOWING_X11
// GTK 4.18 deprecates its whole X11 API, with no replacement, since the X11
// backend is to go in GTK 5; the backend and these calls work as before.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
gboolean watch_take_focus(GdkX11Display* display, gpointer xevent, gpointer data) {
  ClickGuard& guard = guard_of(data);
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type != ClientMessage || !guard.clicks().awaits_take_focus()) return FALSE;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(guard.window()));
  if (surface == nullptr || event->xclient.window != gdk_x11_surface_get_xid(surface)) return FALSE;
  GdkDisplay* gdk_display = GDK_DISPLAY(display);
  if (event->xclient.message_type != gdk_x11_get_xatom_by_name_for_display(gdk_display, "WM_PROTOCOLS") ||
      static_cast<Atom>(event->xclient.data.l[0]) !=
          gdk_x11_get_xatom_by_name_for_display(gdk_display, "WM_TAKE_FOCUS"))
    return FALSE;
  guard.clicks().took_focus(static_cast<guint32>(event->xclient.data.l[1]));
  return FALSE;
}
G_GNUC_END_IGNORE_DEPRECATIONS
#endif

}  // namespace

void ClickGuard::install(GtkWindow* window) {
  window_ = window;
  GtkGesture* gesture = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
  g_signal_connect(gesture, "pressed", G_CALLBACK(on_press), this);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(gesture));
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), this);
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GDK_IS_X11_DISPLAY(display)) {
    x11_display_ = GRef<GdkDisplay>::adopt(GDK_DISPLAY(g_object_ref(display)));
    g_signal_connect(display, "xevent", G_CALLBACK(watch_take_focus), this);
  }
#endif
}

ClickGuard::~ClickGuard() {
  // The window's handlers went with the window; the display outlives it.
  if (x11_display_) g_signal_handlers_disconnect_by_data(x11_display_.get(), this);
}

}  // namespace orvane::linux_shell
