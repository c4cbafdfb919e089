#include "app_config.h"

namespace orvane {

const AppConfig& app_config() {
  static const AppConfig config{};
  return config;
}

std::unique_ptr<AppContext> create_app_context(const AssetTable& assets) {
  const AppConfig& config = app_config();
  return std::make_unique<AppContext>(
      AppContext{config, assets, RequestHandler(assets, std::string(config.origin))});
}

}  // namespace orvane
