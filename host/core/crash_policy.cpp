#include "crash_policy.h"

namespace orvane {

CrashResponse CrashPolicy::on_unasked_death(Clock::time_point now) {
  const bool quick = last_death_.has_value() && now - *last_death_ < kQuickDeath;
  quick_deaths_ = quick ? quick_deaths_ + 1 : 1;
  last_death_ = now;
  return quick_deaths_ > kMostQuickDeaths ? CrashResponse::give_up : CrashResponse::reload;
}

}  // namespace orvane
