#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixture_assets.h"
#include "no_index_assets.h"
#include "request_handler.h"
#include "split_assets.h"
#include "split_media_assets.h"
#include "test_support.h"

namespace orvane {
namespace {

using testing::bytes_of;
using testing::read_fixture;

constexpr std::string_view kOrigin = "orvane://localhost";

struct Served {
  std::string_view url;
  std::string_view file;  // the fixture file whose bytes come back
  std::string_view type;
};

void PrintTo(const Served& served, std::ostream* os) {
  *os << "'" << served.url << "'";
}

class HandlerServes : public ::testing::TestWithParam<Served> {};

TEST_P(HandlerServes, TheExpectedFileWithItsType) {
  const Served& c = GetParam();
  const RequestHandler handler(tables::fixture(), std::string(kOrigin));
  const Response response = handler.handle_whole(c.url);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), c.type);
  EXPECT_EQ(response.header("access-control-allow-origin"), kOrigin);
  EXPECT_EQ(response.header("Content-Security-Policy"), "");
  EXPECT_EQ(response.body, read_fixture(std::filesystem::path("table") / c.file));
}

TEST_P(HandlerServes, TheSameOverATableAndItsMediaTableApart) {
  const Served& c = GetParam();
  const Response whole =
      RequestHandler(tables::fixture(), std::string(kOrigin)).handle_whole(c.url);
  const Response apart =
      RequestHandler({&tables::split(), &tables::split_media()}, std::string(kOrigin))
          .handle_whole(c.url);
  EXPECT_EQ(apart.status, whole.status);
  EXPECT_EQ(apart.headers, whole.headers);
  EXPECT_EQ(apart.body, whole.body);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, HandlerServes,
    ::testing::Values(
        Served{"orvane://localhost", "index.html", "text/html"},
        Served{"orvane://localhost/", "index.html", "text/html"},
        Served{"orvane://localhost?x=1", "index.html", "text/html"},
        Served{"orvane://localhost/index.html", "index.html", "text/html"},
        Served{"orvane://localhost/index.html/", "index.html", "text/html"},
        Served{"orvane://localhost/mac-settings.png", "mac-settings.png", "image/png"},
        Served{"orvane://localhost/mac-settings.png?x=1#top", "mac-settings.png", "image/png"},
        Served{"orvane://localhost/mac-settings.png#top?x=1", "mac-settings.png", "image/png"},
        Served{"orvane://localhost/exist%2Emp4", "exist.mp4", "video/mp4"},
        Served{"orvane://localhost/exist%2emp4", "exist.mp4", "video/mp4"},
        Served{"orvane://localhost//exist.mp4", "exist.mp4", "video/mp4"},
        // Other paths fall through the candidates to the document.
        Served{"orvane://localhost/Index.html", "index.html", "text/html"},
        Served{"orvane://localhost/missing.png", "index.html", "text/html"},
        Served{"orvane://localhost/exist.mp4/", "exist.mp4", "video/mp4"},
        Served{"orvane://localhost/about", "about.html", "text/html"},
        Served{"orvane://localhost/guide", "guide/index.html", "text/html"},
        Served{"orvane://localhost/guide/", "guide/index.html", "text/html"},
        Served{"orvane://localhost/guide%2Findex.html", "guide/index.html", "text/html"},
        // The origin ends at "/", "?", "#" or the end; any other URL is
        // looked up whole, misses, and the document answers.
        Served{"orvane://localhost#top", "index.html", "text/html"},
        Served{"orvane://localhostexist.mp4", "index.html", "text/html"},
        Served{"orvane://localhostevil/exist.mp4", "index.html", "text/html"},
        Served{"orvane://localhost.evil/exist.mp4", "index.html", "text/html"},
        Served{"orvane://localhost:8080/exist.mp4", "index.html", "text/html"},
        Served{"orvane://LOCALHOST/exist.mp4", "index.html", "text/html"},
        Served{"other://localhost/exist.mp4", "index.html", "text/html"},
        Served{"/exist.mp4", "exist.mp4", "video/mp4"},  // a bare path is only a path
        Served{"", "index.html", "text/html"},
        // Bad escapes and bytes never match a key: the document answers.
        Served{"orvane://localhost/%00", "index.html", "text/html"},
        Served{"orvane://localhost/exist.mp4%00", "index.html", "text/html"},
        Served{"orvane://localhost/%zz", "index.html", "text/html"},
        Served{"orvane://localhost/%FF%FE", "index.html", "text/html"},
        Served{"orvane://localhost/\xC3", "index.html", "text/html"},
        // No signature: the extension decides, and an unknown one means a document.
        Served{"orvane://localhost/notes.txt", "notes.txt", "text/plain"},
        Served{"orvane://localhost/readme", "readme", "text/html"},
        Served{"orvane://localhost/noise.bin", "noise.bin", "text/html"}),
    [](const ::testing::TestParamInfo<Served>& info) { return std::to_string(info.index); });

