#include "request_handler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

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

bool looks_like_html(std::string_view text) noexcept {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto first = text.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos) return false;
  text.remove_prefix(first);
  if (ascii_istarts_with(text, "<!doctype html")) {
    const std::string_view rest = text.substr(14);
    return rest.empty() || rest[0] == '>' || rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\r' ||
           rest[0] == '\n';
  }
  if (text.starts_with("<!--")) return true;
  static constexpr std::array<std::string_view, 16> kTags = {
      "<html", "<head", "<body", "<script", "<style", "<title", "<iframe", "<table",
      "<div",  "<font", "<h1",   "<br",     "<p",     "<a",     "<b",      "<meta"};
  for (std::string_view tag : kTags) {
    if (ascii_istarts_with(text, tag)) {
      const std::string_view rest = text.substr(tag.size());
      if (!rest.empty() && (rest[0] == '>' || rest[0] == ' ' || rest[0] == '\t' ||
                            rest[0] == '\n' || rest[0] == '\r' || rest[0] == '/')) {
        return true;
      }
    }
  }
  return false;
}

bool is_mp4_brand(std::string_view brand) noexcept {
  static constexpr std::array<std::string_view, 14> kBrands = {
      "isom", "iso2", "iso3", "iso4", "iso5", "iso6", "mp41",
      "mp42", "avc1", "dash", "M4V ", "mmp4", "f4v ", "msnv"};
  return std::find(kBrands.begin(), kBrands.end(), brand) != kBrands.end();
}

bool looks_like_mp4(std::string_view b) noexcept {
  if (b.size() < 16 || b.substr(4, 4) != "ftyp") return false;
  const auto box_size = (static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) << 24) |
                        (static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 16) |
                        (static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 8) |
                        static_cast<std::uint32_t>(static_cast<unsigned char>(b[3]));
  if (box_size < 16) return false;
  if (is_mp4_brand(b.substr(8, 4))) return true;
  // Compatible brands follow the major brand and its minor version.
  const std::size_t end = std::min<std::size_t>(box_size, b.size());
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    if (is_mp4_brand(b.substr(at, 4))) return true;
  }
  return false;
}

std::string_view sniff(std::string_view b) noexcept {
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
  if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (looks_like_mp4(b)) return "video/mp4";
  if (b.starts_with("\x1A\x45\xDF\xA3")) return "video/webm";
  if (looks_like_html(b)) return "text/html";
  return {};
}

std::string_view type_by_extension(std::string_view path) noexcept {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view ext = path.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"mp4", "video/mp4"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"webm", "video/webm"},
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"txt", "text/plain"},
  }};
  for (const auto& [known, type] : kTypes) {
    if (ascii_iequals(ext, known)) return type;
  }
  return "text/html";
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

std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path) {
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string_view sniffed = sniff(content);
  return sniffed.empty() ? type_by_extension(path) : sniffed;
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
