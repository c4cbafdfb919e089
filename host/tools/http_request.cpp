/*
 * Turns the raw head of an HTTP request into a method and an origin-form target, and gives the
 * reason phrase for a status code. The parser cuts the text at its blank line, splits the request
 * line at its spaces, reduces the target to path and query, and then checks the header lines,
 * whose contents it does not keep. Each check that fails returns the request before any field of
 * it has been set. The functions share no mutable state.
 */
#include "http_request.h"

#include <algorithm>
#include <string>

#include "text.h"

namespace orvane {

namespace {

bool is_token_char(char c) noexcept {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) noexcept {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char);
}

bool is_origin_form(std::string_view s) noexcept {
  return s.starts_with('/') && std::all_of(s.begin(), s.end(), [](char c) {
           // The cast keeps bytes from 0x80 up, such as raw UTF-8, above the limit where char is
           // signed; spaces, control characters and DEL are refused.
           const auto u = static_cast<unsigned char>(c);
           return u > 0x20 && u != 0x7f;
         });
}

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

bool is_hex(char c) noexcept {
  return hex_value(c) >= 0;
}

// A registered name or IPv4 address: unreserved and sub-delimiter characters
// and percent escapes (RFC 3986, section 3.2.2).
bool is_reg_name(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while "%41" has
      // size 3 and passes.
      if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
      i += 2;
    } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) ||
                 std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos)) {
      return false;
    }
  }
  return !s.empty();
}

// host [":" port], with no user information: a request may not carry any
// (RFC 9110, section 4.2.4).
bool is_authority(std::string_view s) noexcept {
  std::string_view host = s;
  if (s.starts_with('[')) {
    const std::size_t close = s.find(']');
    // At least two characters must stand between the brackets: "[::]" closes at index 3 and
    // passes, "[:]" closes at 2 and fails.
    if (close == std::string_view::npos || close < 3) return false;
    const std::string_view inside = s.substr(1, close - 1);
    if (!std::all_of(inside.begin(), inside.end(),
                     [](char c) { return is_hex(c) || c == ':' || c == '.'; }))
      return false;
    host = {};
    s.remove_prefix(close + 1);
    if (!s.empty() && s.front() != ':') return false;
  } else {
    // Without a colon the whole text is the host. User information fails either way: "@" is no
    // host character, and in "user:80@host" the port would be "80@host".
    host = s.substr(0, s.find(':'));
    s.remove_prefix(host.size());
    if (!is_reg_name(host)) return false;
  }
  if (s.empty()) return true;
  s.remove_prefix(1);  // the ":" before the port, which may be empty
  return std::all_of(s.begin(), s.end(), is_digit);
}

// The origin-form of `target`: itself when it is in origin-form, the path and
// query of an "http" or "https" URL in absolute-form, or "" when it is neither.
std::string path_and_query(std::string_view target) {
  if (target.starts_with('/')) return is_origin_form(target) ? std::string(target) : "";
  const std::size_t separator = target.find("://");
  if (separator == std::string_view::npos) return "";
  const std::string_view scheme = target.substr(0, separator);
  if (!ascii_iequals(scheme, "http") && !ascii_iequals(scheme, "https")) return "";
  const std::string_view rest = target.substr(separator + 3);
  const std::size_t end = std::min(rest.find_first_of("/?"), rest.size());
  if (!is_authority(rest.substr(0, end))) return "";
  const std::string_view after = rest.substr(end);
  std::string tail;
  if (!after.starts_with('/')) tail.push_back('/');
  tail.append(after);
  return is_origin_form(tail) ? tail : "";
}

}  // namespace

HttpRequest parse_http_request_head(std::string_view head) {
  HttpRequest request;
  const std::size_t end = head.find("\r\n\r\n");
  if (end == std::string_view::npos || end + 4 > kMaxRequestHead) return request;
  // Keeping the last CRLF means that the searches for a line's end below always find one.
  head = head.substr(0, end + 2);  // every line, each with its CRLF

  const std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const std::size_t first = line.find(' ');
  // With no first space the search is skipped, since npos + 1 would wrap to 0 and start over.
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
    return request;
  }
  const std::string_view method = line.substr(0, first);
  const std::string target = path_and_query(line.substr(first + 1, second - first - 1));
  const std::string_view version = line.substr(second + 1);
  if (!is_token(method) || target.empty() || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return request;
  }

  for (std::size_t at = line_end + 2; at < head.size();) {
    const std::size_t next = head.find("\r\n", at);
    const std::string_view field = head.substr(at, next - at);
    const std::size_t colon = field.find(':');
    // A name must be a token, so a continuation line that starts with a space, or a space before
    // the colon, is refused.
    if (colon == std::string_view::npos || !is_token(field.substr(0, colon))) return request;
    // Lines are split at CRLF pairs, so a lone CR or LF could still sit inside one.
    if (field.find_first_of("\r\n") != std::string_view::npos) return request;
    at = next + 2;
  }

  request.valid = true;
  request.method = method;
  request.target = target;
  return request;
}

// The views refer to string literals and stay valid; a status without a case here is sent as
// "Unknown".
std::string_view http_reason(int status) noexcept {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

}  // namespace orvane
