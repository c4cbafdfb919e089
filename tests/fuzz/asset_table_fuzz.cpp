// libFuzzer target: the table's Brotli decoding of damaged and truncated
// streams. A real stream (one of the fixture table's, or the input's own
// bytes compressed here) is damaged as the input says: bytes changed, the
// stream cut short or run on. Each stream is handed over in a heap block of
// exactly its size, so that AddressSanitizer reports any read past it. An
// intact stream decodes to its file; a damaged one gives an error or, where
// the table and the request handler answer from it, a file of the length the
// entry states, never another.
#include <brotli/encode.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "asset_table.h"
#include "byte_range.h"
#include "fixture_assets.h"
#include "request_handler.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "asset_table_fuzz: %s\n", what);
  std::abort();
}

Bytes compress(const Bytes& input, int quality, int window) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size()) + 64;
  Bytes output(size);
  if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, input.size(), input.data(),
                             &size, output.data())) {
    fail("the encoder failed");
  }
  output.resize(size);
  return output;
}

struct Source {
  Bytes stream;
  Bytes file;
};

// The bytes in a block of their own, exactly as long.
struct ExactCopy {
  explicit ExactCopy(const Bytes& bytes)
      : data(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]), size(bytes.size()) {
    if (size != 0) std::memcpy(data.get(), bytes.data(), size);
  }
  std::span<const std::uint8_t> span() const { return {data.get(), size}; }
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size;
};

void check_decoders(const ExactCopy& stream, const Source& source, bool intact,
                    std::size_t wanted) {
  Bytes out;
  const bool decoded = orvane::brotli_decompress(stream.span(), out);
  if (intact && (!decoded || out != source.file))
    fail("an intact stream did not decode to its file");

  Bytes prefix;
  bool small_pieces = true;
  const bool prefixed =
      orvane::brotli_decode_prefix(stream.span(), wanted, [&](std::span<const std::uint8_t> piece) {
        small_pieces = small_pieces && !piece.empty() && piece.size() <= 4096;
        prefix.insert(prefix.end(), piece.begin(), piece.end());
      });
  if (!small_pieces) fail("a decoded piece empty or over 4,096 bytes");
  if (prefixed && prefix.size() < wanted && !decoded) fail("a short prefix given as enough");
  if (decoded && !std::equal(prefix.begin(), prefix.end(), out.begin(),
                             out.begin() + std::min(prefix.size(), out.size())))
    fail("a prefix unlike the start of the whole file");
  if (decoded && !prefixed) fail("the prefix of a stream that decodes refused");
}

// The stream as the one entry of a table, stored as a file of `size` bytes.
void check_table(const ExactCopy& stream, std::size_t size, const Source& source, bool intact) {
  const std::array<orvane::AssetEntry, 1> slots = {
      orvane::AssetEntry{"/file.bin", stream.span(), size}};
  const std::array<std::uint32_t, 1> displacements = {0};
  const orvane::AssetTable table(slots, displacements);
  if (table.find("/file.bin") != &slots[0]) fail("the one entry not found");

  const std::optional<Bytes> loaded = table.load("/file.bin");
  if (intact && loaded != source.file) fail("an intact entry not loaded as its file");
  if (loaded && loaded->size() != size) {
    std::fprintf(stderr, "asset_table_fuzz: %zu bytes loaded, %zu stated, %zu in the file\n",
                 loaded->size(), size, source.file.size());
    std::fprintf(stderr, "asset_table_fuzz: the stream:");
    for (const std::uint8_t b : stream.span()) std::fprintf(stderr, " %02x", b);
    std::fprintf(stderr, "\n");
    fail("an entry loaded with another length than it states");
  }

  const orvane::RequestHandler handler(table, "orvane://localhost");
  const orvane::Response whole = handler.handle_whole("orvane://localhost/file.bin");
  if (whole.status == 200 && whole.body.size() != size)
    fail("a whole answer of another length than the entry's");
  if (intact && (whole.status != 200 || whole.body != source.file))
    fail("an intact entry not answered");
  for (const std::string_view range : {"bytes=0-", "bytes=-100", "bytes=4000-4100"}) {
    const orvane::Response part = handler.handle_ranged("orvane://localhost/file.bin", range);
    if (part.status == 206) {
      const std::string total = "/" + std::to_string(size);
      if (!part.header("Content-Range").ends_with(total))
        fail("a slice of another length than the entry's");
      const auto span = orvane::satisfiable_span(*orvane::parse_byte_range(range), size);
      if (!span || part.body.size() != span->second - span->first + 1)
        fail("a slice of another length than its span");
      if (intact && !std::equal(part.body.begin(), part.body.end(),
                                source.file.begin() + static_cast<std::ptrdiff_t>(span->first)))
        fail("an intact entry's slice unlike its file");
    } else if (intact && part.status != 416) {
      fail("an intact entry's range not answered");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Source> fixtures = [] {
    std::vector<Source> sources;
    for (const orvane::AssetEntry& entry : orvane::tables::fixture().entries()) {
      Bytes file;
      if (!orvane::brotli_decompress(entry.stream, file)) fail("a fixture stream does not decode");
      sources.push_back({Bytes(entry.stream.begin(), entry.stream.end()), std::move(file)});
    }
    return sources;
  }();

  FuzzedDataProvider in(data, size);
  Source source;
  const std::size_t pick = in.ConsumeIntegralInRange<std::size_t>(0, fixtures.size());
  if (pick < fixtures.size()) {
    source = fixtures[pick];
  } else {
    const int quality = in.ConsumeIntegralInRange<int>(0, 9);
    const int window = in.ConsumeIntegralInRange<int>(10, 22);
    source.file = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 8192));
    source.stream = compress(source.file, quality, window);
  }

  Bytes damaged = source.stream;
  const int edits = in.ConsumeIntegralInRange<int>(0, 8);
  for (int i = 0; i < edits && !damaged.empty(); ++i) {
    const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, damaged.size() - 1);
    damaged[at] ^= std::max<std::uint8_t>(in.ConsumeIntegral<std::uint8_t>(), 1);
  }
  if (in.ConsumeBool()) damaged.resize(in.ConsumeIntegralInRange<std::size_t>(0, damaged.size()));
  if (in.ConsumeBool()) {
    const Bytes tail = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(1, 64));
    damaged.insert(damaged.end(), tail.begin(), tail.end());
  }
  const bool intact = damaged == source.stream;
  // The length the entry states: the file's, or, as a packer's mistake would
  // leave it, another.
  std::size_t stated = source.file.size();
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
    stated = in.ConsumeIntegralInRange<std::size_t>(0, 20000);
  const std::size_t wanted = in.ConsumeIntegralInRange<std::size_t>(0, source.file.size() + 16);

  const ExactCopy stream(damaged);
  check_decoders(stream, source, intact, wanted);
  check_table(stream, stated, source, intact && stated == source.file.size());
  return 0;
}
