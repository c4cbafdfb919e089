// The request handler's cost per request beside the Brotli decoder's own
// limit (one-shot BrotliDecoderDecompress into a preallocated buffer), for
// every entry of the embedded table (the four demo videos among them) and of
// the fixture table, and for two 2 MB streams shaped like the large entries;
// and key lookups. The goal, within 1.15 times the decoder's limit, is
// marked for the videos and the other large streams.
//
// The two sides of a pair run alternately within one benchmark loop, each
// timed on its own, so that both see the same machine; the table at the end
// gives the ratio of their medians.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "asset_table.h"
#include "fixture_assets.h"
#include "request_handler.h"

namespace {

constexpr const char* kOrigin = "orvane://localhost";

struct PairResult {
  std::size_t bytes = 0;
  double served_us = 0;
  double oneshot_us = 0;
};
std::map<std::string, PairResult> g_pairs;

double median(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double time_us(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// `served` answers one request; `oneshot` decodes the same stream into a
// buffer allocated once, outside the loop.
void register_pair(const std::string& name, std::size_t bytes, std::function<void()> served,
                   std::function<void()> oneshot) {
  benchmark::RegisterBenchmark(
      name.c_str(), [name, bytes, served, oneshot](benchmark::State& state) {
        std::vector<double> a;
        std::vector<double> b;
        for (auto _ : state) {
          a.push_back(time_us(served));
          b.push_back(time_us(oneshot));
        }
        PairResult& result = g_pairs[name];
        result = {bytes, median(a), median(b)};
        state.counters["served_us"] = result.served_us;
        state.counters["oneshot_us"] = result.oneshot_us;
        state.counters["ratio"] = result.served_us / result.oneshot_us;
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes * 2));
      });
}

std::function<void()> oneshot_of(std::span<const std::uint8_t> stream, std::size_t size) {
  auto out = std::make_shared<std::vector<std::uint8_t>>(size);
  return [stream, out] {
    std::size_t out_size = out->size();
    BrotliDecoderDecompress(stream.size(), stream.data(), &out_size, out->data());
    benchmark::DoNotOptimize(out->data());
  };
}

void register_entry(const std::string& table, const orvane::AssetTable& assets,
                    const orvane::AssetEntry& entry) {
  std::vector<std::uint8_t> decoded;
  if (!orvane::brotli_decompress(entry.stream, decoded)) return;
  auto handler = std::make_shared<orvane::RequestHandler>(assets, kOrigin);
  const std::string url = kOrigin + std::string(entry.key);
  register_pair(
      table + std::string(entry.key), decoded.size(),
      [handler, url] {
        orvane::Response response = handler->handle(url);
        benchmark::DoNotOptimize(response.body.data());
      },
      oneshot_of(entry.stream, decoded.size()));
}

// At the packer's settings.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::vector<std::uint8_t> stream(size);
  BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, data.size(), data.data(), &size,
                        stream.data());
  stream.resize(size);
  return stream;
}

// 2 MB that do not compress (stored as uncompressed meta-blocks, as the
// videos nearly are) and 2 MB of text.
std::vector<std::uint8_t> synthetic_stream(bool compressible) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> data(2'000'000);
  static constexpr std::string_view kWords[] = {"auto ",   "exist ", "intend ",
                                                "target ", "flow ",  "square "};
  for (std::size_t i = 0; i < data.size();) {
    if (compressible) {
      for (char c : kWords[random() % 6])
        if (i < data.size()) data[i++] = static_cast<std::uint8_t>(c);
    } else {
      data[i++] = static_cast<std::uint8_t>(random());
    }
  }
  return compress(data);
}

// A stream outside the tables goes through the same decompression and content type
// as a request; only the table lookup (tens of nanoseconds) is left out.
void register_synthetic(const std::string& name, const std::vector<std::uint8_t>& stream) {
  std::vector<std::uint8_t> decoded;
  orvane::brotli_decompress(stream, decoded);
  register_pair(
      name, decoded.size(),
      [&stream] {
        std::vector<std::uint8_t> out;
        orvane::brotli_decompress(stream, out);
        benchmark::DoNotOptimize(orvane::content_type_for(out, "x.mp4"));
      },
      oneshot_of(stream, decoded.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // --stream-file=FILE adds a file of one's own (a video, say), packed as the
  // packer packs it.
  std::vector<std::vector<std::uint8_t>> extra_streams;
  std::vector<std::string> extra_names;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--stream-file=")) {
      const std::string path(arg.substr(14));
      std::FILE* f = std::fopen(path.c_str(), "rb");
      if (f == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 2;
      }
      std::vector<std::uint8_t> data;
      std::uint8_t buffer[65536];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
        data.insert(data.end(), buffer, buffer + n);
      }
      std::fclose(f);
      extra_streams.push_back(compress(data));
      extra_names.push_back("file/" + path.substr(path.find_last_of('/') + 1));
    } else {
      args.push_back(argv[i]);
    }
  }
  for (std::size_t i = 0; i < extra_streams.size(); ++i) {
    register_synthetic(extra_names[i], extra_streams[i]);
  }
  struct Named {
    std::string name;
    const orvane::AssetTable* table;
  };
  const Named tables[] = {{"embedded", &orvane::embedded_assets()},
                          {"fixture", &orvane::tables::fixture()}};
  for (const Named& t : tables) {
    for (const orvane::AssetEntry& entry : t.table->entries())
      register_entry(t.name, *t.table, entry);
  }
  const std::vector<std::uint8_t> incompressible = synthetic_stream(false);
  const std::vector<std::uint8_t> text = synthetic_stream(true);
  register_synthetic("synthetic/incompressible-2MB", incompressible);
  register_synthetic("synthetic/text-2MB", text);

  const orvane::AssetTable& embedded = orvane::embedded_assets();
  for (const char* key : {"/index.html", "/game-play.mp4", "/missing.png", "/Index.html"}) {
    benchmark::RegisterBenchmark((std::string("lookup:") + key).c_str(),
                                 [&embedded, key](benchmark::State& state) {
                                   const std::string k = key;
                                   for (auto _ : state) benchmark::DoNotOptimize(embedded.find(k));
                                 })
        ->Unit(benchmark::kNanosecond);
  }

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();

  std::printf("\n%-32s %10s %12s %12s %7s\n", "entry", "bytes", "handler us", "one-shot us",
              "ratio");
  for (const auto& [name, r] : g_pairs) {
    const double ratio = r.served_us / r.oneshot_us;
    const bool has_goal = r.bytes > 1'000'000 || name.ends_with(".mp4");
    std::printf("%-32s %10zu %12.1f %12.1f %7.3f%s\n", name.c_str(), r.bytes, r.served_us,
                r.oneshot_us, ratio,
                has_goal ? (ratio <= 1.15 ? "  goal 1.15 met" : "  goal 1.15 MISSED") : "");
  }
  benchmark::Shutdown();
  return 0;
}
