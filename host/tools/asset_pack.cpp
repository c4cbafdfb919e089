// asset-pack: the build-time packing step of the asset table.
//
//   asset-pack --name NAME --out DIR [--document KEY=FILE]... [--dir FOLDER]...
//              [--media MEDIA] [--also-served FOLDER]...
//
// 1. Assembles the folder of served files in DIR/served: each --document is
//    copied under KEY with every line `// @include PATH` (in a script) or
//    `/* @include PATH */` (in a style sheet) replaced by the file PATH,
//    relative to the including file and assembled the same way; every file
//    below each --dir is copied under its relative path. Names starting
//    with "." are skipped.
//    Every file a served HTML page refers to (a tag's src attribute, a
//    playDemoVideo call) must be served: packed here, or below an
//    --also-served folder (files that another table serves at the same
//    root). Otherwise packing fails and names each missing file, since the
//    request handler would quietly answer such a name with the document.
// 2. Compresses every served file with Brotli (quality 11, 22-bit window);
//    data that does not compress ends up in uncompressed meta-blocks.
// 3. Writes DIR/NAME.blob (all streams back to back), DIR/NAME_assets.S (which
//    brings the blob in with .incbin), DIR/NAME_assets.cpp (entries and the
//    perfect-hash displacements) and DIR/NAME_assets.h. With --media, the
//    videos and sounds go into a second table MEDIA, written the same way, so
//    that a media player apart from the web view can hold only those.
// Compressed streams are cached in DIR/cache by content hash, and outputs are
// only rewritten when they change, so packing again after a small edit is quick.
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "asset_table.h"
#include "content_type.h"
#include "pack_document.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

using namespace orvane::pack;

// Writes `bytes` to `path` unless it already holds exactly them. Served
// files with the same content share a cache entry and are compressed side by
// side, so each writer has a temporary file of its own and the last rename
// wins with the same bytes.
void write_if_changed(const fs::path& path, const Bytes& bytes) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == bytes.size() &&
      read_file(path) == bytes) {
    return;
  }
  fs::create_directories(path.parent_path());
  static std::atomic<unsigned> writers{0};
  const fs::path temp = path.string() + ".tmp" + std::to_string(writers++);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw PackError("cannot write " + temp.string());
  }
  fs::rename(temp, path);
}

void write_if_changed(const fs::path& path, const std::string& text) {
  write_if_changed(path, Bytes(text.begin(), text.end()));
}

// ---- compression and the table ----

Bytes compress(const Bytes& input) {
  std::size_t size = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(input.size()), 64);
  Bytes output(size);
  if (!BrotliEncoderCompress(orvane::kBrotliQuality, orvane::kBrotliWindowBits, BROTLI_MODE_GENERIC,
                             input.size(), input.data(), &size, output.data())) {
    throw PackError("brotli compression failed");
  }
  output.resize(size);
  return output;
}

std::string hex64(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The stream for `input`, from the cache when the same bytes were packed before.
Bytes compressed_stream(const Bytes& input, const fs::path& cache_dir, std::set<fs::path>& used,
                        std::mutex& used_lock) {
  std::uint64_t hash = orvane::asset_key_hash(
      std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  hash ^= static_cast<std::uint64_t>(orvane::kBrotliQuality * 100 + orvane::kBrotliWindowBits)
          << 56;
  const fs::path cached = cache_dir / (hex64(hash) + "-" + std::to_string(input.size()) + ".br");
  {
    std::lock_guard lock(used_lock);
    used.insert(cached);
  }
  Bytes decoded;
  if (fs::is_regular_file(cached)) {
    Bytes stream = read_file(cached);
    if (orvane::brotli_decompress(stream, decoded) && decoded == input) return stream;
  }
  Bytes stream = compress(input);
  if (!orvane::brotli_decompress(stream, decoded) || decoded != input) {
    throw PackError("brotli stream does not decode back to its input");
  }
  write_if_changed(cached, stream);
  return stream;
}

std::string cpp_string_literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '.' || c == '_' || c == '-' || c == ' ') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

bool valid_identifier(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

struct Options {
  std::string name;
  fs::path out;
  std::vector<std::pair<std::string, fs::path>> documents;
  std::vector<fs::path> dirs;
  std::string media;  // the table that takes the videos and sounds, if any
  std::vector<fs::path> also_served;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) throw PackError("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--name") {
      options.name = value;
    } else if (arg == "--out") {
      options.out = value;
    } else if (arg == "--document") {
      const auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) throw PackError("--document takes KEY=FILE");
      options.documents.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (arg == "--dir") {
      options.dirs.emplace_back(value);
    } else if (arg == "--media") {
      options.media = value;
    } else if (arg == "--also-served") {
      options.also_served.emplace_back(value);
    } else {
      throw PackError("unknown option " + arg);
    }
  }
  if (!valid_identifier(options.name)) throw PackError("--name must be a C++ identifier");
  if (options.out.empty()) throw PackError("--out is required");
  if (!options.media.empty() && (!valid_identifier(options.media) || options.media == options.name))
    throw PackError("--media must be a C++ identifier other than --name");
  return options;
}

