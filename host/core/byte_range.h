// The one byte range of an HTTP Range header (RFC 9110, 14.1.2) and the
// bytes of a file it selects. The macOS web view asks for videos in ranges;
// nothing else does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace orvane {

// One byte range of a Range header: first-last, first- or -suffix.
struct ByteRange {
  std::uint64_t first = 0;            // the suffix length when `suffix`
  std::optional<std::uint64_t> last;  // inclusive; none for first- and -suffix
  bool suffix = false;
};

// The range of a Range header that asks for exactly one valid byte range
// ("bytes=0-99", "bytes=100-", "bytes=-500"; the unit in any case, numbers
// too large for 64 bits saturate); nullopt for anything else: no header,
// other units, several ranges, malformed text, last before first.
std::optional<ByteRange> parse_byte_range(std::string_view header);

// The first and last byte (inclusive) that `range` selects in a file of
// `size` bytes, the last clamped to the file's end; nullopt when the range
// cannot be satisfied (first at or beyond the end, a suffix of 0, an empty file).
std::optional<std::pair<std::size_t, std::size_t>> satisfiable_span(const ByteRange& range,
                                                                    std::size_t size);

}  // namespace orvane
