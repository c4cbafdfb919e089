#include "asset_table.h"

#include <brotli/decode.h>

#include <memory>

namespace orvane {

std::uint64_t asset_key_hash(std::string_view key) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::size_t asset_slot(std::uint64_t hash, std::uint32_t displacement,
                       std::size_t slot_count) noexcept {
  // splitmix64 finaliser over the hash and the bucket's displacement.
  std::uint64_t z = hash ^ (static_cast<std::uint64_t>(displacement) * 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return static_cast<std::size_t>(z % slot_count);
}

const AssetEntry* AssetTable::find(std::string_view key) const noexcept {
  if (slots_.empty() || displacements_.empty()) return nullptr;
  const std::uint64_t hash = asset_key_hash(key);
  const std::uint32_t displacement = displacements_[hash % displacements_.size()];
  const AssetEntry& entry = slots_[asset_slot(hash, displacement, slots_.size())];
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::load(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!decode_entry(*entry, bytes)) return std::nullopt;
  return bytes;
}

namespace {
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};
constexpr std::size_t kBufferSize = 4096;
}  // namespace

bool brotli_decompress(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& out) {
  out.clear();
  out.reserve(stream.size());
  return brotli_decode_prefix(stream, SIZE_MAX, [&out](std::span<const std::uint8_t> piece) {
    out.insert(out.end(), piece.begin(), piece.end());
  });
}

bool decode_entry(const AssetEntry& entry, std::vector<std::uint8_t>& out) {
  return brotli_decompress(entry.stream, out) && out.size() == entry.size;
}

bool brotli_decode_prefix(std::span<const std::uint8_t> stream, std::size_t wanted,
                          const std::function<void(std::span<const std::uint8_t>)>& sink) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return false;

  std::size_t consumed = 0;
  std::size_t produced = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = nullptr;
  for (;;) {
    if (available_in == 0 && consumed < stream.size()) {
      // The next input window of at most 4,096 bytes.
      next_in = stream.data() + consumed;
      available_in = std::min(kBufferSize, stream.size() - consumed);
      consumed += available_in;
    }
    // The decoder keeps what it produced in its own window; it is drained
    // from there in pieces of at most 4,096 bytes, with no copy in between.
    std::size_t available_out = 0;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t piece = kBufferSize;
      const std::uint8_t* data = BrotliDecoderTakeOutput(decoder.get(), &piece);
      sink({data, piece});
      produced += piece;
    }
    if (produced >= wanted) return true;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean it is not what was stored.
        return available_in == 0 && consumed == stream.size();
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size()) return false;  // truncated
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return false;
    }
  }
}

}  // namespace orvane
