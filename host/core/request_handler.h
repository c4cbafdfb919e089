// Answers the web view's requests for the app's own URLs from an asset table.
// Platform-neutral: the desktop shells, the GStreamer source and the test
// server all go through it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
  std::string path;                 // request_path(url)
  std::vector<std::uint8_t> bytes;  // the decompressed file
};

class RequestHandler {
 public:
  // `origin` is scheme and authority, for example "orvane://localhost".
  RequestHandler(const AssetTable& table, std::string origin);
  // Over tables that each hold different keys (a program's table and its
  // media table), answering as one table of all their entries would.
  RequestHandler(std::vector<const AssetTable*> tables, std::string origin);

  // The whole answer, the program's own: 200 with the file, or 500 "asset
  // not found: <path>". No byte range is ever looked at.
  Response handle_whole(std::string_view url) const;

  // Ranged answers exist although the program's own answers have none:
  // WebKit plays videos through the app's scheme and asks for them in byte
  // ranges, so the shells answer each request here. On macOS that is how the
  // videos play; on Linux the program's table leaves them to the GStreamer
  // source, which resolves them itself, and only a table that holds them
  // (a benchmark's build) gets ranges asked of it. The test server answers
  // whole.
  //
  // The answer to a request carrying the Range header `range` (empty when it
  // has none). A single valid range of the file the URL resolves to gets 206
  // with Content-Range and the slice; one that cannot be satisfied gets 416
  // with "Content-Range: bytes */SIZE", SIZE being the file's length as the
  // table stores it, and an empty text/plain body. Anything else is answered
  // as handle_whole(url), with Content-Length and, for a file,
  // "Accept-Ranges: bytes" added.
  //
  // AVFoundation asks for a video in many small ranges, and decoding a 2 MB
  // video up to a range near its end costs nearly as much as the whole file
  // (about 10 ms on the main thread each). So the file a range is cut from
  // is decoded whole once and kept, one file at a time (the most recent),
  // and the ranges after the first are slices of it. A stream that fails
  // before its end is decoded, and kept for nothing, only up to the range's
  // end. Safe to call from several threads at once.
  Response handle_ranged(std::string_view url, std::string_view range) const;

  // The request path of `url`: cut at "?" or "#", origin removed when the URL
  // is inside it (any other URL stays whole), one trailing "/" removed,
  // percent-decoded as UTF-8 (U+FFFD for invalid sequences), "index.html" when
  // empty, else with one leading "/" removed.
  std::string request_path(std::string_view url) const;

  // The file `url` is answered with: the first candidate of its request path
  // that is present and decompresses to its stated length.
  std::optional<ResolvedAsset> resolve(std::string_view url) const;

  const std::string& origin() const noexcept { return origin_; }

 private:
  // The first entry that `accept` takes among the candidates of `path`, in
  // order: the path itself, then with ".html", then with "/index.html", then
  // "index.html" (so any unknown path is answered with the document); or
  // nullptr.
  const AssetEntry* first_candidate(const std::string& path,
                                    const std::function<bool(const AssetEntry&)>& accept) const;

  // Steps through the candidates of `path` into `bytes`; false when none is
  // present and decompresses to its stated length.
  bool load_first_candidate(const std::string& path, std::vector<std::uint8_t>& bytes) const;

  Response not_found(const std::string& path) const;

  // The whole decoded file of `entry`, kept or decoded now and kept in place
  // of the one kept before; nullptr when its stream does not decode.
  std::shared_ptr<const std::vector<std::uint8_t>> decoded_file(const AssetEntry& entry) const;

  struct KeptFile;

  std::vector<const AssetTable*> tables_;
  std::string origin_;
  std::shared_ptr<KeptFile> kept_;  // shared by copies, which answer from the same tables
};

// Whether `url` lies inside `origin` (scheme and authority): it starts with
// the origin, followed by "/", "?", "#" or nothing. "orvane://localhostevil/"
// is not inside "orvane://localhost". Bytes are compared exactly; the web views
// hand over scheme and host in lower case.
bool inside_origin(std::string_view url, std::string_view origin) noexcept;

// The keys a request path (after decoding) is looked up under, in this
// order: the path, the path with ".html", the path's "/index.html", and last
// the document "/index.html", which every miss falls back to. Each is the
// candidate with "/" in front unless it already begins with one.
std::array<std::string, 4> candidate_keys(std::string_view path);

// "%41b%ZZ" -> "Ab%ZZ", then invalid UTF-8 replaced by U+FFFD.
std::string percent_decode_utf8(std::string_view text);

}  // namespace orvane
