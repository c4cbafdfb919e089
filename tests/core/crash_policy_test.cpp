// When a shell reloads the page after its web process died, and when it ends
// the program instead.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "crash_policy.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;
using enum CrashResponse;

struct Death {
  int at_ms;  // since the program started
  CrashResponse response;
};

struct DeathsCase {
  std::string_view name;
  std::vector<Death> deaths;
};

void PrintTo(const DeathsCase& c, std::ostream* os) {
  *os << c.name;
}

class CrashPolicyDeaths : public ::testing::TestWithParam<DeathsCase> {};

TEST_P(CrashPolicyDeaths, AnswersEachDeath) {
  // Far from the clock's zero, as a steady clock's readings are.
  const CrashPolicy::Clock::time_point start =
      CrashPolicy::Clock::time_point{} + std::chrono::hours(1000);
  CrashPolicy policy;
  for (const Death& death : GetParam().deaths) {
    EXPECT_EQ(policy.on_unasked_death(start + milliseconds(death.at_ms)), death.response)
        << "the death at " << death.at_ms << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrashPolicyDeaths,
    ::testing::Values(
        DeathsCase{"one death", {{0, reload}}},
        DeathsCase{"four quick deaths",
                   {{0, reload}, {1000, reload}, {2000, reload}, {3000, give_up}}},
        DeathsCase{"each within 5 s of the one before, 15 s in all",
                   {{0, reload}, {4999, reload}, {9998, reload}, {14997, give_up}}},
        DeathsCase{
            "exactly 5 s apart is slow",
            {{0, reload}, {5000, reload}, {10000, reload}, {15000, reload}, {20000, reload}}},
        DeathsCase{"a slow death starts the count again",
                   {{0, reload},
                    {100, reload},
                    {200, reload},
                    {10'000, reload},
                    {10'100, reload},
                    {10'200, reload},
                    {10'300, give_up}}},
        DeathsCase{"slow deaths for an hour",
                   {{0, reload},
                    {600'000, reload},
                    {1'200'000, reload},
                    {1'800'000, reload},
                    {2'400'000, reload},
                    {3'000'000, reload}}},
        DeathsCase{"two deaths at the same moment, then two more",
                   {{0, reload}, {0, reload}, {10, reload}, {20, give_up}}}),
    [](const auto& info) {
      std::string name;
      for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A steady clock may start at zero; a death then is a death like any other.
TEST(CrashPolicy, CountsADeathAtTheClocksZero) {
  CrashPolicy policy;
  const CrashPolicy::Clock::time_point zero{};
  EXPECT_EQ(policy.on_unasked_death(zero), reload);
  EXPECT_EQ(policy.on_unasked_death(zero + milliseconds(1)), reload);
  EXPECT_EQ(policy.on_unasked_death(zero + milliseconds(2)), reload);
  EXPECT_EQ(policy.on_unasked_death(zero + milliseconds(3)), give_up);
}

}  // namespace
}  // namespace orvane
