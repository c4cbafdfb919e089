// The request handler's cost per request beside the Brotli decoder's own
// limit (one-shot BrotliDecoderDecompress into a preallocated buffer), for
// every entry of the embedded table and of the fixture table; and key lookups.
// Prints the ratios of the medians measured in this one run.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <random>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "asset_table.h"
#include "fixture_assets.h"
#include "request_handler.h"

namespace {

constexpr const char* kOrigin = "orvane://localhost";

std::size_t decoded_size(const orvane::AssetEntry& entry) {
  std::vector<std::uint8_t> out;
  return orvane::brotli_decompress(entry.stream, out) ? out.size() : 0;
}

void register_entry(const std::string& table, const orvane::AssetTable& assets,
                    const orvane::AssetEntry& entry) {
  const std::string name = table + std::string(entry.key);
  const std::size_t size = decoded_size(entry);
  benchmark::RegisterBenchmark(
      ("handler:" + name).c_str(), [&assets, &entry, size](benchmark::State& state) {
        const orvane::RequestHandler handler(assets, kOrigin);
        const std::string url = kOrigin + std::string(entry.key);
        for (auto _ : state) {
          orvane::Response response = handler.handle(url);
          benchmark::DoNotOptimize(response.body.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
      });
  benchmark::RegisterBenchmark(
      ("oneshot:" + name).c_str(), [&entry, size](benchmark::State& state) {
        std::vector<std::uint8_t> out(size);
        for (auto _ : state) {
          std::size_t out_size = out.size();
          BrotliDecoderDecompress(entry.stream.size(), entry.stream.data(), &out_size, out.data());
          benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
      });
}

// Streams shaped like the large entries, for when the table holds none over
// 1 MB yet: 2 MB that do not compress (stored as uncompressed meta-blocks) and
// 2 MB of text, both at the packer's settings.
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
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::vector<std::uint8_t> stream(size);
  BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, data.size(), data.data(), &size,
                        stream.data());
  stream.resize(size);
  return stream;
}

void register_stream(const std::string& name, const std::vector<std::uint8_t>& stream,
                     std::size_t size) {
  benchmark::RegisterBenchmark(
      ("handler:" + name).c_str(), [&stream, size](benchmark::State& state) {
        for (auto _ : state) {
          std::vector<std::uint8_t> out;
          orvane::brotli_decompress(stream, out);
          benchmark::DoNotOptimize(orvane::content_type_for(out, "x.mp4"));
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
      });
  benchmark::RegisterBenchmark(
      ("oneshot:" + name).c_str(), [&stream, size](benchmark::State& state) {
        std::vector<std::uint8_t> out(size);
        for (auto _ : state) {
          std::size_t out_size = out.size();
          BrotliDecoderDecompress(stream.size(), stream.data(), &out_size, out.data());
          benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
      });
}

// Keeps the median of every benchmark for the ratio table.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;  // in the run's time unit
};

}  // namespace

int main(int argc, char** argv) {
  struct Named {
    std::string name;
    const orvane::AssetTable* table;
  };
  const Named tables[] = {{"embedded", &orvane::embedded_assets()},
                          {"fixture", &orvane::tables::fixture()}};
  std::map<std::string, std::size_t> sizes;
  for (const Named& t : tables) {
    for (const orvane::AssetEntry& entry : t.table->entries()) {
      register_entry(t.name, *t.table, entry);
      sizes[t.name + std::string(entry.key)] = decoded_size(entry);
    }
  }
  const std::vector<std::uint8_t> incompressible = synthetic_stream(false);
  const std::vector<std::uint8_t> text = synthetic_stream(true);
  register_stream("synthetic/incompressible-2MB", incompressible, 2'000'000);
  register_stream("synthetic/text-2MB", text, 2'000'000);
  sizes["synthetic/incompressible-2MB"] = sizes["synthetic/text-2MB"] = 2'000'000;

  const orvane::AssetTable& embedded = orvane::embedded_assets();
  for (const char* key : {"/index.html", "/game-play.mp4", "/missing.png", "/Index.html"}) {
    benchmark::RegisterBenchmark((std::string("lookup:") + key).c_str(),
                                 [&embedded, key](benchmark::State& state) {
                                   const std::string k = key;
                                   for (auto _ : state) benchmark::DoNotOptimize(embedded.find(k));
                                 })
        ->Unit(benchmark::kNanosecond);
  }

  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.push_back(repetitions.data());
  args.push_back(aggregates.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-34s %12s %14s %14s %8s\n", "entry", "bytes", "handler", "one-shot", "ratio");
  for (const auto& [name, size] : sizes) {
    const auto handler = reporter.medians.find("handler:" + name);
    const auto oneshot = reporter.medians.find("oneshot:" + name);
    if (handler == reporter.medians.end() || oneshot == reporter.medians.end()) continue;
    std::printf("%-34s %12zu %14.1f %14.1f %8.3f%s\n", name.c_str(), size, handler->second,
                oneshot->second, handler->second / oneshot->second,
                size > 1000000
                    ? (handler->second / oneshot->second <= 1.15 ? "  (goal 1.15: met)"
                                                                 : "  (goal 1.15: MISSED)")
                    : "");
  }
  for (const auto& [name, ns] : reporter.medians) {
    if (name.starts_with("lookup:")) std::printf("%-34s %12s %14.1f ns\n", name.c_str(), "", ns);
  }
  benchmark::Shutdown();
  return 0;
}
