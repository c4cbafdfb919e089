#include "asset_table.h"
#include "embedded_assets.h"

namespace orvane {

const AssetTable& embedded_assets() { return tables::embedded(); }

}  // namespace orvane
