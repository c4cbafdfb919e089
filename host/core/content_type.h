// The content type a served file is answered with, told from its bytes and
// its name, since the table stores none. The packer tells by the same type
// which files are media, for a table of their own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orvane {

// The content type: by the bytes' signature first, by the path's extension second.
std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path);

}  // namespace orvane
