#include "content_type.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "text.h"

namespace orvane {

namespace {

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

std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path) {
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string_view sniffed = sniff(content);
  return sniffed.empty() ? type_by_extension(path) : sniffed;
}

}  // namespace orvane
