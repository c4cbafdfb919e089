#include "app_config.h"

namespace orvane {

namespace {

// The 32 by 32 window icon, rendered from icons/icon.svg by tools/icons/generate.py.
constexpr std::uint8_t kWindowIconRgba[] = {
#include "window_icon_rgba.inc"
};
static_assert(sizeof(kWindowIconRgba) == 32 * 32 * 4);

}  // namespace

const AppConfig& app_config() {
  static const AppConfig config = [] {
    AppConfig c{};
    c.window_icon_rgba = kWindowIconRgba;
    return c;
  }();
  return config;
}

std::string first_page_url(const AppConfig& config) {
  return std::string(config.origin) + "/" + std::string(config.window.content);
}

std::unique_ptr<AppContext> create_app_context(const AssetTable& assets) {
  const AppConfig& config = app_config();
  return std::make_unique<AppContext>(
      AppContext{config, RequestHandler(assets, std::string(config.origin))});
}

}  // namespace orvane
