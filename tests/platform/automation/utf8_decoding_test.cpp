// Well-formed UTF-8 is decoded without ICU (MultiByteToWideChar of code page
// 65001, and the stream's text reads in "utf-8"); these tests hold that
// decoding, and its hand-over to ICU at the first byte that is not
// well-formed, to ICU's decoding of the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hex.h"
#include "platform/automation/adodb_stream.h"
#include "platform/automation/automation.h"
#include "platform/text/code_pages.h"

namespace quorvane {
namespace {

using test::Hex;
using test::Utf8;

// ICU's decoding, one U+FFFD for each ill-formed sequence.
std::u16string IcuUnits(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int n = MultiByteToWideCharOnIcu(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
  std::u16string units(static_cast<std::size_t>(n), u'\0');
  if (n > 0) MultiByteToWideCharOnIcu(CP_UTF8, 0, bytes.data(), length, units.data(), n);
  return units;
}

// The stream's way: the well-formed start without ICU, the rest through it.
std::u16string SplitUnits(const std::string& bytes) {
  std::u16string units(bytes.size(), u'\0');
  std::size_t count = 0;
  const std::size_t taken =
      DecodeWellFormedUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), units.data(), count);
  units.resize(count);
  return units + IcuUnits(bytes.substr(taken));
}

std::string UnitsHex(const std::u16string& units) {
  std::string bytes;
  for (const char16_t u : units) {
    bytes += static_cast<char>(u >> 8);
    bytes += static_cast<char>(u & 0xFF);
  }
  return Hex(bytes);
}

void ExpectSplitLikeIcu(const std::string& bytes) {
  EXPECT_EQ(UnitsHex(SplitUnits(bytes)), UnitsHex(IcuUnits(bytes))) << "bytes " << Hex(bytes);
  std::u16string units(bytes.size(), u'\0');
  std::size_t count = 0;
  DecodeWellFormedUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), units.data(), count);
  EXPECT_LE(count, Utf8UnitBound(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) << Hex(bytes);
}

TEST(WellFormedUtf8, EveryCodePointDecodesAsIcuDecodesIt) {
  std::string chunk;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    chunk += Utf8(c);
    if ((c & 0xFFF) == 0xFFF || c == 0x10FFFF) {
      std::u16string units(chunk.size(), u'\0');
      std::size_t count = 0;
      ASSERT_EQ(
          DecodeWellFormedUtf8(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size(), units.data(), count),
          chunk.size())
          << "stopped in the block ending at U+" << std::hex << static_cast<std::uint32_t>(c);
      units.resize(count);
      ASSERT_EQ(units, IcuUnits(chunk)) << "block ending at U+" << std::hex << static_cast<std::uint32_t>(c);
      ASSERT_EQ(Utf8UnitBound(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size()), count)
          << "the bound is exact for well-formed UTF-8";
      chunk.clear();
    }
  }
}

// Every sequence of one and two bytes, and three- and four-byte sequences
// with every lead and second byte and telling third and fourth bytes, each
// between ASCII letters: the hand-over to ICU at every kind of break.
TEST(WellFormedUtf8, EveryShortSequenceHandsOverWhereIcuWouldBreak) {
  const unsigned char telling[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
  for (unsigned a = 0; a < 256; ++a) {
    ExpectSplitLikeIcu(std::string("x") + static_cast<char>(a) + "y");
    ExpectSplitLikeIcu(std::string("x") + static_cast<char>(a));
    for (unsigned b = 0; b < 256; ++b) {
      const std::string two = {static_cast<char>(a), static_cast<char>(b)};
      ExpectSplitLikeIcu("x" + two + "y");
      if (a < 0xE0) continue;
      for (const unsigned char c : telling) {
        const std::string three = two + static_cast<char>(c);
        ExpectSplitLikeIcu("x" + three + "y");
        ExpectSplitLikeIcu("x" + three);
        if (a < 0xF0) continue;
        for (const unsigned char d : telling) ExpectSplitLikeIcu("x" + three + static_cast<char>(d) + "z");
      }
    }
    if (HasFailure()) return;
  }
}

TEST(WellFormedUtf8, MultiByteToWideCharGivesIcusAnswersIntoEveryRoom) {
  const std::string texts[] = {
      "ab",
      "\xE5\x90\x89\xE7\xA5\xA5",
      "a\xF0\x9F\x98\x80"
      "b",
      "\xEF\xBB\xBF\xE5\x90\x89",
      "\xE5\x90",  // cut short: ICU's way
      "a\xC0\xAF",
      std::string("a\0b", 3),
  };
  for (const std::string& text : texts) {
    for (const std::uint32_t flags : {0u, MB_ERR_INVALID_CHARS}) {
      const int length = static_cast<int>(text.size());
      const int size = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
      EXPECT_EQ(size, MultiByteToWideCharOnIcu(CP_UTF8, flags, text.data(), length, nullptr, 0)) << Hex(text);
      for (int room = 1; room <= size + 1; ++room) {
        std::u16string fast(static_cast<std::size_t>(room) + 2, u'\x5A5A');
        std::u16string icu = fast;
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, flags, text.data(), length, fast.data(), room),
                  MultiByteToWideCharOnIcu(CP_UTF8, flags, text.data(), length, icu.data(), room))
            << Hex(text) << " into " << room;
        EXPECT_EQ(UnitsHex(fast), UnitsHex(icu)) << Hex(text) << " into " << room;
      }
    }
  }
}

// The stream's text reads in "utf-8" give ICU's units for sound and broken
// pages alike (the mark at the start aside, which the stream drops).
TEST(WellFormedUtf8, StreamReadsTextAsIcuDecodesIt) {
  std::mt19937 random(65001);
  std::vector<std::string> pages = {"",
                                    "plain ascii",
                                    "\xEF\xBB\xBF"
                                    "after the mark",
                                    "\xE5\x90\x89\xFF",
                                    "\xE5\x90\x89\xE5\x90",
                                    "\xF4\x90\x80\x80 past the end of Unicode"};
  for (int k = 0; k < 200; ++k) {
    std::string page;
    const int pieces = 1 + static_cast<int>(random() % 40);
    for (int p = 0; p < pieces; ++p) {
      const auto pick = random() % 10;
      if (pick < 6) {
        page += Utf8(0x4E00 + random() % 0x5200);
      } else if (pick < 9) {
        page += static_cast<char>(0x20 + random() % 0x5F);
      } else {
        page += static_cast<char>(0x80 + random() % 0x80);  // a stray byte
      }
    }
    pages.push_back(page);
  }

  CoInitialize(nullptr);
  for (const std::string& page : pages) {
    ComObject stream;
    ASSERT_TRUE(CreateComObject(stream, kAdodbStreamProgId));
    Variant bytes;
    AssignVariant(bytes, ByteSet(page.begin(), page.end()));
    SetComProperty(stream, "Type", 1);
    CallComMethod(stream, "Open");
    CallComMethod(stream, "Write", {bytes});
    SetComProperty(stream, "Position", 0);
    SetComProperty(stream, "Type", 2);
    SetComProperty(stream, "Charset", "utf-8");
    const Variant text = CallComVariantMethod(stream, "ReadText");
    std::u16string expected = IcuUnits(page);
    if (!expected.empty() && expected[0] == u'\uFEFF') expected.erase(0, 1);
    ASSERT_EQ(text.kind(), Variant::Kind::String) << Hex(page);
    EXPECT_EQ(UnitsHex(std::get<std::u16string>(text.value)), UnitsHex(expected)) << Hex(page);
  }
  CoUninitialize();
}

}  // namespace
}  // namespace quorvane
