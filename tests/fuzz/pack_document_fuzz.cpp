// libFuzzer target: the packer's reading of a document. The input is three
// files the document may include (each ended by a backslash and another
// byte) and then the document; they are written to a folder of this
// process's own. Assembling either gives the document with its include lines
// (both forms, included files assembled in turn) replaced or fails with a
// message that says what is wrong; the served pages' references are found
// where they are written, and the reference check fails exactly when one of
// them names a file that is not served. Last, the served files are packed
// into a table in memory by the packer's own index, and the table answers
// every key it lists with its file.
#include <brotli/encode.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table.h"
#include "pack_document.h"
#include "request_handler.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;
using orvane::pack::Bytes;

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "pack_document_fuzz: %s%s%.*s\n", what, detail.empty() ? "" : ": ",
               static_cast<int>(std::min<std::size_t>(detail.size(), 2000)), detail.data());
  std::abort();
}

const fs::path& folder() {
  static const fs::path made = [] {
    std::string name = (fs::temp_directory_path() / "pack-document-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) fail("no temporary folder");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(folder(), ec);
    });
    return fs::path(name);
  }();
  return made;
}

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) fail("cannot write", path.string());
}

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// An include line naming a file outside the folder would read the machine's
// files (a /proc file may never end), which the packer, run on the
// project's own sources, is not guarded against.
bool leaves_the_folder(std::string_view document) {
  for (std::size_t at = document.find("@include"); at != std::string_view::npos;
       at = document.find("@include", at + 1)) {
    std::string_view rest = document.substr(at + 8);
    rest = rest.substr(0, rest.find('\n'));
    rest = orvane::trim(rest, " \t\r");
    if (rest.starts_with('/') || rest.find("..") != std::string_view::npos ||
        rest.find('\0') != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

constexpr std::array<std::string_view, 3> kParts = {"game/part.js", "style.css", "a b/c.js"};

// The assembled document, or none when assembling failed with its message.
std::optional<Bytes> assemble() {
  try {
    return orvane::pack::assemble_document(folder() / "index.html");
  } catch (const orvane::pack::PackError& e) {
    const std::string_view message = e.what();
    constexpr std::array<std::string_view, 5> kReasons = {
        "included file not found", "cannot read", "does not end with \"*/\"", "names no file",
        "include cycle"};
    if (std::none_of(kReasons.begin(), kReasons.end(), [&](std::string_view reason) {
          return message.find(reason) != std::string_view::npos;
        })) {
      fail("an assembly failure that does not say what is wrong", message);
    }
    return std::nullopt;
  }
}

// The file a line includes, in either form (`// @include PATH` in a script,
// `/* @include PATH */` in a style sheet), or none.
std::optional<std::string_view> include_of(std::string_view line) {
  line = orvane::trim(line, " \t\r");
  if (line.starts_with("// @include ")) return orvane::trim(line.substr(12), " \t\r");
  if (line.starts_with("/* @include ") && line.ends_with("*/"))
    return orvane::trim(line.substr(12, line.size() - 14), " \t\r");
  return std::nullopt;
}

bool is_include_line(std::string_view line) {
  line = orvane::trim(line, " \t\r");
  return line.starts_with("// @include ") || line.starts_with("/* @include ");
}

template <typename Each>
void each_line(std::string_view text, Each each) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    each(text.substr(at, end - at));
    at = end + 1;
  }
}

void check_assembly(const std::string& document, const std::array<std::string, 3>& parts,
                    const Bytes& assembled) {
  const std::string_view out(reinterpret_cast<const char*>(assembled.data()), assembled.size());
  if (document.find("@include") == std::string::npos && out != document)
    fail("a document without includes changed by assembly", out);
  // Included files are assembled in turn, so no include line is left.
  each_line(out, [&](std::string_view line) {
    if (is_include_line(line)) fail("an include line left in the assembled document", line);
  });
  // Each line of the document that includes a part without includes of its
  // own brings that part in as it is.
  each_line(document, [&](std::string_view line) {
    const std::optional<std::string_view> included = include_of(line);
    for (std::size_t i = 0; included && i < parts.size(); ++i) {
      if (*included == kParts[i] && parts[i].find("@include") == std::string::npos &&
          out.find(parts[i]) == std::string_view::npos) {
        fail("an included file missing from the assembled document", kParts[i]);
      }
    }
  });
}

void check_references(const std::map<std::string, Bytes>& served) {
  std::vector<std::string> missing;
  for (const auto& [rel, bytes] : served) {
    if (!orvane::pack::is_page(rel)) continue;
    const std::string_view html(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const orvane::pack::Reference& ref : orvane::pack::page_references(html)) {
      if (ref.offset > html.size() || html.substr(ref.offset, ref.value.size()) != ref.value)
        fail("a reference other than the text where it is found", ref.value);
      const auto file = orvane::pack::referenced_file(rel, ref.value);
      if (!file) continue;
      if (file->starts_with('/') || file->ends_with('/') || file->find("//") != std::string::npos)
        fail("a referenced file with an empty segment", *file);
      for (std::string_view part : {"./", "../"}) {
        if (file->starts_with(part) || file->find("/" + std::string(part)) != std::string::npos)
          fail("a referenced file with a dot segment", *file);
      }
      if (*file == "." || *file == ".." || file->ends_with("/.") || file->ends_with("/.."))
        fail("a referenced file with a dot segment", *file);
      const auto keys = orvane::candidate_keys(*file);
      if (std::none_of(keys.begin(), keys.end() - 1,
                       [&](const std::string& key) { return served.count(key.substr(1)) > 0; })) {
        missing.push_back(*file);
      }
    }
  }
  try {
    orvane::pack::check_references(served, {});
    if (!missing.empty()) fail("a reference to a file not served passed the check", missing[0]);
  } catch (const orvane::pack::PackError& e) {
    const std::string_view message = e.what();
    if (missing.empty()) fail("the reference check failed with every file served", message);
    for (const std::string& file : missing) {
      if (message.find("no served file is " + orvane::pack::printable(file)) ==
          std::string_view::npos)
        fail("a missing file not named by the reference check", file);
    }
  }
}

// The served files packed as the packer packs them, into a table in memory.
void check_table(const std::map<std::string, Bytes>& served) {
  std::vector<std::string> keys;
  std::vector<Bytes> streams;
  for (const auto& [rel, bytes] : served) {
    keys.push_back("/" + rel);
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 64;
    Bytes stream(size);
    if (!BrotliEncoderCompress(1, orvane::kBrotliWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                               bytes.data(), &size, stream.data())) {
      fail("the encoder failed");
    }
    stream.resize(size);
    streams.push_back(std::move(stream));
  }
  std::vector<std::uint32_t> displacements;
  const std::vector<std::size_t> slot_of = orvane::pack::build_perfect_hash(keys, displacements);
  std::vector<orvane::AssetEntry> slots(keys.size());
  std::vector<bool> taken(keys.size(), false);
  std::size_t at = 0;
  for (const auto& [rel, bytes] : served) {
    const std::size_t slot = slot_of[at];
    if (slot >= slots.size() || taken[slot]) fail("two keys in one slot", keys[at]);
    taken[slot] = true;
    slots[slot] = {keys[at], streams[at], bytes.size()};
    ++at;
  }
  const orvane::AssetTable table(slots, displacements);
  at = 0;
  for (const auto& [rel, bytes] : served) {
    const orvane::AssetEntry* entry = table.find(keys[at]);
    if (entry == nullptr || entry->key != keys[at]) fail("a packed key not found", keys[at]);
    if (table.load(keys[at]) != bytes) fail("a packed key answered with another file", keys[at]);
    const std::string other = keys[at] + "x";
    if (!served.count(other.substr(1)) && table.find(other) != nullptr)
      fail("a key not packed found", other);
    ++at;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::array<std::string, 3> parts;
  for (std::string& part : parts) part = in.ConsumeRandomLengthString(2048);
  const std::string document = in.ConsumeRemainingBytesAsString();
  // Included files include in turn, relative to themselves.
  if (leaves_the_folder(document) ||
      std::any_of(parts.begin(), parts.end(), [](const std::string& part) {
        return leaves_the_folder(part);
      })) {
    return 0;
  }

  std::error_code ec;
  fs::remove_all(folder(), ec);
  fs::create_directories(folder());
  write(folder() / "index.html", document);
  for (std::size_t i = 0; i < parts.size(); ++i) write(folder() / kParts[i], parts[i]);

  const std::optional<Bytes> assembled = assemble();
  if (!assembled) return 0;
  check_assembly(document, parts, *assembled);

  // What the packer serves: the assembled document and the raw one as pages,
  // the included files, and the media the shipped document refers to.
  std::map<std::string, Bytes> served;
  served["index.html"] = *assembled;
  served["guide/raw.html"] = bytes_of(document);
  for (std::size_t i = 0; i < parts.size(); ++i)
    served[std::string(kParts[i])] = bytes_of(parts[i]);
  for (std::string_view media : {"mac-settings.png", "fulcrum.png", "exist.mp4", "game-play.mp4"})
    served[std::string(media)] = bytes_of("\x89PNG\r\n\x1A\n");
  check_references(served);
  check_table(served);
  return 0;
}
