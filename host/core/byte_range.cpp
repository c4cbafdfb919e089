#include "byte_range.h"

#include <algorithm>

#include "text.h"

namespace orvane {

namespace {

// Optional white space around a header's value and its parts (RFC 9110, 5.6.3).
constexpr std::string_view kOws = " \t";

// 1*DIGIT, saturating at the largest 64-bit value; nullopt for anything else.
std::optional<std::uint64_t> parse_digits(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<ByteRange> parse_byte_range(std::string_view header) {
  header = trim(header, kOws);
  const auto equals = header.find('=');
  if (equals == std::string_view::npos || !ascii_iequals(header.substr(0, equals), "bytes"))
    return std::nullopt;
  const std::string_view range_set = trim(header.substr(equals + 1), kOws);
  const auto dash = range_set.find('-');
  if (range_set.find(',') != std::string_view::npos || dash == std::string_view::npos)
    return std::nullopt;
  const std::string_view first = range_set.substr(0, dash);
  const std::string_view last = range_set.substr(dash + 1);
  ByteRange range;
  if (first.empty()) {
    const auto suffix = parse_digits(last);
    if (!suffix) return std::nullopt;
    range.first = *suffix;
    range.suffix = true;
    return range;
  }
  const auto from = parse_digits(first);
  if (!from) return std::nullopt;
  range.first = *from;
  if (!last.empty()) {
    range.last = parse_digits(last);
    if (!range.last || *range.last < range.first) return std::nullopt;
  }
  return range;
}

std::optional<std::pair<std::size_t, std::size_t>> satisfiable_span(const ByteRange& range,
                                                                    std::size_t size) {
  const std::uint64_t end = size;  // ranges are 64-bit whatever size_t is
  if (end == 0 || (range.suffix ? range.first == 0 : range.first >= end)) return std::nullopt;
  const std::uint64_t first = range.suffix ? end - std::min(range.first, end) : range.first;
  const std::uint64_t last =
      range.suffix ? end - 1 : std::min(range.last.value_or(end - 1), end - 1);
  return std::pair{static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

}  // namespace orvane
