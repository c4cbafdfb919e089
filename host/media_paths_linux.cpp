#include "media_paths_linux.h"

#include <algorithm>
#include <system_error>

namespace orvane::linux_shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

fs::path plugin_folder_for(const fs::path& program) {
  const fs::path dir = program.parent_path();
  std::error_code error;
  fs::path beside = dir / "gstreamer-1.0";
  if (fs::is_directory(beside, error)) return beside;
  return (dir.parent_path() / "lib" / "orvane-system" / "gstreamer-1.0").lexically_normal();
}

fs::path program_path() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : program;
}

std::string with_plugin_folder(std::string_view folder, const char* current) {
  std::string path(folder);
  if (current != nullptr && *current != '\0') path.append(":").append(current);
  return path;
}

std::string with_allowed_protocol(const char* current, std::string_view scheme) {
  // WebKit splits the list at commas, trims blanks and ignores case.
  const std::string list = current == nullptr ? "" : current;
  const std::string_view view = list;
  bool blank = true;
  for (std::size_t at = 0; at <= view.size();) {
    const std::size_t comma = std::min(view.find(',', at), view.size());
    const std::string_view entry = trimmed(view.substr(at, comma - at));
    if (ascii_iequals(entry, scheme)) return list;
    blank = blank && entry.empty();
    at = comma + 1;
  }
  return blank ? std::string(scheme) : list + "," + std::string(scheme);
}

}  // namespace orvane::linux_shell
