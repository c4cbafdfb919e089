// The answer to requests that carry a Range header, as the macOS web view
// sends them for video.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixture_assets.h"
#include "no_index_assets.h"
#include "request_handler.h"
#include "test_support.h"

namespace orvane {
namespace {

using testing::read_fixture;

constexpr std::string_view kOrigin = "orvane://localhost";

struct RangeCase {
  std::string_view url;
  std::string_view range;
  int status;
  std::string_view content_range;          // "" when the answer has none
  std::string_view file;                   // the fixture file the body comes from
  std::optional<std::size_t> first, last;  // the slice of it; none: the whole file
  std::string_view type;                   // "" when the answer has none
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << "'" << c.url << "' with '" << c.range << "'";
}

class RangeAnswer : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeAnswer, HasTheStatusHeadersAndBytes) {
  const RangeCase& c = GetParam();
  const RequestHandler handler(tables::fixture(), std::string(kOrigin));
  const Response response = handler.handle_ranged(c.url, c.range);

  std::vector<std::uint8_t> expected;
  if (c.status != 416) {
    const std::vector<std::uint8_t> file = read_fixture(std::filesystem::path("table") / c.file);
    const std::size_t first = c.first.value_or(0);
    const std::size_t last = c.last.value_or(file.size() - 1);
    ASSERT_LT(last, file.size());
    expected.assign(file.begin() + first, file.begin() + last + 1);
  }
  EXPECT_EQ(response.status, c.status);
  EXPECT_EQ(response.header("Content-Range"), c.content_range);
  EXPECT_EQ(response.header("Content-Type"), c.type);
  EXPECT_EQ(response.header("Content-Length"), std::to_string(expected.size()));
  EXPECT_EQ(response.header("Access-Control-Allow-Origin"), kOrigin);
  EXPECT_EQ(response.header("Accept-Ranges"), c.status == 416 ? "" : "bytes");
  EXPECT_EQ(response.body, expected);
}

constexpr std::string_view kVideo = "orvane://localhost/exist.mp4";  // 10,396 bytes

INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeAnswer,
    ::testing::Values(
        // first-last, first- and -suffix.
        RangeCase{kVideo, "bytes=0-99", 206, "bytes 0-99/10396", "exist.mp4", 0, 99, "video/mp4"},
        RangeCase{kVideo, "bytes=5000-", 206, "bytes 5000-10395/10396", "exist.mp4", 5000,
                  std::nullopt, "video/mp4"},
        RangeCase{kVideo, "bytes=-500", 206, "bytes 9896-10395/10396", "exist.mp4", 9896,
                  std::nullopt, "video/mp4"},
        // The content type is the file's, wherever the slice lies.
        RangeCase{kVideo, "bytes=6000-6099", 206, "bytes 6000-6099/10396", "exist.mp4", 6000, 6099,
                  "video/mp4"},
        RangeCase{kVideo, "bytes=10395-10395", 206, "bytes 10395-10395/10396", "exist.mp4", 10395,
                  10395, "video/mp4"},
        // Unit in any case, white space around the value.
        RangeCase{kVideo, " BYTES=0-0 ", 206, "bytes 0-0/10396", "exist.mp4", 0, 0, "video/mp4"},
        // A last beyond the end, or a suffix longer than the file, is clamped.
        RangeCase{kVideo, "bytes=10000-20000", 206, "bytes 10000-10395/10396", "exist.mp4", 10000,
                  std::nullopt, "video/mp4"},
        RangeCase{kVideo, "bytes=0-99999999999999999999999", 206, "bytes 0-10395/10396",
                  "exist.mp4", 0, std::nullopt, "video/mp4"},
        RangeCase{kVideo, "bytes=-20000", 206, "bytes 0-10395/10396", "exist.mp4", 0, std::nullopt,
                  "video/mp4"},
        // A first at or beyond the end, or an empty suffix, cannot be satisfied.
        RangeCase{kVideo, "bytes=10396-", 416, "bytes */10396", "", {}, {}, "text/plain"},
        RangeCase{kVideo, "bytes=20000-30000", 416, "bytes */10396", "", {}, {}, "text/plain"},
        RangeCase{kVideo,
                  "bytes=99999999999999999999999-",
                  416,
                  "bytes */10396",
                  "",
                  {},
                  {},
                  "text/plain"},
        RangeCase{kVideo, "bytes=-0", 416, "bytes */10396", "", {}, {}, "text/plain"},
        // Several ranges, other units and malformed values: 200 and the whole file.
        RangeCase{kVideo, "", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "bytes=0-1,5-6", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "bytes=0-1,", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "items=0-1", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "bytes 0-1", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "bytes=", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "bytes=-", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "bytes=5-2", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "bytes=a-b", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "bytes=1-2-3", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "bytes=+1-2", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        RangeCase{kVideo, "bytes = 0-1", 200, "", "exist.mp4", {}, {}, "video/mp4"},
        // The URL resolves as without a range: query cut, fallback to the document.
        RangeCase{"orvane://localhost/exist.mp4?t=1#x", "bytes=0-9", 206, "bytes 0-9/10396",
                  "exist.mp4", 0, 9, "video/mp4"},
        RangeCase{"orvane://localhost/missing.png", "bytes=0-9", 206, "bytes 0-9/134", "index.html",
                  0, 9, "text/html"},
        RangeCase{"orvane://localhost/noise.bin", "bytes=4000-4999", 206, "bytes 4000-4999/6000",
                  "noise.bin", 4000, 4999, "text/html"}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::to_string(info.index); });

TEST(RangeAnswer, WithoutAMatchIsStatus500WithItsLength) {
  // No document to fall back to.
  const RequestHandler handler(tables::no_index(), std::string(kOrigin));
  const Response response = handler.handle_ranged("orvane://localhost/missing.png", "bytes=0-9");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.header("Content-Length"), std::to_string(response.body.size()));
}

