#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "assembled_assets.h"
#include "asset_table.h"
#include "fixture_assets.h"
#include "split_assets.h"
#include "split_media_assets.h"
#include "test_support.h"

namespace orvane {
namespace {

using testing::read_fixture;

TEST(FixtureTable, PackingAFolderAndDecodingItGivesEveryFileBackByteForByte) {
  const std::filesystem::path root = testing::fixture_dir() / "table";
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      const std::string rel = std::filesystem::relative(entry.path(), root).generic_string();
      files["/" + rel] = read_fixture(std::filesystem::path("table") / rel);
    }
  }
  const AssetTable& table = tables::fixture();
  ASSERT_EQ(table.size(), files.size());
  ASSERT_TRUE(files.count("/guide/index.html")) << "the fixture has a nested path";
  for (const auto& [key, bytes] : files) {
    const auto loaded = table.load(key);
    ASSERT_TRUE(loaded.has_value()) << key;
    EXPECT_EQ(*loaded, bytes) << key;
    EXPECT_EQ(table.find(key)->size, bytes.size()) << key << ": the stored length";
  }
}

TEST(FixtureTable, IncompressibleDataIsStoredAsAValidStreamBarelyLongerThanTheFile) {
  const AssetEntry* noise = tables::fixture().find("/noise.bin");
  ASSERT_NE(noise, nullptr);
  const std::size_t original = read_fixture("table/noise.bin").size();
  EXPECT_GE(noise->stream.size(), original);
  EXPECT_LE(noise->stream.size(), original + 16);
}

TEST(FixtureTable, LookupIsExactByteForByte) {
  const AssetTable& table = tables::fixture();
  for (const AssetEntry& entry : table.entries()) {
    const AssetEntry* found = table.find(entry.key);
    ASSERT_NE(found, nullptr) << entry.key;
    EXPECT_EQ(found->key, entry.key);
  }
  using namespace std::string_view_literals;
  for (std::string_view miss :
       {""sv, "/"sv, "index.html"sv, "/Index.html"sv, "/index.htm"sv, "/index.html/"sv,
        "/index.html\0"sv, "/guide"sv, "//index.html"sv, "/guide/index.html "sv}) {
    EXPECT_EQ(table.find(miss), nullptr) << "'" << miss << "'";
    EXPECT_FALSE(table.load(miss).has_value());
  }
}

TEST(MediaApart, EveryFileIsStoredOnceAndOnlyTheVideoApart) {
  const AssetTable& whole = tables::fixture();
  ASSERT_EQ(tables::split().size() + tables::split_media().size(), whole.size());
  ASSERT_EQ(tables::split_media().size(), 1u);
  for (const AssetEntry& entry : whole.entries()) {
    const AssetEntry* kept = tables::split().find(entry.key);
    const AssetEntry* apart = tables::split_media().find(entry.key);
    ASSERT_NE(kept == nullptr, apart == nullptr) << entry.key << " is in exactly one table";
    EXPECT_EQ(apart != nullptr, entry.key == "/exist.mp4") << entry.key;
    const AssetEntry& stored = kept != nullptr ? *kept : *apart;
    EXPECT_TRUE(std::equal(stored.stream.begin(), stored.stream.end(), entry.stream.begin(),
                           entry.stream.end()))
        << entry.key;
  }
}

TEST(EmptyTable, FindsNothing) {
  const AssetTable empty({}, {});
  EXPECT_EQ(empty.find("/index.html"), nullptr);
  EXPECT_FALSE(empty.load("").has_value());
}

TEST(AssembledDocument, IncludeLinesAreReplacedByTheIncludedFile) {
  const auto document = tables::assembled().load("/index.html");
  ASSERT_TRUE(document.has_value());
  const std::string text(document->begin(), document->end());
  EXPECT_NE(text.find("class IncludedPart {}\nconst afterInclude = true;"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<style>\n.included-rule { color: red; }\n</style>"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("@include"), std::string::npos) << text;
  EXPECT_EQ(tables::assembled().size(), 1u)
      << "the included script and style sheet are not served on their own";
}

class Decompress : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> stored(std::string_view key) {
    const AssetEntry* entry = tables::fixture().find(key);
    EXPECT_NE(entry, nullptr);
    return {entry->stream.begin(), entry->stream.end()};
  }
};

TEST_F(Decompress, StreamsLongerThanOneBufferDecodeWhole) {
  // Both exceed the 4,096-byte windows: one on the input side, one on the output side.
  for (std::string_view key : {"/noise.bin", "/exist.mp4"}) {
    const std::vector<std::uint8_t> stream = stored(key);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(brotli_decompress(stream, out)) << key;
    EXPECT_EQ(out, read_fixture(std::filesystem::path("table") / std::string(key.substr(1))));
  }
}

TEST_F(Decompress, DamagedStreamsAreRejected) {
  const std::vector<std::uint8_t> good = stored("/exist.mp4");
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<std::uint8_t> flipped = good;
  flipped[0] ^= 0xFF;
  std::vector<std::uint8_t> garbage = testing::bytes_of("not a brotli stream at all");
  for (const std::vector<std::uint8_t>* stream : {&truncated, &trailing, &flipped, &garbage}) {
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(brotli_decompress(*stream, out));
  }
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(brotli_decompress({}, out)) << "an empty input is no stream";
}

}  // namespace
}  // namespace orvane
