// Code page 936 converts from per-thread tables wherever it can; these tests
// hold every answer of the tables to ICU's answer for the same call
// (the *OnIcu functions), byte for byte, over the whole BMP, every pair of
// bytes, and mixed texts, with the destination's unused bytes compared too.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hex.h"
#include "platform/text/code_pages.h"

namespace quorvane {
namespace {

using test::Hex;

constexpr char kUnwritten = '\x5A';
constexpr char16_t kUnwrittenUnit = 0x5A5A;

struct ByteResult {
  int size = 0;       // the size query's answer
  int written = 0;    // the conversion's answer
  std::string bytes;  // the whole destination afterwards, unwritten bytes included
  bool operator==(const ByteResult&) const = default;
};

// The size query, then the conversion into a destination of `room` bytes
// (the query's answer when negative).
template <typename Convert>
ByteResult RunToBytes(Convert convert, std::uint32_t codePage, std::uint32_t flags, const std::u16string& units,
                      int room = -1) {
  ByteResult r;
  const int length = static_cast<int>(units.size());
  r.size = convert(codePage, flags, units.data(), length, nullptr, 0, nullptr, nullptr);
  r.bytes.assign(static_cast<std::size_t>(room < 0 ? r.size : room) + 4, kUnwritten);
  r.written =
      convert(codePage, flags, units.data(), length, r.bytes.data(), room < 0 ? r.size : room, nullptr, nullptr);
  return r;
}

struct UnitResult {
  int size = 0;
  int written = 0;
  std::u16string units;
  bool operator==(const UnitResult&) const = default;
};

template <typename Convert>
UnitResult RunToUnits(Convert convert, std::uint32_t codePage, std::uint32_t flags, const std::string& bytes,
                      int room = -1) {
  UnitResult r;
  const int length = static_cast<int>(bytes.size());
  r.size = convert(codePage, flags, bytes.data(), length, nullptr, 0);
  r.units.assign(static_cast<std::size_t>(room < 0 ? r.size : room) + 2, kUnwrittenUnit);
  r.written = convert(codePage, flags, bytes.data(), length, r.units.data(), room < 0 ? r.size : room);
  return r;
}

std::string UnitsHex(const std::u16string& units) {
  std::string out;
  for (const char16_t u : units) {
    static const char* digits = "0123456789ABCDEF";
    if (!out.empty()) out += ' ';
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 15];
  }
  return out;
}

// Both ways for one call shape; reports the units on a mismatch.
void ExpectSameBytes(std::uint32_t codePage, std::uint32_t flags, const std::u16string& units, int room = -1) {
  const ByteResult tables = RunToBytes(WideCharToMultiByte, codePage, flags, units, room);
  const ByteResult icu = RunToBytes(WideCharToMultiByteOnIcu, codePage, flags, units, room);
  EXPECT_EQ(tables, icu) << "code page " << codePage << ", flags " << flags << ", room " << room << ", units "
                         << UnitsHex(units) << ": tables " << tables.size << "/" << tables.written << " "
                         << Hex(tables.bytes) << ", ICU " << icu.size << "/" << icu.written << " " << Hex(icu.bytes);
}

void ExpectSameUnits(std::uint32_t codePage, std::uint32_t flags, const std::string& bytes, int room = -1) {
  const UnitResult tables = RunToUnits(MultiByteToWideChar, codePage, flags, bytes, room);
  const UnitResult icu = RunToUnits(MultiByteToWideCharOnIcu, codePage, flags, bytes, room);
  EXPECT_EQ(tables, icu) << "code page " << codePage << ", flags " << flags << ", room " << room << ", bytes "
                         << Hex(bytes) << ": tables " << tables.size << "/" << tables.written << " "
                         << UnitsHex(tables.units) << ", ICU " << icu.size << "/" << icu.written << " "
                         << UnitsHex(icu.units);
}

TEST(CodePage936Tables, EveryBmpUnitAloneAndBeforeCombiningMarks) {
  // U+0301 composes with many Latin letters, U+030C with the pinyin vowels
  // GBK holds precomposed, U+0020 is no mark at all.
  const char16_t followers[] = {0x0301, 0x030C, 0x0020};
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    const std::u16string alone(1, static_cast<char16_t>(u));
    ExpectSameBytes(CP_GBK, 0, alone);
    ExpectSameBytes(CP_GBK, WC_COMPOSITECHECK, alone);
    ExpectSameBytes(CP_GBK, WC_NO_BEST_FIT_CHARS, alone);
    for (const char16_t follower : followers) {
      const std::u16string pair = {static_cast<char16_t>(u), follower};
      ExpectSameBytes(CP_GBK, WC_COMPOSITECHECK, pair);
      ExpectSameBytes(CP_GBK, 0, pair);
      ExpectSameBytes(CP_GBK, WC_NO_BEST_FIT_CHARS, pair);
      ExpectSameBytes(CP_GBK, WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS, pair);
    }
    if (HasFailure()) return;  // one unit's report is enough
  }
}

TEST(CodePage936Tables, EveryByteAndEveryPairOfBytes) {
  for (std::uint32_t lead = 0; lead <= 0xFF; ++lead) {
    ExpectSameUnits(CP_GBK, 0, std::string(1, static_cast<char>(lead)));
    for (std::uint32_t trail = 0; trail <= 0xFF; ++trail) {
      const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
      ExpectSameUnits(CP_GBK, 0, pair);
      ExpectSameUnits(CP_GBK, MB_ERR_INVALID_CHARS, pair);
      ExpectSameUnits(CP_GBK, 0, pair + "a");  // a character after it
    }
    if (HasFailure()) return;
  }
}

