#include "request_handler.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <span>

#include "byte_range.h"
#include "content_type.h"
#include "text.h"

namespace orvane {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the front of `s`, or 0 when it
// starts with an invalid one; `invalid_length` is then the maximal invalid
// subpart to replace by one U+FFFD.
std::size_t utf8_sequence(std::string_view s, std::size_t& invalid_length) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    invalid_length = 1;
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= s.size() || byte(i) < lo || byte(i) > hi) {
      invalid_length = i;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

std::string_view Response::header(std::string_view name) const noexcept {
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) return value;
  }
  return {};
}

bool inside_origin(std::string_view url, std::string_view origin) noexcept {
  if (!url.starts_with(origin)) return false;
  const std::string_view rest = url.substr(origin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

std::string percent_decode_utf8(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }

  std::string decoded;
  decoded.reserve(bytes.size());
  std::string_view rest = bytes;
  while (!rest.empty()) {
    std::size_t invalid = 0;
    const std::size_t valid = utf8_sequence(rest, invalid);
    if (valid > 0) {
      decoded.append(rest.substr(0, valid));
      rest.remove_prefix(valid);
    } else {
      decoded.append(kReplacement);
      rest.remove_prefix(invalid);
    }
  }
  return decoded;
}

RequestHandler::RequestHandler(const AssetTable& table, std::string origin)
    : RequestHandler(std::vector{&table}, std::move(origin)) {}

// The file the last range was cut from. The lock guards the pointers only:
// a file is decoded outside it, and a kept file never changes, so a slice is
// cut from it while another thread replaces it.
struct RequestHandler::KeptFile {
  std::mutex mutex;
  const AssetEntry* entry = nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

RequestHandler::RequestHandler(std::vector<const AssetTable*> tables, std::string origin)
    : tables_(std::move(tables)), origin_(std::move(origin)), kept_(std::make_shared<KeptFile>()) {}

std::string RequestHandler::request_path(std::string_view url) const {
  url = url.substr(0, url.find_first_of("?#"));
  // A URL of another authority is looked up whole: no key starts with a
  // scheme, so it falls back like any other miss.
  std::string_view path = inside_origin(url, origin_) ? url.substr(origin_.size()) : url;
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode_utf8(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::array<std::string, 4> candidate_keys(std::string_view path) {
  const std::string whole(path);
  std::array<std::string, 4> keys = {whole, whole + ".html", whole + "/index.html", "index.html"};
  for (std::string& key : keys) {
    if (!key.starts_with('/')) key.insert(0, 1, '/');
  }
  return keys;
}

const AssetEntry* RequestHandler::first_candidate(
    const std::string& path, const std::function<bool(const AssetEntry&)>& accept) const {
  for (const std::string& key : candidate_keys(path)) {
    for (const AssetTable* table : tables_) {
      const AssetEntry* entry = table->find(key);
      if (entry != nullptr && accept(*entry)) return entry;
    }
  }
  return nullptr;
}

bool RequestHandler::load_first_candidate(const std::string& path,
                                          std::vector<std::uint8_t>& bytes) const {
  return first_candidate(path, [&bytes](const AssetEntry& entry) {
           return decode_entry(entry, bytes);
         }) != nullptr;
}

Response RequestHandler::not_found(const std::string& path) const {
  Response response;
  const std::string message = "asset not found: " + path;
  response.status = 500;
  response.headers.emplace_back("Content-Type", "text/plain");
  response.body.assign(message.begin(), message.end());
  return response;
}

std::optional<ResolvedAsset> RequestHandler::resolve(std::string_view url) const {
  ResolvedAsset asset{request_path(url), {}};
  if (!load_first_candidate(asset.path, asset.bytes)) return std::nullopt;
  return asset;
}

Response RequestHandler::handle_whole(std::string_view url) const {
  Response response;
  ResolvedAsset asset{request_path(url), {}};
  if (!load_first_candidate(asset.path, asset.bytes)) return not_found(asset.path);
  response.headers.emplace_back("Content-Type",
                                std::string(content_type_for(asset.bytes, asset.path)));
  response.headers.emplace_back("Access-Control-Allow-Origin", origin_);
  response.body = std::move(asset.bytes);
  return response;
}

namespace {

constexpr std::size_t kSniffBytes = 4096;

// Decodes `entry` only as far as byte `last` and its first kSniffBytes,
// keeping those first bytes in `head` and bytes `first` to `last` in `slice`.
// False when the stream is corrupt or shorter than the entry says.
bool decode_span(const AssetEntry& entry, std::size_t first, std::size_t last,
                 std::vector<std::uint8_t>& head, std::vector<std::uint8_t>& slice) {
  const std::size_t sniffed = std::min(entry.size, kSniffBytes);
  head.clear();
  slice.clear();
  slice.reserve(last - first + 1);
  std::size_t at = 0;  // the file offset of the piece at hand
  const auto keep = [&](std::span<const std::uint8_t> piece) {
    const std::size_t end = at + piece.size();
    if (at < sniffed)
      head.insert(head.end(), piece.begin(), piece.begin() + (std::min(end, sniffed) - at));
    if (end > first && at <= last) {
      slice.insert(slice.end(), piece.begin() + (first > at ? first - at : 0),
                   piece.begin() + std::min(piece.size(), last + 1 - at));
    }
    at = end;
  };
  return brotli_decode_prefix(entry.stream, std::max(last + 1, sniffed), keep) &&
         slice.size() == last - first + 1 && head.size() == sniffed;
}

void add_length(Response& response) {
  response.headers.emplace_back("Content-Length", std::to_string(response.body.size()));
}

}  // namespace

std::shared_ptr<const std::vector<std::uint8_t>> RequestHandler::decoded_file(
    const AssetEntry& entry) const {
  {
    const std::lock_guard lock(kept_->mutex);
    if (kept_->entry == &entry) return kept_->bytes;
  }
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  if (!decode_entry(entry, *bytes)) return nullptr;
  const std::lock_guard lock(kept_->mutex);
  kept_->entry = &entry;
  kept_->bytes = bytes;
  return bytes;
}

Response RequestHandler::handle_ranged(std::string_view url, std::string_view range_header) const {
  const std::optional<ByteRange> range = parse_byte_range(range_header);
  if (!range) {
    Response whole = handle_whole(url);
    if (whole.status == 200) whole.headers.emplace_back("Accept-Ranges", "bytes");
    add_length(whole);
    return whole;
  }

  const std::string path = request_path(url);
  std::optional<std::pair<std::size_t, std::size_t>> span;
  std::vector<std::uint8_t> head;   // the file's first bytes, for its content type
  std::vector<std::uint8_t> slice;  // the range's bytes
  const AssetEntry* entry = first_candidate(path, [&](const AssetEntry& candidate) {
    span = satisfiable_span(*range, candidate.size);
    // A range beyond the end is answered from the stored length alone.
    if (!span) return true;
    if (const auto file = decoded_file(candidate)) {
      head.assign(file->begin(), file->begin() + std::min(file->size(), kSniffBytes));
      slice.assign(file->begin() + span->first, file->begin() + span->second + 1);
      return true;
    }
    return decode_span(candidate, span->first, span->second, head, slice);
  });
  if (entry == nullptr) {
    Response missing = not_found(path);
    add_length(missing);
    return missing;
  }

  Response response;
  const std::string size = std::to_string(entry->size);
  if (!span) {
    response.status = 416;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.headers.emplace_back("Content-Range", "bytes */" + size);
    response.headers.emplace_back("Access-Control-Allow-Origin", origin_);
    add_length(response);
    return response;
  }
  response.status = 206;
  response.headers.emplace_back("Content-Type", std::string(content_type_for(head, path)));
  response.headers.emplace_back("Access-Control-Allow-Origin", origin_);
  response.headers.emplace_back("Accept-Ranges", "bytes");
  response.headers.emplace_back("Content-Range", "bytes " + std::to_string(span->first) + "-" +
                                                     std::to_string(span->second) + "/" + size);
  response.body = std::move(slice);
  add_length(response);
  return response;
}

}  // namespace orvane
