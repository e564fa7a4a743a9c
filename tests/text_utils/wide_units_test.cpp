// A match's text is made from its string's units directly (WideUnitsToGbk)
// rather than from the byte set VariantToBytes would make of them
// (WideBytesToGbk), and a single unit takes its bytes from the code page's
// tables in one step. Both must give what the two calls of
// WideCharToMultiByte on ICU give: the size, a buffer of that many zero
// bytes, the conversion, and the text up to the first zero byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "hex.h"
#include "platform/automation/automation.h"
#include "platform/text/code_pages.h"
#include "text_utils/charset.h"

namespace quorvane {
namespace {

using test::Hex;

std::string TwoCallsOnIcu(const std::u16string& units) {
  if (units.empty()) return {};
  const int length = static_cast<int>(units.size());
  const int n = WideCharToMultiByteOnIcu(CP_GBK, WC_COMPOSITECHECK, units.data(), length, nullptr, 0, nullptr, nullptr);
  std::string buffer(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByteOnIcu(CP_GBK, WC_COMPOSITECHECK, units.data(), length, buffer.data(), n, nullptr, nullptr);
  }
  return buffer.substr(0, buffer.find('\0'));
}

void ExpectSameText(const std::u16string& units) {
  const ByteSet bytes = VariantToBytes(Variant(units));
  const std::string expected = Hex(TwoCallsOnIcu(units));
  EXPECT_EQ(Hex(WideUnitsToGbk(units)), expected) << "bytes " << Hex(bytes);
  EXPECT_EQ(Hex(WideBytesToGbk(bytes)), expected) << "bytes " << Hex(bytes);
}

TEST(WideUnitsToGbk, EveryUnitAloneAndInPairsAsTwoCallsOnIcu) {
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    const auto unit = static_cast<char16_t>(u);
    ExpectSameText(std::u16string(1, unit));
    ExpectSameText({unit, u'\u0301'});  // a mark that composes with many letters
    ExpectSameText({u'a', unit});
    ExpectSameText({unit, u'\0', u'b'});  // the text ends at U+0000
    if (HasFailure()) return;
  }
  ExpectSameText(u"");
}

TEST(WideUnitsToGbk, LongerTextsAsTwoCallsOnIcu) {
  std::mt19937 random(54);
  for (int k = 0; k < 2000; ++k) {
    std::u16string units;
    const int length = 1 + static_cast<int>(random() % 64);
    for (int i = 0; i < length; ++i) {
      const auto pick = random() % 20;
      units += pick == 0   ? static_cast<char16_t>(0xD800 + random() % 0x800)  // surrogates, paired or not
               : pick == 1 ? static_cast<char16_t>(0x0300 + random() % 0x70)   // combining marks
                           : static_cast<char16_t>(random() % 0x10000);
    }
    ExpectSameText(units);
  }
}

}  // namespace
}  // namespace quorvane
