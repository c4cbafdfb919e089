// libFuzzer target: arbitrary URL bytes in, a well-formed response out.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fixture_assets.h"
#include "request_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvane::RequestHandler handler(orvane::tables::fixture(), "orvane://localhost");
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // As received, and behind the app's origin.
  for (const std::string& url : {std::string(input), "orvane://localhost/" + std::string(input)}) {
    const orvane::Response response = handler.handle_whole(url);
    if (response.status != 200 && response.status != 500) std::abort();
    if (response.header("Content-Type").empty()) std::abort();
    if (response.status == 200 &&
        response.header("Access-Control-Allow-Origin") != "orvane://localhost") {
      std::abort();
    }
  }
  // The decoded path is always valid UTF-8 that decodes to itself.
  const std::string decoded = orvane::percent_decode_utf8(input);
  if (orvane::percent_decode_utf8(decoded) != decoded && decoded.find('%') == std::string::npos) {
    std::abort();
  }
  (void)orvane::content_type_for({data, size}, input);
  return 0;
}
