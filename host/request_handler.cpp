#include "request_handler.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvane {

namespace {

char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool iequals(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

bool starts_with_ci(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

bool looks_like_html(std::string_view text) noexcept {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto first = text.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos) return false;
  text.remove_prefix(first);
  if (starts_with_ci(text, "<!doctype html")) {
    const std::string_view rest = text.substr(14);
    return rest.empty() || rest[0] == '>' || rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\r' ||
           rest[0] == '\n';
  }
  if (text.starts_with("<!--")) return true;
  static constexpr std::array<std::string_view, 16> kTags = {
      "<html", "<head", "<body", "<script", "<style", "<title", "<iframe", "<table",
      "<div",  "<font", "<h1",   "<br",     "<p",     "<a",     "<b",      "<meta"};
  for (std::string_view tag : kTags) {
    if (starts_with_ci(text, tag)) {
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
    if (iequals(ext, known)) return type;
  }
  return "text/html";
}

}  // namespace

std::string_view Response::header(std::string_view name) const noexcept {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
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

RequestHandler::RequestHandler(std::vector<const AssetTable*> tables, std::string origin)
    : tables_(std::move(tables)), origin_(std::move(origin)) {}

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

bool RequestHandler::load_first_candidate(const std::string& path,
                                          std::vector<std::uint8_t>& bytes) const {
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                 "index.html"};
  for (const std::string& candidate : candidates) {
    const std::string key = candidate.starts_with('/') ? candidate : "/" + candidate;
    for (const AssetTable* table : tables_) {
      const AssetEntry* entry = table->find(key);
      if (entry != nullptr && brotli_decompress(entry->stream, bytes)) return true;
    }
  }
  return false;
}

std::optional<ResolvedAsset> RequestHandler::resolve(std::string_view url) const {
  ResolvedAsset asset{request_path(url), {}};
  if (!load_first_candidate(asset.path, asset.bytes)) return std::nullopt;
  return asset;
}

Response RequestHandler::handle(std::string_view url) const {
  Response response;
  ResolvedAsset asset{request_path(url), {}};
  if (!load_first_candidate(asset.path, asset.bytes)) {
    const std::string message = "asset not found: " + asset.path;
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body.assign(message.begin(), message.end());
    return response;
  }
  response.headers.emplace_back("Content-Type",
                                std::string(content_type_for(asset.bytes, asset.path)));
  response.headers.emplace_back("Access-Control-Allow-Origin", origin_);
  response.body = std::move(asset.bytes);
  return response;
}

}  // namespace orvane