TEST(Handler, EveryRequestDecodesItsOwnBody) {
  const RequestHandler handler(tables::fixture(), std::string(kOrigin));
  const Response first = handler.handle_whole("orvane://localhost/exist.mp4");
  const Response second = handler.handle_whole("orvane://localhost/exist.mp4");
  EXPECT_EQ(first.body, second.body);
  EXPECT_EQ(first.body.size(), read_fixture("table/exist.mp4").size());
  EXPECT_NE(first.body.data(), second.body.data());
}

TEST(Handler, WithoutADocumentAMissIsStatus500WithThePath) {
  const RequestHandler handler(tables::no_index(), std::string(kOrigin));
  struct Case {
    std::string_view url;
    std::string_view body;
  };
  for (const Case& c :
       {Case{"orvane://localhost/", "asset not found: index.html"},
        Case{"orvane://localhost/missing.png?x#y", "asset not found: missing.png"},
        Case{"orvane://localhost/a%20b/", "asset not found: a b"},
        Case{"orvane://localhostevil/x%20y?z", "asset not found: orvane://localhostevil/x y"},
        Case{"https://localhost/", "asset not found: https://localhost"}}) {
    const Response response = handler.handle_whole(c.url);
    EXPECT_EQ(response.status, 500) << c.url;
    EXPECT_EQ(response.header("Content-Type"), "text/plain");
    EXPECT_EQ(response.body, bytes_of(c.body));
  }
  const Response page = handler.handle_whole("orvane://localhost/page");
  EXPECT_EQ(page.status, 200) << "a present file needs no document";
  EXPECT_EQ(page.header("Content-Type"), "text/html");
}

// The fixture table with one entry's stored stream damaged.
class CorruptEntry : public ::testing::Test {
 protected:
  void corrupt(std::string_view key) {
    slots_.assign(tables::fixture().entries().begin(), tables::fixture().entries().end());
    for (AssetEntry& entry : slots_) {
      if (entry.key == key) entry.stream = entry.stream.first(entry.stream.size() / 2);
    }
  }
  // `key`'s stream replaced by `stream`, its stated length kept.
  void replace(std::string_view key, std::vector<std::uint8_t> stream) {
    corrupt(key);
    stream_ = std::move(stream);
    for (AssetEntry& entry : slots_) {
      if (entry.key == key) entry.stream = stream_;
    }
  }
  AssetTable table() const { return AssetTable(slots_, tables::fixture().displacements()); }
  std::vector<AssetEntry> slots_;
  std::vector<std::uint8_t> stream_;
};

TEST_F(CorruptEntry, CountsAsAbsentAndTheNextCandidateAnswers) {
  corrupt("/about.html");
  const AssetTable damaged = table();
  EXPECT_NE(damaged.find("/about.html"), nullptr);
  EXPECT_FALSE(damaged.load("/about.html").has_value());
  const RequestHandler handler(damaged, std::string(kOrigin));
  for (std::string_view url : {"orvane://localhost/about", "orvane://localhost/about.html"}) {
    const Response response = handler.handle_whole(url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, read_fixture("table/index.html")) << url;
  }
}

// Found by asset_table_fuzz: a page's stream cut to one byte and that byte
// changed to 0x1A is a whole, valid stream, of an empty file, and was served
// as the page: 200 with no body where 41 bytes are stored.
TEST_F(CorruptEntry, AValidStreamOfAnotherLengthCountsAsAbsent) {
  std::vector<std::uint8_t> empty;
  ASSERT_TRUE(brotli_decompress(std::vector<std::uint8_t>{0x1A}, empty));
  ASSERT_TRUE(empty.empty());
  replace("/about.html", {0x1A});
  const AssetTable damaged = table();
  EXPECT_FALSE(damaged.load("/about.html").has_value());
  const RequestHandler handler(damaged, std::string(kOrigin));
  const std::vector<std::uint8_t> document = read_fixture("table/index.html");
  const Response whole = handler.handle_whole("orvane://localhost/about.html");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, document);
  EXPECT_EQ(handler.resolve("orvane://localhost/about.html")->bytes, document);
  const Response ranged = handler.handle_ranged("orvane://localhost/about.html", "bytes=0-");
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(ranged.header("Content-Range"), "bytes 0-" + std::to_string(document.size() - 1) + "/" +
                                                std::to_string(document.size()));
  EXPECT_EQ(ranged.body, document);
}

