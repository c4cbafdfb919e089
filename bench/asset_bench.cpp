// The request handler's cost per request beside the Brotli decoder's own
// limit (one-shot BrotliDecoderDecompress into a preallocated buffer), for
// every entry of the program's tables (the four demo videos among them) and
// of the fixture table, and for two 2 MB streams shaped like the large
// entries; and key lookups. The goal, within 1.15 times the decoder's limit,
// is marked for the videos and the other large streams.
//
// The range answer: a 64 KiB range at the start, the middle and the end of
// the largest video (a 2 MB stand-in that does not compress while media/
// holds no video), each beside the whole-file answer to the same URL. The
// handler keeps the file a range was cut from, so these are the ranges after
// the first (goal: 0.05 times the whole file each); the first range, which
// decodes and keeps the file, is measured apart on a fresh handler each time.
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
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "asset_table.h"
#include "content_type.h"
#include "fixture_assets.h"
#include "request_handler.h"

namespace {

constexpr const char* kOrigin = "orvane://localhost";

// The medians of the two sides of a pair, `a` being the one measured against `b`.
struct PairResult {
  std::size_t bytes = 0;
  double a_us = 0;
  double b_us = 0;
};
std::map<std::string, PairResult> g_pairs;   // handler beside one-shot decoder
std::map<std::string, PairResult> g_ranges;  // range answer beside whole file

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

// Runs `a` and `b` alternately, each timed on its own, into `results[name]`;
// `labels` name their counters.
void register_alternating(std::map<std::string, PairResult>& results,
                          std::pair<const char*, const char*> labels, const std::string& name,
                          std::size_t bytes, std::function<void()> a, std::function<void()> b) {
  benchmark::RegisterBenchmark(
      name.c_str(), [&results, labels, name, bytes, a, b](benchmark::State& state) {
        std::vector<double> a_us;
        std::vector<double> b_us;
        for (auto _ : state) {
          a_us.push_back(time_us(a));
          b_us.push_back(time_us(b));
        }
        PairResult& result = results[name];
        result = {bytes, median(a_us), median(b_us)};
        state.counters[labels.first] = result.a_us;
        state.counters[labels.second] = result.b_us;
        state.counters["ratio"] = result.a_us / result.b_us;
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes * 2));
      });
}

// `served` answers one request; `oneshot` decodes the same stream into a
// buffer allocated once, outside the loop.
void register_pair(const std::string& name, std::size_t bytes, std::function<void()> served,
                   std::function<void()> oneshot) {
  register_alternating(g_pairs, {"served_us", "oneshot_us"}, name, bytes, std::move(served),
                       std::move(oneshot));
}

// A 64 KiB range at the start, the middle and the end of `url`'s file of
// `size` bytes, each against the whole-file answer; and the first range of
// a handler, which `fresh` makes.
void register_ranges(const std::shared_ptr<const orvane::RequestHandler>& handler,
                     const std::function<orvane::RequestHandler()>& fresh, const std::string& url,
                     std::size_t size) {
  constexpr std::size_t kRange = 64 * 1024;
  if (size < kRange) return;
  const std::string start = "bytes=0-" + std::to_string(kRange - 1);
  register_alternating(
      g_ranges, {"range_us", "whole_us"}, "range/first", kRange,
      [fresh, url, start] {
        orvane::Response response = fresh().handle_ranged(url, start);
        benchmark::DoNotOptimize(response.body.data());
      },
      [handler, url] {
        orvane::Response response = handler->handle_whole(url);
        benchmark::DoNotOptimize(response.body.data());
      });
  const std::pair<const char*, std::size_t> positions[] = {
      {"start", 0}, {"middle", (size - kRange) / 2}, {"end", size - kRange}};
  for (const auto& [where, first] : positions) {
    const std::string range =
        "bytes=" + std::to_string(first) + "-" + std::to_string(first + kRange - 1);
    register_alternating(
        g_ranges, {"range_us", "whole_us"}, std::string("range/") + where, kRange,
        [handler, url, range] {
          orvane::Response response = handler->handle_ranged(url, range);
          benchmark::DoNotOptimize(response.body.data());
        },
        [handler, url] {
          orvane::Response response = handler->handle_whole(url);
          benchmark::DoNotOptimize(response.body.data());
        });
  }
}

// The largest video of the program's tables, or nullptr.
const orvane::AssetEntry* largest_video(std::initializer_list<const orvane::AssetTable*> tables) {
  const orvane::AssetEntry* largest = nullptr;
  for (const orvane::AssetTable* table : tables) {
    for (const orvane::AssetEntry& entry : table->entries()) {
      std::vector<std::uint8_t> head;
      orvane::brotli_decode_prefix(entry.stream, 64, [&head](std::span<const std::uint8_t> piece) {
        head.insert(head.end(), piece.begin(), piece.end());
      });
      if (orvane::content_type_for(head, entry.key).starts_with("video/") &&
          (largest == nullptr || entry.size > largest->size))
        largest = &entry;
    }
  }
  return largest;
}