// The fixture table with one entry's stored stream changed.
class DamagedEntry : public ::testing::Test {
 protected:
  template <typename Change>
  AssetTable with(std::string_view key, Change change) {
    slots_.assign(tables::fixture().entries().begin(), tables::fixture().entries().end());
    for (AssetEntry& entry : slots_) {
      if (entry.key == key) {
        streams_.assign(entry.stream.begin(), entry.stream.end());
        change(streams_);
        entry.stream = streams_;
      }
    }
    return AssetTable(slots_, tables::fixture().displacements());
  }
  std::vector<AssetEntry> slots_;
  std::vector<std::uint8_t> streams_;
};

TEST_F(DamagedEntry, DecodingStopsAtTheRangesEndSoALostTailDoesNotMatter) {
  // 6,000 bytes stored nearly as they are: the last 500 stored bytes hold the
  // file's end only.
  const AssetTable table =
      with("/noise.bin", [](std::vector<std::uint8_t>& s) { s.resize(s.size() - 500); });
  const RequestHandler handler(table, std::string(kOrigin));
  const std::vector<std::uint8_t> noise = read_fixture("table/noise.bin");

  const Response start = handler.handle_ranged("orvane://localhost/noise.bin", "bytes=100-4999");
  EXPECT_EQ(start.status, 206);
  EXPECT_EQ(start.header("Content-Range"), "bytes 100-4999/6000");
  EXPECT_EQ(start.body, std::vector<std::uint8_t>(noise.begin() + 100, noise.begin() + 5000));

  // The whole file, or a range into the lost tail, cannot be decoded: the
  // entry counts as absent and the document answers.
  const std::vector<std::uint8_t> document = read_fixture("table/index.html");
  EXPECT_EQ(handler.handle_whole("orvane://localhost/noise.bin").body, document);
  const Response tail = handler.handle_ranged("orvane://localhost/noise.bin", "bytes=5900-5999");
  EXPECT_EQ(tail.status, 416) << "the document is shorter than the range's first byte";
  EXPECT_EQ(tail.header("Content-Range"), "bytes */134");
  const Response from_start = handler.handle_ranged("orvane://localhost/noise.bin", "bytes=0-");
  EXPECT_EQ(from_start.header("Content-Range"), "bytes 0-133/134");
  EXPECT_EQ(from_start.body, document);
}

TEST_F(DamagedEntry, ACorruptStreamCountsAsAbsent) {
  const AssetTable table = with("/exist.mp4", [](std::vector<std::uint8_t>& s) { s[0] ^= 0xFF; });
  const RequestHandler handler(table, std::string(kOrigin));
  const Response response = handler.handle_ranged("orvane://localhost/exist.mp4", "bytes=0-9");
  EXPECT_EQ(response.status, 206);
  EXPECT_EQ(response.header("Content-Type"), "text/html");
  EXPECT_EQ(response.header("Content-Range"), "bytes 0-9/134");
  const std::vector<std::uint8_t> document = read_fixture("table/index.html");
  EXPECT_EQ(response.body, std::vector<std::uint8_t>(document.begin(), document.begin() + 10));
}

// Ranges are cut from the most recently decoded file, kept whole: whatever
// the order of the requests, each answer holds its own file's bytes.
struct FileRange {
  std::string_view file;  // in the fixture table
  std::size_t first, last;
  std::string_view type;
};

std::string range_header(const FileRange& r) {
  return "bytes=" + std::to_string(r.first) + "-" + std::to_string(r.last);
}

// Checks the answer to `r` against the fixture file's bytes.
void expect_slice(const RequestHandler& handler, const FileRange& r) {
  SCOPED_TRACE(std::string(r.file) + " " + range_header(r));
  const std::vector<std::uint8_t> file = read_fixture(std::filesystem::path("table") / r.file);
  const Response response =
      handler.handle_ranged("orvane://localhost/" + std::string(r.file), range_header(r));
  EXPECT_EQ(response.status, 206);
  EXPECT_EQ(response.header("Content-Type"), r.type);
  EXPECT_EQ(response.header("Content-Range"), "bytes " + std::to_string(r.first) + "-" +
                                                  std::to_string(r.last) + "/" +
                                                  std::to_string(file.size()));
  EXPECT_EQ(response.body,
            std::vector<std::uint8_t>(file.begin() + r.first, file.begin() + r.last + 1));
}

