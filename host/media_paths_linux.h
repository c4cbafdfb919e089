// Where the program finds its GStreamer plugin: beside the executable in the
// build tree, under lib/orvane-system/ in the install tree.
#pragma once

#include <filesystem>

namespace orvane::linux_shell {

// The plugin folder for the executable at `program` (a resolved path).
std::filesystem::path plugin_folder_for(const std::filesystem::path& program);

// The plugin folder of the running program (/proc/self/exe).
std::filesystem::path plugin_folder();

}  // namespace orvane::linux_shell
