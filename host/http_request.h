// The request head of the test server's HTTP/1.x, parsed strictly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::size_t kMaxRequestHead = 64 * 1024;

struct HttpRequest {
  bool valid = false;
  std::string method;
  std::string target;  // origin-form, as received: "/path?query"
};

// Parses "METHOD SP /target SP HTTP/1.x CRLF (name: value CRLF)* CRLF".
// Anything else gives `valid` false.
HttpRequest parse_http_request_head(std::string_view head);

std::string_view http_reason(int status) noexcept;

}  // namespace orvane