TEST(KeptFile, SlicesEqualTheFilesBytes) {
  const RequestHandler handler(tables::fixture(), std::string(kOrigin));
  // Start, middle and end, overlapping, backwards, single bytes, the whole file.
  for (const FileRange& r :
       {FileRange{"exist.mp4", 0, 1, "video/mp4"}, FileRange{"exist.mp4", 0, 4095, "video/mp4"},
        FileRange{"exist.mp4", 4096, 8191, "video/mp4"},
        FileRange{"exist.mp4", 8000, 10395, "video/mp4"},
        FileRange{"exist.mp4", 5000, 5000, "video/mp4"},
        FileRange{"exist.mp4", 10395, 10395, "video/mp4"},
        FileRange{"exist.mp4", 2000, 9000, "video/mp4"},
        FileRange{"exist.mp4", 0, 10395, "video/mp4"}}) {
    expect_slice(handler, r);
  }
}

TEST(KeptFile, RangesAcrossFilesInterleaved) {
  const RequestHandler handler(tables::fixture(), std::string(kOrigin));
  // Each file replaces the kept one, and each answer has its own file's type.
  for (const FileRange& r :
       {FileRange{"exist.mp4", 0, 99, "video/mp4"}, FileRange{"noise.bin", 0, 99, "text/html"},
        FileRange{"exist.mp4", 100, 199, "video/mp4"},
        FileRange{"mac-settings.png", 0, 15, "image/png"},
        FileRange{"noise.bin", 5000, 5999, "text/html"},
        FileRange{"noise.bin", 10, 20, "text/html"},
        FileRange{"exist.mp4", 10000, 10395, "video/mp4"},
        FileRange{"mac-settings.png", 16, 31, "image/png"},
        FileRange{"exist.mp4", 0, 99, "video/mp4"}}) {
    expect_slice(handler, r);
  }
}

TEST(KeptFile, ManyThreadsAtOnce) {
  const RequestHandler handler(tables::fixture(), std::string(kOrigin));
  const std::vector<FileRange> ranges = {
      {"exist.mp4", 0, 4095, "video/mp4"},     {"noise.bin", 1000, 1999, "text/html"},
      {"exist.mp4", 9000, 10395, "video/mp4"}, {"mac-settings.png", 0, 63, "image/png"},
      {"noise.bin", 0, 5999, "text/html"},     {"exist.mp4", 4096, 4096, "video/mp4"}};
  std::vector<std::vector<std::uint8_t>> files;
  for (const FileRange& r : ranges)
    files.push_back(read_fixture(std::filesystem::path("table") / r.file));
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < 120; ++i) {
        const std::size_t at = (i * (t + 1) + t) % ranges.size();  // a different order per thread
        const FileRange& r = ranges[at];
        const Response response =
            handler.handle_ranged("orvane://localhost/" + std::string(r.file), range_header(r));
        const std::vector<std::uint8_t> expected(files[at].begin() + r.first,
                                                 files[at].begin() + r.last + 1);
        if (response.status != 206 || response.body != expected ||
            response.header("Content-Type") != r.type)
          ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0) << "answers with another file's bytes, type or status";
}

// The kept file is what later ranges are cut from: once the stored stream is
// damaged, its ranges still answer from the copy kept by the first, until a
// range of another file takes its place. Whole answers are decoded each time.
TEST_F(DamagedEntry, RangesAfterTheFirstAreCutFromTheKeptFile) {
  const AssetTable table = with("/exist.mp4", [](std::vector<std::uint8_t>&) {});
  const RequestHandler handler(table, std::string(kOrigin));
  const std::vector<std::uint8_t> video = read_fixture("table/exist.mp4");
  const std::vector<std::uint8_t> document = read_fixture("table/index.html");
  const auto slice = [&](std::size_t first, std::size_t last) {
    return std::vector<std::uint8_t>(video.begin() + first, video.begin() + last + 1);
  };

  EXPECT_EQ(handler.handle_ranged("orvane://localhost/exist.mp4", "bytes=0-99").body, slice(0, 99));
  for (std::uint8_t& byte : streams_) byte ^= 0xFF;  // in place: the entry still points here

  EXPECT_EQ(handler.handle_ranged("orvane://localhost/exist.mp4", "bytes=5000-5999").body,
            slice(5000, 5999));
  EXPECT_EQ(handler.handle_ranged("orvane://localhost/exist.mp4", "bytes=-100").body,
            slice(10296, 10395));
  EXPECT_EQ(handler.handle_whole("orvane://localhost/exist.mp4").body, document);

  // One file is kept: another file's range replaces it, and the damaged
  // stream then counts as absent, as the document's answer shows.
  EXPECT_EQ(handler.handle_ranged("orvane://localhost/noise.bin", "bytes=0-9").status, 206);
  const Response again = handler.handle_ranged("orvane://localhost/exist.mp4", "bytes=0-9");
  EXPECT_EQ(again.header("Content-Range"), "bytes 0-9/134");
  EXPECT_EQ(again.body, std::vector<std::uint8_t>(document.begin(), document.begin() + 10));
}

}  // namespace
}  // namespace orvane
