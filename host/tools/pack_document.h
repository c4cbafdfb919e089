// The packer's reading of the documents it packs (see asset_pack.cpp):
// the include lines, the references of the served pages, and the
// perfect-hash index of the table. Failures throw PackError with a message
// naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::pack {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Bytes read_file(const fs::path& path);

// The document with its include lines (`// @include PATH` in a script,
// `/* @include PATH */` in a style sheet) replaced by those files, relative to
// the including file and assembled the same way. PackError names the file
// and line (and the chain of includes) of a missing file, a malformed
// include line or an include cycle.
Bytes assemble_document(const fs::path& document);

struct Reference {
  std::string value;  // as written in the page
  std::size_t offset;
  const char* how;
};

// The src attributes of the page's tags (not inside comments, scripts or
// style sheets), and the string literals passed to playDemoVideo anywhere in
// the page, its scripts and event-handler attributes included.
std::vector<Reference> page_references(std::string_view html);

// The path below the root that `value`, written in the page `page` (itself
// a path below the root), names; none when it names nothing of ours
// (another origin, a data: URL, a fragment of the page itself).
std::optional<std::string> referenced_file(std::string_view page, std::string value);

// Whether the served file `rel` is an HTML page.
bool is_page(const std::string& rel);

// Fails, naming each one, when a served page refers to a file that is
// neither served here nor in `elsewhere`.
void check_references(const std::map<std::string, Bytes>& served,
                      const std::set<std::string>& elsewhere);

// `text` with its control bytes written as \xNN, for a message: the error's
// text is read as a C string, so a NUL byte in a page's reference cut off the
// names of that file and of every missing file after it.
std::string printable(std::string_view text);

// Hash-and-displace: every bucket of keys gets the smallest displacement that
// sends all its keys to free slots. Returns the slot of each key.
std::vector<std::size_t> build_perfect_hash(const std::vector<std::string>& keys,
                                            std::vector<std::uint32_t>& displacements);

}  // namespace orvane::pack