bool is_media(const Bytes& bytes, const std::string& rel);
struct Packed {
  std::vector<std::string> keys;
  std::vector<Bytes> streams;
  std::vector<std::size_t> sizes;  // of the served files
};
std::size_t write_table(const fs::path& out, const std::string& name, const Packed& table);
// Calls `visit(relative path, full path)` for every file below `dir` whose
// name, and whose folders' names, do not start with ".".
template <typename Visit>
void for_each_file(const fs::path& dir, Visit visit) {
  if (!fs::is_directory(dir)) throw PackError("not a folder: " + dir.string());
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path().filename().string().starts_with(".")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) visit(fs::relative(it->path(), dir).generic_string(), it->path());
  }
}

void pack(const Options& options) {
  // 1. The folder of served files.
  std::map<std::string, Bytes> served;  // relative path -> bytes
  for (const auto& [key, file] : options.documents) served[key] = assemble_document(file);
  for (const fs::path& dir : options.dirs) {
    for_each_file(dir, [&](const std::string& rel, const fs::path& file) {
      if (served.count(rel)) throw PackError("two served files named " + rel);
      served[rel] = read_file(file);
    });
  }
  std::set<std::string> elsewhere;
  for (const fs::path& dir : options.also_served) {
    for_each_file(dir, [&](const std::string& rel, const fs::path&) { elsewhere.insert(rel); });
  }
  check_references(served, elsewhere);
  const fs::path served_dir = options.out / "served";
  for (const auto& [rel, bytes] : served) write_if_changed(served_dir / rel, bytes);
  if (fs::is_directory(served_dir)) {
    std::vector<fs::path> stale;
    for (const auto& entry : fs::recursive_directory_iterator(served_dir)) {
      if (entry.is_regular_file() &&
          !served.count(fs::relative(entry.path(), served_dir).generic_string())) {
        stale.push_back(entry.path());
      }
    }
    for (const fs::path& p : stale) fs::remove(p);
  }

  // 2. The streams, compressed side by side.
  const fs::path cache_dir = options.out / "cache";
  fs::create_directories(cache_dir);
  std::set<fs::path> used;
  std::mutex used_lock;
  std::vector<std::string> keys;
  std::vector<std::future<Bytes>> jobs;
  for (const auto& [rel, bytes] : served) {
    keys.push_back("/" + rel);
    jobs.push_back(std::async(std::launch::async, [&bytes = bytes, &cache_dir, &used, &used_lock] {
      return compressed_stream(bytes, cache_dir, used, used_lock);
    }));
  }
  std::vector<Bytes> streams;
  for (auto& job : jobs) streams.push_back(job.get());
  for (const auto& entry : fs::directory_iterator(cache_dir)) {
    if (!used.count(entry.path())) fs::remove(entry.path());
  }

  // 3. The tables: the media apart when asked, everything else in NAME.
  Packed kept;
  Packed media;
  std::size_t at = 0;
  for (const auto& [rel, bytes] : served) {
    Packed& table = !options.media.empty() && is_media(bytes, rel) ? media : kept;
    table.keys.push_back(keys[at]);
    table.streams.push_back(std::move(streams[at]));
    table.sizes.push_back(bytes.size());
    ++at;
  }
  std::size_t stored = write_table(options.out, options.name, kept);
  if (!options.media.empty()) stored += write_table(options.out, options.media, media);

  std::size_t raw = 0;
  for (const auto& [rel, bytes] : served) raw += bytes.size();
  std::cout << "asset-pack: " << options.name << ": " << keys.size() << " files";
  if (!options.media.empty())
    std::cout << " (" << media.keys.size() << " in " << options.media << ")";
  std::cout << ", " << raw << " bytes served, " << stored << " bytes stored\n";
}

