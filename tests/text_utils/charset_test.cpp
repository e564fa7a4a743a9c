#include "text_utils/charset.h"

#include <gtest/gtest.h>

#include "hex.h"
#include "text_utils/percent_encoding.h"

namespace quorvane {
namespace {

using test::Bytes;
using test::Hex;
using namespace std::string_literals;

const GbkText kJi = "\xBC\xAA";  // 吉

TEST(GbkToWideBytes, EndsWithTheTerminator) {
  EXPECT_EQ(Hex(GbkToWideBytes("")), "00 00");
  EXPECT_EQ(Hex(GbkToWideBytes("ab")), "61 00 62 00 00 00");
  EXPECT_EQ(Hex(GbkToWideBytes(kJi)), "09 54 00 00");
  EXPECT_EQ(Hex(GbkToWideBytes("\xB0")), "FD FF 00 00") << "a lone lead byte is malformed";
}

TEST(GbkToWideBytesEx, EmptyTextGivesNothingAndTerminatorIsOptional) {
  EXPECT_TRUE(GbkToWideBytesEx("").empty());
  EXPECT_TRUE(GbkToWideBytesEx("", true).empty());
  EXPECT_EQ(Hex(GbkToWideBytesEx(kJi)), "09 54 00 00");
  EXPECT_EQ(Hex(GbkToWideBytesEx(kJi, true)), "09 54");
}

TEST(TextToWideBytes, ReadsUtf8UnlessToldOtherwise) {
  EXPECT_EQ(Hex(TextToWideBytes("\xE5\x90\x89")), "09 54 00 00");
  EXPECT_EQ(Hex(TextToWideBytes(kJi, 936)), "09 54 00 00");
  EXPECT_EQ(Hex(TextToWideBytes("")), "00 00");
  EXPECT_TRUE(TextToWideBytes("ab", 1234).empty()) << "unknown code page";
}

TEST(WideBytesToText, WritesTheAnsiCodePageUnlessToldOtherwise) {
  EXPECT_EQ(Hex(WideBytesToText(Bytes("\x09\x54\x00\x00"s))), "BC AA");
  EXPECT_EQ(Hex(WideBytesToText(Bytes("\x09\x54\x00\x00"s), 65001)), "E5 90 89");
  EXPECT_EQ(WideBytesToText(Bytes("\x00\x00"s)), "");
  EXPECT_EQ(WideBytesToText({}), "");
  EXPECT_EQ(WideBytesToText(Bytes("\x61\x00\x00\x00\x62\x00"s)), "a") << "stops at the first U+0000";
  EXPECT_EQ(WideBytesToText(Bytes("\x61\x00\x62\x00"s)), "ab") << "no terminator: the whole set";
  EXPECT_EQ(WideBytesToText(Bytes("\x61\x00\x00\x00"s), 1234), "") << "unknown code page";
}

TEST(WideBytesToGbk, ConvertsEveryUnitAndEndsAtTheFirstZero) {
  struct {
    std::string in;
    const char* expected;
  } cases[] = {
      {"\x09\x54", "BC AA"},  // no terminator needed
      {"\x09\x54\x00\x00", "BC AA"},
      {"\x09\x54\x41", "BC AA"},  // odd last byte ignored
      {"\x41", ""},               // fewer than two bytes
      {"", ""},
      {"\x00\x00"s, ""},
      {"\x41\x00\x00\x00\x42\x00"s, "41"},              // ends at the U+0000
      {"\x65\x00\x01\x03"s, "A8 A6"},                   // e + combining acute: é
      {"\x09\x54\x00\xAC\x65\x79"s, "BC AA 3F CF E9"},  // Hangul becomes "?"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(WideBytesToGbk(Bytes(c.in))), c.expected) << "input " << Hex(c.in);
  }
}

TEST(GbkToUtf8, ConvertsThroughUtf16) {
  EXPECT_EQ(GbkToUtf8(""), "");
  EXPECT_EQ(GbkToUtf8("a-b.C9 /~"), "a-b.C9 /~");
  EXPECT_EQ(Hex(GbkToUtf8(kJi)), "E5 90 89");
  EXPECT_EQ(Hex(GbkToUtf8("\xCD\xF5\xCF\xB2")), "E7 8E 8B E5 96 9C");  // 王喜
  EXPECT_EQ(Hex(GbkToUtf8("\x80")), "E2 82 AC");
  EXPECT_EQ(Hex(GbkToUtf8("a\xB0")), "61 EF BF BD") << "malformed GBK becomes U+FFFD";
}

TEST(CodePageRoundTrip, EveryGbkCharacterSurvives) {
  // Every two-byte sequence that decodes to a character GBK holds encodes back
  // to the same bytes: the table is Windows' CP936 both ways.
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const GbkText text{static_cast<char>(lead), static_cast<char>(trail)};
      const WideBytes wide = GbkToWideBytes(text);
      ASSERT_EQ(wide.size(), 4u) << Hex(text);
      const char16_t unit = static_cast<char16_t>(wide[0] | (wide[1] << 8));
      if (unit == 0xFFFD) continue;
      ++checked;
      ASSERT_EQ(Hex(WideBytesToGbk(wide)), Hex(text)) << "unit " << std::hex << static_cast<int>(unit);
    }
  }
  EXPECT_GT(checked, 21000);
}

}  // namespace
}  // namespace quorvane
