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
  // The path and query, as received: "/path?query". An absolute-form target
  // ("http://host:port/path?query") gives what follows its authority, "/"
  // when that has no path.
  std::string target;
};

// Parses "METHOD SP target SP HTTP/1.x CRLF (name: value CRLF)* CRLF", the
// target in origin-form or, with an "http" or "https" scheme, in absolute-form
// (RFC 9112, section 3.2). Anything else gives `valid` false.
HttpRequest parse_http_request_head(std::string_view head);

std::string_view http_reason(int status) noexcept;

}  // namespace orvane
