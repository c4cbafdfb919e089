#include "embedded_assets.h"
#include "asset_table.h"

namespace orvane {

const AssetTable& embedded_assets() {
  return tables::embedded();
}

}  // namespace orvane
