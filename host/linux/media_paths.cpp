/*
 * Derives the plugin folder from the executable's path and builds two environment values that
 * extend the user's own. The functions share no state and set nothing themselves; run_shell
 * exports the results. Filesystem errors become fallbacks.
 */
#include "media_paths.h"

#include <algorithm>
#include <system_error>

#include "build_config.h"
#include "text.h"

namespace orvane::linux_shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

}  // namespace

fs::path plugin_folder_for(const fs::path& program) {
  const fs::path dir = program.parent_path();
  std::error_code error;
  const fs::path installed(ORVANE_PLUGIN_DIR);
  fs::path beside = dir / installed.filename();
  if (fs::is_directory(beside, error)) return beside;
  // For /usr/bin/x this joins /usr and ORVANE_PLUGIN_DIR; an absolute ORVANE_PLUGIN_DIR would
  // replace the prefix.
  return (dir.parent_path() / installed).lexically_normal();
}

fs::path program_path() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : program;
}

std::string with_plugin_folder(std::string_view folder, const char* current) {
  std::string path(folder);
  // An empty value adds no colon, which would leave an empty path entry.
  if (current != nullptr && *current != '\0') path.append(":").append(current);
  return path;
}

std::string with_allowed_protocol(const char* current, std::string_view scheme) {
  // WebKit splits the list at commas, trims blanks and ignores case.
  const std::string list = current == nullptr ? "" : current;
  const std::string_view view = list;
  bool blank = true;
  for (std::size_t at = 0; at <= view.size();) {
    // The last entry has no comma, so npos becomes the size: "a,b" steps at through 0, 2 and 4,
    // past size 3.
    const std::size_t comma = std::min(view.find(',', at), view.size());
    const std::string_view entry = trim(view.substr(at, comma - at), kBlanks);
    if (ascii_iequals(entry, scheme)) return list;
    blank = blank && entry.empty();
    at = comma + 1;
  }
  return blank ? std::string(scheme) : list + "," + std::string(scheme);
}

}  // namespace orvane::linux_shell