// Mixed texts: what the program converts (Chinese, ASCII, full-width
// punctuation), with everything that must go to ICU thrown in now and then.
TEST(CodePage936Tables, MixedTextsWholeAndIntoShortDestinations) {
  std::mt19937 random(936);
  // U+00B2 and U+00C0 have best fits ("2", "à"), U+00E0 is held both ways.
  const char16_t specials[] = {0x0000, 0x0301, 0x030C, 0xD800, 0xDC00, 0xAC00, 0x20AC,
                               0x00E9, 0xFFFD, 0xF8F5, 0x00B2, 0x00C0, 0x00E0};
  const auto unitText = [&](std::size_t length, int specialsPerHundred) {
    std::u16string units;
    for (std::size_t k = 0; k < length; ++k) {
      const auto pick = random() % 100;
      if (pick < static_cast<unsigned>(specialsPerHundred)) {
        units += specials[random() % std::size(specials)];
      } else if (pick < 60) {
        units += static_cast<char16_t>(0x4E00 + random() % 0x5200);  // CJK
      } else if (pick < 80) {
        units += static_cast<char16_t>(0x20 + random() % 0x60);
      } else if (pick < 90) {
        units.append(1 + random() % 20, static_cast<char16_t>(0x20 + random() % 0x60));  // runs of ASCII
      } else {
        units += static_cast<char16_t>(0xFF01 + random() % 0x5E);  // full-width forms
      }
    }
    return units;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::u16string units = unitText(1 + random() % (round % 2 ? 24 : 80), round % 3 == 0 ? 10 : 0);
    for (const std::uint32_t codePage : {CP_GBK, CP_ACP}) {
      for (const std::uint32_t flags : {0u, WC_COMPOSITECHECK, WC_NO_BEST_FIT_CHARS}) {
        ExpectSameBytes(codePage, flags, units);
        ExpectSameBytes(codePage, flags, units, static_cast<int>(random() % (2 * units.size() + 2)));
      }
    }
    // And back: the GBK of the text, with a stray byte now and then.
    std::string bytes(2 * units.size(), '\0');
    bytes.resize(static_cast<std::size_t>(WideCharToMultiByteOnIcu(CP_GBK, 0, units.data(),
                                                                   static_cast<int>(units.size()), bytes.data(),
                                                                   static_cast<int>(bytes.size()), nullptr, nullptr)));
    if (round % 4 == 0 && !bytes.empty()) bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
    if (bytes.empty()) continue;
    for (const std::uint32_t codePage : {CP_GBK, CP_ACP}) {
      ExpectSameUnits(codePage, 0, bytes);
      ExpectSameUnits(codePage, MB_ERR_INVALID_CHARS, bytes);
      ExpectSameUnits(codePage, 0, bytes, static_cast<int>(random() % (bytes.size() + 2)));
    }
    if (HasFailure()) return;
  }
}

// The -1 length (up to and including the terminator), a default character,
// its indicator: each call shape against ICU.
TEST(CodePage936Tables, TerminatedSourcesAndDefaultCharacters) {
  const std::u16string units = u"\u5409a\uAC00\u00E9";
  char tables[16];
  char icu[16];
  std::fill(std::begin(tables), std::end(tables), kUnwritten);
  std::fill(std::begin(icu), std::end(icu), kUnwritten);
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, units.c_str(), -1, tables, 16, nullptr, nullptr),
            WideCharToMultiByteOnIcu(CP_GBK, 0, units.c_str(), -1, icu, 16, nullptr, nullptr));
  EXPECT_EQ(Hex(std::string(tables, 16)), Hex(std::string(icu, 16)));

  bool usedTables = false;
  bool usedIcu = true;
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, units.c_str(), 4, tables, 16, "*", &usedTables),
            WideCharToMultiByteOnIcu(CP_GBK, 0, units.c_str(), 4, icu, 16, "*", &usedIcu));
  EXPECT_EQ(Hex(std::string(tables, 16)), Hex(std::string(icu, 16)));
  EXPECT_EQ(usedTables, usedIcu);

  const std::string gbk =
      "\xBC\xAA"
      "a\xA8\xA6";
  char16_t unitsTables[8];
  char16_t unitsIcu[8];
  std::fill(std::begin(unitsTables), std::end(unitsTables), kUnwrittenUnit);
  std::fill(std::begin(unitsIcu), std::end(unitsIcu), kUnwrittenUnit);
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, gbk.c_str(), -1, unitsTables, 8),
            MultiByteToWideCharOnIcu(CP_GBK, 0, gbk.c_str(), -1, unitsIcu, 8));
  EXPECT_EQ(UnitsHex(std::u16string(unitsTables, 8)), UnitsHex(std::u16string(unitsIcu, 8)));
}

TEST(CodePage936Tables, EachThreadBuildsItsOwn) {
  const std::u16string units = u"\u5409\u7965\u00E9";
  ByteResult fromThread;
  std::thread worker([&] { fromThread = RunToBytes(WideCharToMultiByte, CP_GBK, 0, units); });
  worker.join();
  EXPECT_EQ(fromThread, RunToBytes(WideCharToMultiByteOnIcu, CP_GBK, 0, units));
  EXPECT_EQ(Hex(fromThread.bytes.substr(0, 6)), "BC AA CF E9 A8 A6");
}

}  // namespace
}  // namespace quorvane
