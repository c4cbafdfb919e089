// libFuzzer target: arbitrary URL bytes in, the answer the table holds for
// them out. Each whole answer is the first candidate key's file that the
// table holds, with its sniffed type and the origin's header, or the 500
// naming the decoded path; resolve() agrees with it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_range.h"
#include "content_type.h"
#include "fixture_assets.h"
#include "request_handler.h"

namespace {

constexpr std::string_view kOrigin = "orvane://localhost";

[[noreturn]] void fail(const char* what, std::string_view url) {
  std::fprintf(stderr, "request_handler_fuzz: %s for URL \"%.*s\"\n", what,
               static_cast<int>(url.size()), url.data());
  std::abort();
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

void check_whole(const orvane::RequestHandler& handler, const orvane::AssetTable& table,
                 const std::string& url) {
  const orvane::Response response = handler.handle_whole(url);
  const std::string path = handler.request_path(url);
  if (!valid_utf8(path)) fail("a request path that is not UTF-8", url);

  const auto keys = orvane::candidate_keys(path);
  if (keys[3] != "/index.html") fail("a last candidate other than the document", url);
  if (keys[0] != (path.starts_with('/') ? path : "/" + path))
    fail("a first candidate not the path", url);
  std::optional<std::vector<std::uint8_t>> expected;
  for (const std::string& key : keys) {
    if (!key.starts_with('/')) fail("a candidate key without its \"/\"", url);
    if ((expected = table.load(key))) break;
  }

  const std::optional<orvane::ResolvedAsset> resolved = handler.resolve(url);
  if (!expected) {
    const std::string message = "asset not found: " + path;
    if (response.status != 500 || response.header("Content-Type") != "text/plain" ||
        std::string_view(reinterpret_cast<const char*>(response.body.data()),
                         response.body.size()) != message ||
        resolved) {
      fail("a miss answered other than with the 500 naming its path", url);
    }
    return;
  }
  if (response.status != 200 || response.body != *expected) fail("not the candidate's file", url);
  if (response.header("Content-Type") != orvane::content_type_for(*expected, path))
    fail("a content type other than the file's", url);
  if (response.header("Access-Control-Allow-Origin") != kOrigin) fail("no origin header", url);
  if (!resolved || resolved->path != path || resolved->bytes != *expected)
    fail("resolve() and handle_whole() disagree", url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orvane::AssetTable& table = orvane::tables::fixture();
  static const orvane::RequestHandler handler(table, std::string(kOrigin));
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // As received, and behind the app's origin.
  const std::string inside = std::string(kOrigin) + "/" + std::string(input);
  check_whole(handler, table, std::string(input));
  check_whole(handler, table, inside);
  if (!orvane::inside_origin(inside, kOrigin))
    fail("a URL behind the origin found outside it", inside);
  if (orvane::inside_origin(input, kOrigin) && !input.starts_with(kOrigin))
    fail("a URL inside the origin that does not start with it", input);

  // The decoded text is valid UTF-8, which decodes to itself when it holds no escape.
  const std::string decoded = orvane::percent_decode_utf8(input);
  if (!valid_utf8(decoded)) fail("decoded text that is not UTF-8", input);
  if (decoded.find('%') == std::string::npos && orvane::percent_decode_utf8(decoded) != decoded)
    fail("decoded text that decodes again to something else", input);
  if (valid_utf8(input) && input.find('%') == std::string_view::npos && decoded != input)
    fail("UTF-8 with no escape changed by decoding", input);
  // The input as the Range header of a request for the video: one of the
  // three answers, the whole file exactly when no single range is read from it.
  const orvane::Response ranged = handler.handle_ranged("orvane://localhost/exist.mp4", input);
  if (ranged.status != 200 && ranged.status != 206 && ranged.status != 416)
    fail("a ranged answer of another status", input);
  if (ranged.header("Content-Length") != std::to_string(ranged.body.size()))
    fail("a ranged answer with another Content-Length than its body", input);
  if ((ranged.status == 200) == orvane::parse_byte_range(input).has_value())
    fail("a whole answer to a valid range, or a slice without one", input);
  (void)orvane::content_type_for({data, size}, input);
  return 0;
}
