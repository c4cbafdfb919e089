// What a shell does when its web content process dies without being asked to.
// Platform-neutral, so that every shell keeps the same rule.
#pragma once

#include <chrono>
#include <optional>

namespace orvane {

enum class CrashResponse { reload, give_up };

// A crash leaves the full-screen window blank with no visible way out, so the
// document loads again and the user is back at its first screen. A process
// that dies again and again soon after each load will not recover: the
// program ends instead of flickering. A death counts as quick when it comes
// less than kQuickDeath after the one before; the first of a run of quick
// deaths counts too, and a slow death starts the count again at one.
class CrashPolicy {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr Clock::duration kQuickDeath = std::chrono::seconds(5);
  // Deaths in a row that are still answered with a reload.
  static constexpr int kMostQuickDeaths = 3;

  // Called once for each death of the web content process that nobody asked for.
  CrashResponse on_unasked_death(Clock::time_point now);

 private:
  int quick_deaths_ = 0;
  std::optional<Clock::time_point> last_death_;
};

}  // namespace orvane
