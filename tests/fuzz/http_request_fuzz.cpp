// libFuzzer target: the test server's request heads. The bytes are handed
// over in a heap block of exactly their size, so that AddressSanitizer
// reports any read past them. A head judged valid has a method token that
// begins its request line and an origin-form target free of spaces and
// control bytes (the target as received when it was in origin-form), and
// what follows the blank line does not change the judgement.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "http_request.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view head) {
  std::fprintf(stderr, "http_request_fuzz: %s for the head \"%.*s\"\n", what,
               static_cast<int>(std::min<std::size_t>(head.size(), 512)), head.data());
  std::abort();
}

bool is_tchar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

orvane::HttpRequest parse_exactly(const std::uint8_t* data, std::size_t size) {
  const std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  return orvane::parse_http_request_head(std::string_view(copy.get(), size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  const orvane::HttpRequest request = parse_exactly(data, size);
  const std::size_t blank = head.find("\r\n\r\n");
  if (!request.valid) {
    if (!request.method.empty() || !request.target.empty())
      fail("an invalid head with parts", head);
    // A head that is not whole yet may be judged again once more comes.
    return 0;
  }

  if (blank == std::string_view::npos || blank + 4 > orvane::kMaxRequestHead)
    fail("a head without its blank line, or too long, judged valid", head);
  const std::string_view line = head.substr(0, head.find("\r\n"));
  if (request.method.empty() ||
      !std::all_of(request.method.begin(), request.method.end(), is_tchar))
    fail("a method that is not a token", head);
  if (!line.starts_with(request.method + " ")) fail("a method not at the start of the line", head);
  if (!line.ends_with(" HTTP/1.1") && !line.ends_with(" HTTP/1.0"))
    fail("a version not HTTP/1.x", head);
  if (!request.target.starts_with('/')) fail("a target not in origin-form", head);
  for (const char c : request.target) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) fail("a target with a space or a control byte", head);
  }
  const std::string_view received =
      line.substr(request.method.size() + 1, line.size() - request.method.size() - 10);
  // An absolute-form target gives what follows its authority, with a "/"
  // put in front when that is only a query or nothing.
  const std::string_view target = request.target;
  if (received.starts_with('/')
          ? received != target
          : !received.ends_with(target) && !received.ends_with(target.substr(1)))
    fail("a target other than the one received", head);
  for (std::size_t at = line.size() + 2; at < blank + 2;) {
    const std::size_t next = head.find("\r\n", at);
    const std::string_view field = head.substr(at, next - at);
    const std::size_t colon = field.find(':');
    if (colon == 0 || colon == std::string_view::npos ||
        !std::all_of(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(colon), is_tchar) ||
        field.find('\n') != std::string_view::npos) {
      fail("a header line without a field name and a colon", head);
    }
    at = next + 2;
  }

  // The body, or the next request, does not change the judgement of the head.
  std::string longer(head);
  longer += "XYZ \r\n\r\n";
  const orvane::HttpRequest again =
      parse_exactly(reinterpret_cast<const std::uint8_t*>(longer.data()), longer.size());
  if (!again.valid || again.method != request.method || again.target != request.target)
    fail("bytes after the head changed its judgement", head);
  return 0;
}