// A file that a media player fetches apart from the web view: a video or a
// sound, by the same content type the request handler answers with.
bool is_media(const Bytes& bytes, const std::string& rel) {
  const std::string_view type = orvane::content_type_for(bytes, rel);
  return type.starts_with("video/") || type.starts_with("audio/");
}

// Writes the table NAME into `out`: in slot order, its blob brought in by
// .incbin, its entries and displacements. Returns the bytes stored.
std::size_t write_table(const fs::path& out, const std::string& name, const Packed& table) {
  const std::vector<std::string>& keys = table.keys;
  const std::vector<Bytes>& streams = table.streams;
  std::vector<std::uint32_t> displacements;
  const std::vector<std::size_t> slot_of = build_perfect_hash(keys, displacements);
  std::vector<std::size_t> by_slot(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) by_slot[slot_of[i]] = i;

  Bytes blob;
  std::vector<std::size_t> offsets(keys.size());
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    const std::size_t i = by_slot[slot];
    offsets[i] = blob.size();
    blob.insert(blob.end(), streams[i].begin(), streams[i].end());
  }
  const fs::path blob_path = fs::absolute(out / (name + ".blob"));
  write_if_changed(blob_path, blob);

  const std::string symbol = "orvane_asset_blob_" + name;
  std::ostringstream as;
  as << "// Generated by asset-pack: the Brotli streams of the " << name << " asset table.\n"
     << "#if defined(__APPLE__)\n"
     << "  .section __TEXT,__const\n"
     << "  .globl _" << symbol << "\n"
     << "  .p2align 4\n"
     << "_" << symbol << ":\n"
     << "#else\n"
     << "  .section .rodata." << symbol << ",\"a\"\n"
     << "  .globl " << symbol << "\n"
     << "  .type " << symbol << ", @object\n"
     << "  .balign 16\n"
     << symbol << ":\n"
     << "#endif\n"
     << "  .incbin " << cpp_string_literal(blob_path.generic_string()) << "\n"
     << "  .byte 0\n"
     << "#if !defined(__APPLE__)\n"
     << "  .size " << symbol << ", . - " << symbol << "\n"
     << "  .section .note.GNU-stack,\"\",@progbits\n"
     << "#endif\n";
  write_if_changed(out / (name + "_assets.S"), as.str());

  std::ostringstream h;
  h << "// Generated by asset-pack.\n#pragma once\n\n#include \"asset_table.h\"\n\n"
    << "namespace orvane::tables {\nconst AssetTable& " << name << "();\n}\n";
  write_if_changed(out / (name + "_assets.h"), h.str());

  std::ostringstream cpp;
  cpp << "// Generated by asset-pack: " << keys.size() << " entries.\n"
      << "#include \"" << name << "_assets.h\"\n\n#include <cstdint>\n\n"
      << "extern \"C\" const std::uint8_t " << symbol << "[];\n\n"
      << "namespace orvane::tables {\n";
  if (keys.empty()) {
    cpp << "const AssetTable& " << name << "() {\n  static const AssetTable table({}, {});\n"
        << "  return table;\n}\n";
  } else {
    cpp << "namespace {\nconst AssetEntry kSlots[] = {\n";
    for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
      const std::size_t i = by_slot[slot];
      cpp << "    {std::string_view(" << cpp_string_literal(keys[i]) << ", " << keys[i].size()
          << "), {" << symbol << " + " << offsets[i] << ", " << streams[i].size() << "}, "
          << table.sizes[i] << "},\n";
    }
    cpp << "};\nconst std::uint32_t kDisplacements[] = {";
    for (std::size_t b = 0; b < displacements.size(); ++b)
      cpp << (b ? ", " : "") << displacements[b];
    cpp << "};\n}  // namespace\n\n"
        << "const AssetTable& " << name << "() {\n"
        << "  static const AssetTable table(kSlots, kDisplacements);\n  return table;\n}\n";
  }
  cpp << "}  // namespace orvane::tables\n";
  write_if_changed(out / (name + "_assets.cpp"), cpp.str());

  return blob.size();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    pack(parse(argc, argv));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "asset-pack: " << e.what() << "\n";
    return 1;
  }
}
