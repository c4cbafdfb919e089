// The ASCII helpers of host/core/text.h: byte-wise, whatever the locale.
#include <gtest/gtest.h>

#include <string_view>

#include "text.h"

namespace orvane {
namespace {

TEST(AsciiIequals, FoldsOnlyAsciiLetters) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Content-Type", "content-type", true},
      {"BYTES", "bytes", true},
      {"", "", true},
      {"html", "htm", false},
      {"htm", "html", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are no letters
      {"@", "`", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << "'" << c.a << "' '" << c.b << "'";
  }
  EXPECT_TRUE(ascii_istarts_with("<!DOCTYPE html>", "<!doctype"));
  EXPECT_FALSE(ascii_istarts_with("<!doc", "<!doctype"));
}

TEST(Trim, RemovesOnlyTheGivenBlanksAtTheEnds) {
  EXPECT_EQ(trim("  a b \t", " \t"), "a b");
  EXPECT_EQ(trim("\n a \n", " \t"), "\n a \n");
  EXPECT_EQ(trim("\n a \n", " \t\r\n"), "a");
  EXPECT_EQ(trim(" \t ", " \t"), "");
  EXPECT_EQ(trim("", " \t"), "");
}

TEST(HexValue, ReadsDigitsInEitherCase) {
  EXPECT_EQ(hex_value('0'), 0);
  EXPECT_EQ(hex_value('9'), 9);
  EXPECT_EQ(hex_value('a'), 10);
  EXPECT_EQ(hex_value('F'), 15);
  for (char c : std::string_view("gG/:@`% ")) EXPECT_EQ(hex_value(c), -1) << c;
}

}  // namespace
}  // namespace orvane
