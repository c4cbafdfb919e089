// The embedded asset table: Brotli streams keyed by path, generated at build
// time and linked into the program as constant data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvane {

// One stored file: its key ("/index.html"), its complete Brotli stream and the
// length of the file the stream decodes to, which a byte range is answered
// against without decoding the whole file.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> stream;
  std::size_t size = 0;
};

// An immutable table with a minimal perfect-hash index built by the packer.
// A lookup hashes the key once, takes the bucket's displacement, derives the
// slot from both and confirms the hit by comparing the stored key byte for byte.
class AssetTable {
 public:
  constexpr AssetTable(std::span<const AssetEntry> slots,
                       std::span<const std::uint32_t> displacements) noexcept
      : slots_(slots), displacements_(displacements) {}

  // The entry stored under exactly `key`, or nullptr.
  const AssetEntry* find(std::string_view key) const noexcept;

  // The decompressed bytes of `key`; nullopt when the key is absent or its
  // stored stream does not decompress to the length the entry states.
  std::optional<std::vector<std::uint8_t>> load(std::string_view key) const;

  std::span<const AssetEntry> entries() const noexcept { return slots_; }
  std::span<const std::uint32_t> displacements() const noexcept { return displacements_; }
  std::size_t size() const noexcept { return slots_.size(); }

 private:
  std::span<const AssetEntry> slots_;
  std::span<const std::uint32_t> displacements_;
};

// The key hash shared by the packer and the lookup (FNV-1a, 64 bits).
std::uint64_t asset_key_hash(std::string_view key) noexcept;
// The slot that `hash` takes under `displacement` in a table of `slot_count`.
std::size_t asset_slot(std::uint64_t hash, std::uint32_t displacement,
                       std::size_t slot_count) noexcept;

// Decompresses a whole Brotli stream, feeding the decoder through a 4,096-byte
// input window and draining its output in pieces of at most 4,096 bytes into
// `out` (cleared first, its capacity reserved at the stored length). Returns false,
// leaving `out` unspecified, when the stream is corrupt or truncated.
bool brotli_decompress(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& out);

// Decompresses `entry`'s stream as brotli_decompress does, and also returns
// false when it gives another length than the entry states: a damaged stream
// may still be a valid one, of another file (cut to one byte 0x1A, a stored
// page is the stream of an empty file).
bool decode_entry(const AssetEntry& entry, std::vector<std::uint8_t>& out);

// Decodes `stream` from its start through the same 4,096-byte windows, handing
// each decoded piece (at most 4,096 bytes, in order) to `sink`, and stops as
// soon as at least `wanted` bytes have come out. Returns false when the stream
// is corrupt or ends before that; a stream decoded to its end must end exactly
// where the stored bytes do.
bool brotli_decode_prefix(std::span<const std::uint8_t> stream, std::size_t wanted,
                          const std::function<void(std::span<const std::uint8_t>)>& sink);

// How the packer compresses every stored file: Brotli's best quality with a
// 22-bit (4 MiB) window, which holds the largest video whole. A benchmark
// that packs its own data packs it the same way.
inline constexpr int kBrotliQuality = 11;
inline constexpr int kBrotliWindowBits = 22;

// A program's tables, defined by the table library it links (built from ui/
// and media/ for the shipped program, from a fixture folder for a test
// build): what its web view is served, and the media that a platform's player
// fetches apart from the web view (empty where the web view plays them too).
const AssetTable& program_assets();
const AssetTable& media_assets();

}  // namespace orvane