TEST_F(CorruptEntry, ADamagedDocumentLeavesNothingToAnswerWith) {
  corrupt("/index.html");
  const AssetTable damaged = table();
  const RequestHandler handler(damaged, std::string(kOrigin));
  EXPECT_EQ(handler.handle_whole("orvane://localhost/missing").status, 500);
  EXPECT_EQ(handler.handle_whole("orvane://localhost/exist.mp4").status, 200);
}

// The packer's reference check asks for the same keys, so they are fixed here.
TEST(CandidateKeys, AreThePathItsPageItsFolderAndTheDocument) {
  using Keys = std::array<std::string, 4>;
  EXPECT_EQ(candidate_keys("about"),
            (Keys{"/about", "/about.html", "/about/index.html", "/index.html"}));
  EXPECT_EQ(candidate_keys("docs/intro"),
            (Keys{"/docs/intro", "/docs/intro.html", "/docs/intro/index.html", "/index.html"}));
  EXPECT_EQ(candidate_keys("/abs"), (Keys{"/abs", "/abs.html", "/abs/index.html", "/index.html"}));
  EXPECT_EQ(candidate_keys(""), (Keys{"/", "/.html", "/index.html", "/index.html"}));
}

TEST(RequestPath, CutsRemovesTheOriginAndDecodes) {
  const RequestHandler handler(tables::fixture(), std::string(kOrigin));
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string_view url;
    std::string path;
  };
  const Case cases[] = {
      {"orvane://localhost", "index.html"},
      {"orvane://localhost/", "index.html"},
      {"orvane://localhost/#/", "index.html"},
      {"orvane://localhost/a/b/", "a/b"},
      {"orvane://localhost/a//", "a/"},
      {"orvane://localhost//x", "/x"},
      {"orvane://localhost/a%20b?c=%20", "a b"},
      {"orvane://localhost/%41%4a%4A", "AJJ"},
      {"orvane://localhost/%zz%4%", "%zz%4%"},
      {"orvane://localhost/%2F", "/"},
      {"orvane://localhost/%00x", std::string("\0x", 2)},
      {"orvane://localhost/caf%C3%A9", "caf\xC3\xA9"},
      {"orvane://localhost/caf\xC3\xA9", "caf\xC3\xA9"},
      {"orvane://localhost/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"orvane://localhost/%FF", fffd},
      {"orvane://localhost/a%E2%82", "a" + fffd},                      // truncated sequence
      {"orvane://localhost/%E2%82x", fffd + "x"},                      // interrupted sequence
      {"orvane://localhost/%C0%AF", fffd + fffd},                      // overlong
      {"orvane://localhost/%ED%A0%80", fffd + fffd + fffd},            // surrogate
      {"orvane://localhost/%F4%90%80%80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {"orvane://localhost/%80", fffd},                                // lone continuation
      {"orvane://localhost?x=1", "index.html"},
      {"orvane://localhost#/a", "index.html"},
      {"orvane://localhostevil/x", "orvane://localhostevil/x"},
      {"orvane://localhos", "orvane://localhos"},
      {"https://localhost/x", "https://localhost/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(handler.request_path(c.url), c.path) << c.url;
}

TEST(InsideOrigin, TheOriginEndsAtSlashQueryFragmentOrTheEnd) {
  struct Case {
    std::string_view url;
    bool inside;
  };
  for (const Case& c : {
           Case{"orvane://localhost", true},
           Case{"orvane://localhost/", true},
           Case{"orvane://localhost/index.html", true},
           Case{"orvane://localhost?x=1", true},
           Case{"orvane://localhost#top", true},
           Case{"orvane://localhost//x", true},
           Case{"orvane://localhostevil/x", false},
           Case{"orvane://localhost.evil/", false},
           Case{"orvane://localhost:8080/", false},
           Case{"orvane://localhost@evil/", false},
           Case{"orvane://localhos", false},
           Case{"orvane://LOCALHOST/", false},
           Case{"ORVANE://localhost/", false},
           Case{"https://localhost/", false},
           Case{"data:text/html,orvane://localhost/", false},
           Case{" orvane://localhost/", false},
           Case{"", false},
       }) {
    EXPECT_EQ(inside_origin(c.url, kOrigin), c.inside) << c.url;
  }
}

}  // namespace
}  // namespace orvane
