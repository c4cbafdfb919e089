#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvane::testing {

inline std::filesystem::path fixture_dir() {
  return ORVANE_FIXTURE_DIR;
}

inline std::vector<std::uint8_t> read_fixture(const std::filesystem::path& relative) {
  std::ifstream in(fixture_dir() / relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace orvane::testing
