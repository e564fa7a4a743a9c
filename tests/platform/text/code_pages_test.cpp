#include "platform/text/code_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

#include "hex.h"

namespace quorvane {
namespace {

using test::Hex;
using namespace std::string_literals;

// Runs the size query and the conversion as the program does; returns the
// units written, as UTF-16LE bytes in hex.
std::string ToWide(std::uint32_t codePage, const std::string& in, int length, std::uint32_t flags = 0) {
  const int n = MultiByteToWideChar(codePage, flags, in.c_str(), length, nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  const int written = n > 0 ? MultiByteToWideChar(codePage, flags, in.c_str(), length, out.data(), n) : 0;
  EXPECT_EQ(written, n) << "size query and conversion disagree for " << Hex(in);
  std::string bytes;
  for (const char16_t u : out) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return Hex(bytes);
}

std::string ToMulti(std::uint32_t codePage, const std::u16string& in, int length, std::uint32_t flags = 0) {
  const int n = WideCharToMultiByte(codePage, flags, in.c_str(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  const int written =
      n > 0 ? WideCharToMultiByte(codePage, flags, in.c_str(), length, out.data(), n, nullptr, nullptr) : 0;
  EXPECT_EQ(written, n);
  return Hex(out);
}

TEST(MultiByteToWideChar, ConvertsByteTables) {
  struct {
    std::uint32_t codePage;
    std::string in;
    const char* expected;  // UTF-16LE
  } cases[] = {
      {936, "ab", "61 00 62 00"},
      {936, "\xBC\xAA", "09 54"},        // 吉
      {936, "\x80", "AC 20"},            // Windows' euro sign, not in GB2312
      {936, "\x81\x40", "02 4E"},        // a GBK extension character
      {936, "\xA8\xA6", "E9 00"},        // é
      {936, "\xFF", "F5 F8"},            // Windows' mapping of the unused byte
      {936, "\xB0", "FD FF"},            // lead byte at the end: malformed
      {936, "\x81\x20", "FD FF 20 00"},  // bad trail byte: the blank survives
      {936,
       "a\xB0\x7F"
       "b",
       "61 00 FD FF 7F 00 62 00"},
      {0, "\xBC\xAA", "09 54"},  // CP_ACP is 936 here
      {65001, "\xE5\x90\x89", "09 54"},
      {65001, "\xF0\x9F\x98\x80", "3D D8 00 DE"},  // a surrogate pair
      {65001, "\xC3", "FD FF"},                    // cut short
      {65001, "\xE5\x90", "FD FF"},
      {65001, "\xED\xA0\x80", "FD FF FD FF FD FF"},  // an encoded surrogate
      {65001,
       "a\xFF"
       "b",
       "61 00 FD FF 62 00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToWide(c.codePage, c.in, static_cast<int>(c.in.size())), c.expected)
        << "code page " << c.codePage << ", input " << Hex(c.in);
  }
}

TEST(MultiByteToWideChar, MinusOneLengthCountsTheTerminator) {
  EXPECT_EQ(MultiByteToWideChar(936, 0, "ab", -1, nullptr, 0), 3);
  EXPECT_EQ(ToWide(936, "ab", -1), "61 00 62 00 00 00");
  EXPECT_EQ(ToWide(936, "", -1), "00 00");
  EXPECT_EQ(ToWide(65001, "\xE5\x90\x89", -1), "09 54 00 00");
}

TEST(MultiByteToWideChar, FailsWithZero) {
  char16_t out[8];
  EXPECT_EQ(MultiByteToWideChar(1234, 0, "ab", -1, nullptr, 0), 0) << "unknown code page";
  EXPECT_EQ(MultiByteToWideChar(1234, 0, "ab", -1, out, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(936, 0, "abc", 3, out, 2), 0) << "destination too small";
  EXPECT_EQ(MultiByteToWideChar(936, 0, "ab", 0, out, 8), 0) << "empty source";
  EXPECT_EQ(MultiByteToWideChar(936, 0, nullptr, 2, out, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, "\xB0", 1, out, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(65001, MB_ERR_INVALID_CHARS, "\xC3", 1, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(65001, 0x1, "a", 1, out, 8), 0) << "flags UTF-8 does not take";
  // The strict flag of one call does not stick to the next.
  EXPECT_EQ(ToWide(936, "\xB0", 1), "FD FF");
}

TEST(WideCharToMultiByte, ConvertsUnitTables) {
  struct {
    std::uint32_t codePage;
    std::uint32_t flags;
    std::u16string in;
    const char* expected;
  } cases[] = {
      {936, 0, u"\u5409", "BC AA"},
      {936, 0, u"ab", "61 62"},
      {936, 0, u"\u20AC", "80"},
      {936, 0, u"\u00B7", "A1 A4"},
      {936, 0, u"\uAC00", "3F"},                          // Hangul: GBK lacks it
      {936, 0, u"\u5409\uAC00\u7965", "BC AA 3F CF E9"},  // neighbours convert as usual
      {936, 0, u"\U0001F600", "3F"},                      // one "?" for the pair
      {936, 0, std::u16string(1, char16_t{0xD800}), "3F"},
      {936, 0, u"e\u0301", "65 3F"},                  // without the composite check
      {936, WC_COMPOSITECHECK, u"e\u0301", "A8 A6"},  // é
      {936, WC_COMPOSITECHECK, u"a\u0300b", "A8 A4 62"},
      {936, WC_COMPOSITECHECK, u"\u5409\u0301", "BC AA 3F"},  // no composite: separate
      {936, WC_COMPOSITECHECK, u"\u0301", "3F"},
      {0, 0, u"\u5409", "BC AA"},
      {65001, 0, u"\u5409", "E5 90 89"},
      {65001, 0, u"\U0001F600", "F0 9F 98 80"},
      {65001, 0, std::u16string(1, char16_t{0xD800}) + u"x", "EF BF BD 78"},
  };
  for (const auto& c : cases) {
    std::string units;
    for (const char16_t u : c.in)
      units += Hex(std::string{static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)}) + ' ';
    EXPECT_EQ(ToMulti(c.codePage, c.in, static_cast<int>(c.in.size()), c.flags), c.expected)
        << "code page " << c.codePage << ", flags " << c.flags << ", units " << units;
  }
}

TEST(WideCharToMultiByte, MinusOneLengthStopsAfterTheFirstZeroUnit) {
  const std::u16string withZero = u"a\0b"s;
  EXPECT_EQ(WideCharToMultiByte(936, 0, withZero.c_str(), -1, nullptr, 0, nullptr, nullptr), 2);
  EXPECT_EQ(ToMulti(936, withZero, -1), "61 00");
  EXPECT_EQ(ToMulti(936, withZero, 3), "61 00 62");
}

TEST(WideCharToMultiByte, DefaultCharacterAndItsIndicator) {
  const std::u16string hangul = u"a\uAC00";
  char out[8] = {};
  bool used = false;
  EXPECT_EQ(WideCharToMultiByte(936, 0, hangul.c_str(), 2, out, 8, "*", &used), 2);
  EXPECT_EQ(Hex(std::string(out, 2)), "61 2A");
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(936, 0, u"ab", 2, out, 8, nullptr, &used), 2);
  EXPECT_FALSE(used);
  // The next call without a default character is back to "?".
  EXPECT_EQ(ToMulti(936, hangul, 2), "61 3F");
}

// A default of two bytes (GBK A1 F6, the black square) is written whole, lead
// and trail byte, and counted as two. A call that names a default goes past
// the tables and the one-unit shortcut to ICU, whatever its length; the rows
// take each of those call shapes (one unit, several, to the terminator, best
// fits refused, the composite check), through both entry points.
TEST(WideCharToMultiByte, ATwoByteDefaultCharacterIsWrittenWhole) {
  const char* const square = "\xA1\xF6";
  struct {
    const char* why;
    std::uint32_t codePage, flags;
    std::u16string in;
    int length;
    const char* expected;
  } cases[] = {
      {"one unit alone", 936, 0, u"\uAC00", 1, "A1 F6"},
      {"one unit, CP_ACP", 0, 0, u"\uAC00", 1, "A1 F6"},
      {"among characters GBK holds", 936, 0, u"a\uAC00\u5409", 3, "61 A1 F6 BC AA"},
      {"twice", 936, 0, u"\uAC00\uAC01", 2, "A1 F6 A1 F6"},
      {"a surrogate pair", 936, 0, u"\U0001F600", 2, "A1 F6"},
      {"a lone surrogate", 936, 0, std::u16string(1, char16_t{0xD800}), 1, "A1 F6"},
      {"up to the terminator", 936, 0, u"\uAC00b", -1, "A1 F6 62 00"},
      {"a best fit refused", 936, WC_NO_BEST_FIT_CHARS, u"\u00B2", 1, "A1 F6"},
      {"a best fit refused among others", 936, WC_NO_BEST_FIT_CHARS, u"x\u00B2y", 3, "78 A1 F6 79"},
      {"the composite check, nothing composed", 936, WC_COMPOSITECHECK, u"\u5409\u0301", 2, "BC AA A1 F6"},
      {"the composite check, composed", 936, WC_COMPOSITECHECK, u"e\u0301\uAC00", 3, "A8 A6 A1 F6"},
  };
  using Convert = int (*)(std::uint32_t, std::uint32_t, const char16_t*, int, char*, int, const char*, bool*);
  const std::pair<const char*, Convert> entries[] = {{"WideCharToMultiByte", WideCharToMultiByte},
                                                     {"WideCharToMultiByteOnIcu", WideCharToMultiByteOnIcu}};
  for (const auto& [entry, convert] : entries) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(entry) + ": " + c.why);
      bool used = false;
      const int size = convert(c.codePage, c.flags, c.in.c_str(), c.length, nullptr, 0, square, &used);
      const int expectedSize = static_cast<int>((std::string(c.expected).size() + 1) / 3);
      EXPECT_EQ(size, expectedSize) << "the size query";
      std::string out(static_cast<std::size_t>(expectedSize) + 2, '\x5A');
      used = false;
      EXPECT_EQ(convert(c.codePage, c.flags, c.in.c_str(), c.length, out.data(), expectedSize, square, &used),
                expectedSize);
      EXPECT_EQ(Hex(out), std::string(c.expected) + " 5A 5A") << "nothing written past the result";
      EXPECT_TRUE(used);
      // Without the default's second byte there is no room for it.
      used = false;
      EXPECT_EQ(convert(c.codePage, c.flags, c.in.c_str(), c.length, out.data(), expectedSize - 1, square, &used), 0)
          << "one byte short";
    }
  }
  // The indicator alone, without a default, stays with "?".
  char out[4] = {};
  bool used = false;
  EXPECT_EQ(WideCharToMultiByte(936, 0, u"\uAC00", 1, out, 4, nullptr, &used), 1);
  EXPECT_EQ(Hex(std::string(out, 1)), "3F");
  EXPECT_TRUE(used);
}

TEST(WideCharToMultiByte, FailsWithZero) {
  char out[8];
  bool used = false;
  const std::u16string lone(1, char16_t{0xD800});
  EXPECT_EQ(WideCharToMultiByte(1234, 0, u"a", 1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(936, 0, u"\u5409", 1, out, 1, nullptr, nullptr), 0) << "destination too small";
  EXPECT_EQ(WideCharToMultiByte(65001, WC_COMPOSITECHECK, u"a", 1, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(65001, 0, u"a", 1, out, 8, "?", nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(65001, 0, u"a", 1, out, 8, nullptr, &used), 0);
  EXPECT_EQ(WideCharToMultiByte(65001, WC_ERR_INVALID_CHARS, lone.c_str(), 1, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(936, 0, nullptr, 1, out, 8, nullptr, nullptr), 0);
}

TEST(CodePages, EachThreadHasItsOwnConverters) {
  std::string fromThread;
  std::thread worker([&] { fromThread = ToMulti(936, u"\u5409", 1); });
  worker.join();
  EXPECT_EQ(fromThread, "BC AA");
  EXPECT_EQ(ToMulti(936, u"\u5409", 1), "BC AA");
}

}  // namespace
}  // namespace quorvane
