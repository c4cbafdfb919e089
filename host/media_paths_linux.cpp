#include "media_paths_linux.h"

#include <system_error>

namespace orvane::linux_shell {

namespace fs = std::filesystem;

fs::path plugin_folder_for(const fs::path& program) {
  const fs::path dir = program.parent_path();
  std::error_code error;
  fs::path beside = dir / "gstreamer-1.0";
  if (fs::is_directory(beside, error)) return beside;
  return (dir.parent_path() / "lib" / "orvane-system" / "gstreamer-1.0").lexically_normal();
}

fs::path plugin_folder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return plugin_folder_for(program);
}

}  // namespace orvane::linux_shell
