// Where the program finds its GStreamer plugin: beside the executable in the
// build tree, at ORVANE_PLUGIN_DIR below the prefix in the install tree
// (lib/orvane-system/gstreamer-1.0); and how the web
// process is told about it without losing what the user has set.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::linux_shell {

// The plugin folder for the executable at `program` (a resolved path).
std::filesystem::path plugin_folder_for(const std::filesystem::path& program);

// The running program's executable (/proc/self/exe), or empty if unknown.
std::filesystem::path program_path();

// A GST_PLUGIN_PATH with `folder` searched first and `current` (null when the
// variable is unset) after it.
std::string with_plugin_folder(std::string_view folder, const char* current);

// A WEBKIT_GST_ALLOWED_URI_PROTOCOLS that allows `scheme` besides whatever
// `current` (a comma-separated list, null when unset) allows.
std::string with_allowed_protocol(const char* current, std::string_view scheme);

}  // namespace orvane::linux_shell
