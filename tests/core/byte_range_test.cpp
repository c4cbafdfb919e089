// A Range header read as its one byte range, and the bytes that range
// selects in a file of a given size.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "byte_range.h"

namespace orvane {
namespace {

constexpr std::uint64_t kHuge = UINT64_MAX;  // where too many digits saturate

struct HeaderCase {
  std::string_view header;
  std::optional<ByteRange> expected;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << "'" << c.header << "'";
}

ByteRange from_to(std::uint64_t first, std::uint64_t last) {
  return {first, last, false};
}
ByteRange from(std::uint64_t first) {
  return {first, std::nullopt, false};
}
ByteRange last_bytes(std::uint64_t count) {
  return {count, std::nullopt, true};
}

class RangeHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RangeHeader, ReadsAsItsOneRangeOrNone) {
  const HeaderCase& c = GetParam();
  const std::optional<ByteRange> range = parse_byte_range(c.header);
  ASSERT_EQ(range.has_value(), c.expected.has_value());
  if (!range) return;
  EXPECT_EQ(range->first, c.expected->first);
  EXPECT_EQ(range->last, c.expected->last);
  EXPECT_EQ(range->suffix, c.expected->suffix);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, RangeHeader,
    ::testing::Values(
        // first-last, first- and -suffix.
        HeaderCase{"bytes=0-99", from_to(0, 99)}, HeaderCase{"bytes=100-", from(100)},
        HeaderCase{"bytes=-500", last_bytes(500)}, HeaderCase{"bytes=7-7", from_to(7, 7)},
        // The unit in any case; white space around the value and the range.
        HeaderCase{" BYTES=0-0 ", from_to(0, 0)}, HeaderCase{"Bytes=\t5-6\t", from_to(5, 6)},
        // Numbers too large for 64 bits saturate.
        HeaderCase{"bytes=0-99999999999999999999999", from_to(0, kHuge)},
        HeaderCase{"bytes=99999999999999999999999-", from(kHuge)},
        HeaderCase{"bytes=-99999999999999999999999", last_bytes(kHuge)},
        HeaderCase{"bytes=18446744073709551615-", from(kHuge)},
        // No header, several ranges, other units, malformed text, last before first.
        HeaderCase{"", std::nullopt}, HeaderCase{"bytes=0-1,5-6", std::nullopt},
        HeaderCase{"bytes=0-1,", std::nullopt}, HeaderCase{"items=0-1", std::nullopt},
        HeaderCase{"bytes 0-1", std::nullopt}, HeaderCase{"bytes=", std::nullopt},
        HeaderCase{"bytes=-", std::nullopt}, HeaderCase{"bytes=5-2", std::nullopt},
        HeaderCase{"bytes=a-b", std::nullopt}, HeaderCase{"bytes=1-2-3", std::nullopt},
        HeaderCase{"bytes=+1-2", std::nullopt}, HeaderCase{"bytes = 0-1", std::nullopt},
        HeaderCase{"bytes=0 -1", std::nullopt}, HeaderCase{"bytes=0x10-", std::nullopt}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::to_string(info.index); });

struct SpanCase {
  ByteRange range;
  std::size_t size;
  std::optional<std::pair<std::size_t, std::size_t>> expected;  // first and last, inclusive
};

void PrintTo(const SpanCase& c, std::ostream* os) {
  *os << (c.range.suffix ? "-" : "") << c.range.first << "-";
  if (c.range.last) *os << *c.range.last;
  *os << " of " << c.size << " bytes";
}

class RangeSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(RangeSpan, IsClampedToTheFileOrCannotBeSatisfied) {
  const SpanCase& c = GetParam();
  EXPECT_EQ(satisfiable_span(c.range, c.size), c.expected);
}

constexpr std::size_t kVideo = 10396;

INSTANTIATE_TEST_SUITE_P(
    Files, RangeSpan,
    ::testing::Values(
        SpanCase{from_to(0, 99), kVideo, std::pair{0, 99}},
        SpanCase{from(5000), kVideo, std::pair{5000, 10395}},
        SpanCase{last_bytes(500), kVideo, std::pair{9896, 10395}},
        SpanCase{from_to(10395, 10395), kVideo, std::pair{10395, 10395}},
        // A last beyond the end, or a suffix longer than the file, is clamped.
        SpanCase{from_to(10000, 20000), kVideo, std::pair{10000, 10395}},
        SpanCase{from_to(0, kHuge), kVideo, std::pair{0, 10395}},
        SpanCase{last_bytes(20000), kVideo, std::pair{0, 10395}},
        SpanCase{last_bytes(kHuge), kVideo, std::pair{0, 10395}},
        SpanCase{from_to(0, 0), 1, std::pair{0, 0}}, SpanCase{last_bytes(1), 1, std::pair{0, 0}},
        // A first at or beyond the end, an empty suffix, an empty file.
        SpanCase{from(kVideo), kVideo, std::nullopt},
        SpanCase{from_to(20000, 30000), kVideo, std::nullopt},
        SpanCase{from(kHuge), kVideo, std::nullopt},
        SpanCase{last_bytes(0), kVideo, std::nullopt}, SpanCase{from_to(0, 0), 0, std::nullopt},
        SpanCase{last_bytes(1), 0, std::nullopt}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace orvane
