// The application's configuration, fixed at build time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "asset_table.h"
#include "build_config.h"
#include "request_handler.h"

namespace orvane {

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = ORVANE_PRODUCT_NAME;
  std::string_view content = "index.html";
  int inner_width = 800;
  int inner_height = 600;
  bool fullscreen = true;
  bool resizable = false;
  bool decorations = true;
  bool focus = true;
};

struct AppConfig {
  std::string_view product_name = ORVANE_PRODUCT_NAME;
  std::string_view version = ORVANE_VERSION;
  std::string_view identifier = ORVANE_IDENTIFIER;
  // The custom URL scheme and the origin of every page and asset.
  std::string_view scheme = ORVANE_SCHEME;
  std::string_view origin = ORVANE_ORIGIN;
  WindowConfig window;
  // The 32 by 32 window icon as raw 8-bit RGBA, row by row (4,096 bytes).
  std::span<const std::uint8_t> window_icon_rgba;
};

const AppConfig& app_config();

// The URL of the window's first page, loaded at start and again after the web
// process died: "orvane://localhost/index.html".
std::string first_page_url(const AppConfig& config);

// What the start-up thread hands to the platform shell.
struct AppContext {
  const AppConfig& config;
  RequestHandler handler;
};

// Builds the context over `assets` (the embedded table in the program, a
// fixture table in tests). Throws on failure.
std::unique_ptr<AppContext> create_app_context(const AssetTable& assets);

}  // namespace orvane
