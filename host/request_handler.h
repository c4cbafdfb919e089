// Answers the web view's requests for the app's own URLs from an asset table.
// Platform-neutral: the desktop shells, the GStreamer source and the test
// server all go through it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_table.h"

namespace orvane {

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;

  // The value of the first header named `name` (ASCII case-insensitive), or "".
  std::string_view header(std::string_view name) const noexcept;
};

// The served file a URL resolves to.
struct ResolvedAsset {
  std::string path;                 // the request path after decoding (step 5)
  std::vector<std::uint8_t> bytes;  // the decompressed file
};

class RequestHandler {
 public:
  // `origin` is scheme and authority, for example "orvane://localhost".
  RequestHandler(const AssetTable& table, std::string origin);
  // Over tables that each hold different keys (a program's table and its
  // media table), answering as one table of all their entries would.
  RequestHandler(std::vector<const AssetTable*> tables, std::string origin);

  // The full answer: 200 with the file, or 500 "asset not found: <path>".
  Response handle(std::string_view url) const;

  // The request path of `url`: cut at "?" or "#", origin removed when the URL
  // is inside it (any other URL stays whole), one trailing "/" removed,
  // percent-decoded as UTF-8 (U+FFFD for invalid sequences), "index.html" when
  // empty, else with one leading "/" removed.
  std::string request_path(std::string_view url) const;

  // The first candidate of `path` that is present and decompresses.
  std::optional<ResolvedAsset> resolve(std::string_view url) const;

  const std::string& origin() const noexcept { return origin_; }

 private:
  // Steps through the candidates of `path` into `bytes`; false when none is
  // present and decompresses.
  bool load_first_candidate(const std::string& path, std::vector<std::uint8_t>& bytes) const;

  std::vector<const AssetTable*> tables_;
  std::string origin_;
};

// Whether `url` lies inside `origin` (scheme and authority): it starts with
// the origin, followed by "/", "?", "#" or nothing. "orvane://localhostevil/"
// is not inside "orvane://localhost". Bytes are compared exactly; the web views
// hand over scheme and host in lower case.
bool inside_origin(std::string_view url, std::string_view origin) noexcept;

// "%41b%ZZ" -> "Ab%ZZ", then invalid UTF-8 replaced by U+FFFD.
std::string percent_decode_utf8(std::string_view text);

// The content type: by the bytes' signature first, by the path's extension second.
std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path);

}  // namespace orvane
