// Which presses the window keeps from the page: the one that only activated
// the window, told by WM_TAKE_FOCUS's time stamp on X11 and by how soon it
// follows the activation elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "click_guard.h"

namespace {

using orvane::linux_shell::ActivationClicks;

enum class Event { take_focus, active, inactive, press };

// One thing that happens to the window. `server_time` is WM_TAKE_FOCUS's or
// the press's X server time, `now` the monotonic time of an activation or a
// press; a press says whether the window was active and whether the page is
// to be kept from it.
struct Step {
  Event event;
  std::uint32_t server_time = 0;
  std::int64_t now = 0;
  bool window_active = true;
  bool swallowed = false;
};

constexpr std::int64_t kMs = 1000;  // microseconds

Step take_focus(std::uint32_t server_time) { return {Event::take_focus, server_time}; }
Step active(std::int64_t now) { return {Event::active, 0, now}; }
Step inactive() { return {Event::inactive}; }
Step press(std::uint32_t server_time, std::int64_t now, bool swallowed) {
  return {Event::press, server_time, now, true, swallowed};
}
Step press_inactive(std::uint32_t server_time, std::int64_t now) {
  return {Event::press, server_time, now, false, true};
}

struct Case {
  const char* what;
  std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.what;
}

class ActivationClickTable : public testing::TestWithParam<Case> {};

TEST_P(ActivationClickTable, KeepsOnlyTheActivatingPressFromThePage) {
  ActivationClicks clicks;
  int press_number = 0;
  for (const Step& step : GetParam().steps) {
    switch (step.event) {
      case Event::take_focus:
        clicks.took_focus(step.server_time);
        break;
      case Event::active:
        clicks.became_active(step.now);
        break;
      case Event::inactive:
        clicks.became_inactive();
        break;
      case Event::press:
        ++press_number;
        EXPECT_EQ(clicks.swallows_press(step.window_active, step.server_time, step.now),
                  step.swallowed)
            << "press " << press_number;
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ActivationClickTable,
    testing::Values(
        Case{"a press on an inactive window", {press_inactive(4000, 1000 * kMs)}},
        Case{"X11: the press WM_TAKE_FOCUS names, then the person's own",
             {take_focus(5000), active(1000 * kMs), press(5000, 1001 * kMs, true),
              press(5300, 1300 * kMs, false)}},
        Case{"X11: a press stamped before the activation",
             {take_focus(5000), active(1000 * kMs), press(4990, 2000 * kMs, true)}},
        Case{"X11: the server's clock wraps between the activation and the press",
             {take_focus(0xFFFFFFF0u), active(1000 * kMs), press(0x10u, 1001 * kMs, false)}},
        Case{"X11: a keyboard activation, the first press long after",
             {take_focus(5000), active(1000 * kMs), press(9000, 1004 * kMs, false)}},
        Case{"X11: a second WM_TAKE_FOCUS while the window kept the focus",
             {take_focus(5000), active(1000 * kMs), take_focus(9000),
              press(8000, 4000 * kMs, false)}},
        Case{"X11: the focus lost, the next activation without WM_TAKE_FOCUS",
             {take_focus(5000), active(1000 * kMs), press(5000, 1001 * kMs, true), inactive(),
              active(3000 * kMs), press(6000, 3010 * kMs, true)}},
        Case{"X11: the focus lost, the next WM_TAKE_FOCUS names the next press",
             {take_focus(5000), active(1000 * kMs), inactive(), take_focus(8000),
              active(3000 * kMs), press(8000, 3200 * kMs, true), press(8100, 3300 * kMs, false)}},
        Case{"XWayland: WM_TAKE_FOCUS with CurrentTime, the press within the burst",
             {take_focus(0), active(1000 * kMs), press(7000, 1001 * kMs, true),
              press(7100, 1100 * kMs, false)}},
        Case{"Wayland: the first press within the burst of the activation",
             {active(1000 * kMs), press(0, 1000 * kMs + 500, true), press(0, 1002 * kMs, false)}},
        Case{"Wayland: the first press at the burst's end",
             {active(1000 * kMs), press(0, 1050 * kMs, true)}},
        Case{"Wayland: the first press just past the burst",
             {active(1000 * kMs), press(0, 1050 * kMs + 1, false)}},
        Case{"Wayland: a keyboard activation, the first press long after",
             {active(1000 * kMs), press(0, 1800 * kMs, false)}},
        Case{"Wayland: the press found the window inactive just before the focus",
             {press_inactive(0, 1000 * kMs), active(1001 * kMs), press(0, 1010 * kMs, false)}},
        Case{"Wayland: an inactive press long before the focus does not count",
             {press_inactive(0, 1000 * kMs), active(2000 * kMs), press(0, 2001 * kMs, true)}},
        Case{"Wayland: every activation has its own activating press",
             {active(1000 * kMs), press(0, 1001 * kMs, true), inactive(), active(5000 * kMs),
              press(0, 5001 * kMs, true), press(0, 5002 * kMs, false)}}));

}  // namespace