std::function<void()> oneshot_of(std::span<const std::uint8_t> stream, std::size_t size) {
  auto out = std::make_shared<std::vector<std::uint8_t>>(size);
  return [stream, out] {
    std::size_t out_size = out->size();
    BrotliDecoderDecompress(stream.size(), stream.data(), &out_size, out->data());
    benchmark::DoNotOptimize(out->data());
  };
}

void register_entry(const std::string& table,
                    const std::shared_ptr<const orvane::RequestHandler>& handler,
                    const orvane::AssetEntry& entry) {
  std::vector<std::uint8_t> decoded;
  if (!orvane::brotli_decompress(entry.stream, decoded)) return;
  const std::string url = kOrigin + std::string(entry.key);
  register_pair(
      table + std::string(entry.key), decoded.size(),
      [handler, url] {
        orvane::Response response = handler->handle_whole(url);
        benchmark::DoNotOptimize(response.body.data());
      },
      oneshot_of(entry.stream, decoded.size()));
}

// At the packer's settings.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::vector<std::uint8_t> stream(size);
  BrotliEncoderCompress(orvane::kBrotliQuality, orvane::kBrotliWindowBits, BROTLI_MODE_GENERIC,
                        data.size(), data.data(), &size, stream.data());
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
  // The program's entries are answered as the test server answers them,
  // over its table and its media table.
  struct Named {
    std::string name;
    std::vector<const orvane::AssetTable*> tables;
  };
  const Named sets[] = {{"embedded", {&orvane::program_assets(), &orvane::media_assets()}},
                        {"fixture", {&orvane::tables::fixture()}}};
  for (const Named& set : sets) {
    auto handler = std::make_shared<const orvane::RequestHandler>(set.tables, kOrigin);
    for (const orvane::AssetTable* table : set.tables) {
      for (const orvane::AssetEntry& entry : table->entries())
        register_entry(set.name, handler, entry);
    }
  }
  const std::vector<std::uint8_t> incompressible = synthetic_stream(false);
  const std::vector<std::uint8_t> text = synthetic_stream(true);
  register_synthetic("synthetic/incompressible-2MB", incompressible);
  register_synthetic("synthetic/text-2MB", text);

  // The range answer on the largest video, or on a stand-in of the size of
  // the largest one shipped, stored as the packer stores a video.
  const orvane::AssetEntry* video =
      largest_video({&orvane::program_assets(), &orvane::media_assets()});
  static std::vector<orvane::AssetEntry> stand_in_slot;
  static const std::uint32_t kOneBucket[] = {0};
  static std::optional<orvane::AssetTable> stand_in_table;
  std::vector<const orvane::AssetTable*> video_tables = {&orvane::program_assets(),
                                                         &orvane::media_assets()};
  if (video == nullptr) {
    std::vector<std::uint8_t> decoded;
    orvane::brotli_decompress(incompressible, decoded);
    stand_in_slot = {{"/stand-in.mp4", incompressible, decoded.size()}};
    stand_in_table.emplace(stand_in_slot, kOneBucket);
    video_tables = {&*stand_in_table};
    video = &stand_in_slot.front();
  }
  const auto video_handler = std::make_shared<const orvane::RequestHandler>(video_tables, kOrigin);
  std::printf("range answer on %s (%zu bytes)\n", std::string(video->key).c_str(), video->size);
  register_ranges(
      video_handler, [video_tables] { return orvane::RequestHandler(video_tables, kOrigin); },
      kOrigin + std::string(video->key), video->size);

  const orvane::AssetTable& embedded = orvane::program_assets();
  for (const char* key : {"/index.html", "/mac-settings.png", "/missing.png", "/Index.html"}) {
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
    const double ratio = r.a_us / r.b_us;
    const bool has_goal = r.bytes > 1'000'000 || name.ends_with(".mp4");
    std::printf("%-32s %10zu %12.1f %12.1f %7.3f%s\n", name.c_str(), r.bytes, r.a_us, r.b_us, ratio,
                has_goal ? (ratio <= 1.15 ? "  goal 1.15 met" : "  goal 1.15 MISSED") : "");
  }
  // After the first range the file is kept: every later range, wherever it
  // lies, is a slice of it. The first decodes the whole file.
  std::printf("\n%-32s %10s %12s %12s %7s\n", "64 KiB range", "bytes", "range us", "whole us",
              "ratio");
  for (const char* where : {"range/start", "range/middle", "range/end", "range/first"}) {
    const auto found = g_ranges.find(where);
    if (found == g_ranges.end()) continue;
    const PairResult& r = found->second;
    const double ratio = r.a_us / r.b_us;
    std::printf("%-32s %10zu %12.1f %12.1f %7.3f%s\n", where, r.bytes, r.a_us, r.b_us, ratio,
                std::string_view(where) == "range/first"
                    ? "  (decodes and keeps the file)"
                    : (ratio <= 0.05 ? "  goal 0.05 met" : "  goal 0.05 MISSED"));
  }
  benchmark::Shutdown();
  return 0;
}
