// The content type a served file is answered with, from its bytes and its name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content_type.h"

namespace orvane {
namespace {

TEST(ContentType, SignatureFirstThenExtension) {
  const std::string png = "\x89PNG\r\n\x1A\n rest";
  const std::string mp4(
      std::string("\0\0\0\x18"
                  "ftypisom\0\0\2\0isomavc1",
                  24));
  const std::string qt_compatible(
      std::string("\0\0\0\x14"
                  "ftypqt  \0\0\0\0mp42",
                  20));
  const std::string heic(
      std::string("\0\0\0\x14"
                  "ftypheic\0\0\0\0mif1",
                  20));
  struct Case {
    std::string bytes;
    std::string_view path;
    std::string_view type;
  };
  const Case cases[] = {
      {png, "picture.bin", "image/png"},
      {mp4, "clip.html", "video/mp4"},
      {qt_compatible, "clip", "video/mp4"},
      {heic, "clip.mp4", "video/mp4"},  // not an MP4 brand: the extension decides
      {heic, "clip", "text/html"},
      {"<!DOCTYPE html><html>", "page.mp4", "text/html"},
      {"\xEF\xBB\xBF \r\n\t<!doctype HTML>", "page.png", "text/html"},
      {"  <html lang=en>", "x.txt", "text/html"},
      {"<div>hi</div>", "x.txt", "text/html"},
      {"<!-- note -->", "x.txt", "text/html"},
      {"<htmlish>", "x.txt", "text/plain"},
      {"plain words", "words.txt", "text/plain"},
      {"plain words", "clip.MP4", "video/mp4"},
      {"plain words", "page.html", "text/html"},
      {"plain words", "no-extension", "text/html"},
      {"plain words", "archive.xyz", "text/html"},
      {"", "picture.png", "image/png"},
      {"\xFF\xD8\xFF\xE0", "x", "image/jpeg"},
      {"GIF89a...", "x", "image/gif"},
      {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "x", "image/webp"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(content_type_for(bytes, c.path), c.type) << c.path << " <- " << c.bytes;
  }
}

}  // namespace
}  // namespace orvane
