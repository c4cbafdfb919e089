// A press that arrives while the window is not the active one only activates
// it: a capture-phase gesture claims the whole press, so the page sees
// neither the press nor its release.
//
// By the time GTK hands over the press, the focus change it caused has often
// been applied already, so "not active" alone misses it. On X11 the window
// manager tells the window which event activated it: WM_TAKE_FOCUS carries the
// time stamp of that press (or key), and the replayed press has the same one.
//
// Elsewhere nothing names the activating event. A Wayland compositor gives
// the keyboard focus (which is what makes a GTK window active) and then the
// press, in one burst: under sway the window became active 0 to 1 ms before
// GTK handed over the press, in 6 of 6 clicks, with or without a rest before
// the press; sway's XWayland sends WM_TAKE_FOCUS with CurrentTime, and the
// X11 focus then came 1 ms before the press or just after it. A person's own
// press, after a window became active by the keyboard, comes far later. So
// the first press since the window became active, arriving within
// kActivationBurst of it, is the activating one; a press that came just
// before the focus (and found the window inactive) was.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

#include "gobject_ptr.h"

namespace orvane::linux_shell {

constexpr std::int64_t kActivationBurst = 50 * 1000;  // microseconds

// Which presses only activate the window, told from the window's activations,
// the window manager's WM_TAKE_FOCUS and the presses themselves. Server times
// are the X server's wrapping milliseconds; `now` is the monotonic clock in
// microseconds.
class ActivationClicks {
 public:
  // Whether the window has lost the focus since the last WM_TAKE_FOCUS, so
  // that the next one names the next activation.
  bool awaits_take_focus() const { return lost_focus_; }
  // The window manager's WM_TAKE_FOCUS, with the time stamp of the event that
  // activated the window (0, CurrentTime, where it names none); one that
  // comes while the window kept the focus names nothing new.
  void took_focus(std::uint32_t server_time);
  void became_active(std::int64_t now);
  void became_inactive();
  // Whether the page is kept from this press.
  bool swallows_press(bool window_active, std::uint32_t press_time, std::int64_t now);

 private:
  // The server time of the press or key that made the window active again
  // after it had lost focus; 0 when unknown.
  std::uint32_t activation_time_ = 0;
  bool lost_focus_ = true;
  std::int64_t activated_at_ = 0;
  std::int64_t last_press_ = 0;
  bool pressed_since_activation_ = true;
};

// The guard on one window: the gesture, the window's activations and, on
// X11, the display's WM_TAKE_FOCUS. It lives as long as the window's event
// loop and lets go of the display when it goes.
class ClickGuard {
 public:
  ClickGuard() = default;
  ClickGuard(const ClickGuard&) = delete;
  ClickGuard& operator=(const ClickGuard&) = delete;
  ~ClickGuard();

  void install(GtkWindow* window);

  GtkWindow* window() const { return window_; }
  ActivationClicks& clicks() { return clicks_; }

 private:
  GtkWindow* window_ = nullptr;
  GRef<GdkDisplay> x11_display_;
  ActivationClicks clicks_;
};

}  // namespace orvane::linux_shell
