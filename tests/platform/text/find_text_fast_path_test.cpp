// FindText skips ahead to where the needle stands and steps only from there;
// FindTextByStepping tries every candidate as the rule reads. Both must give
// what the rule written out apart from the library (tests/text_rules.h)
// gives, on every text, needle and start, whatever double-byte characters,
// lone lead bytes and case stand in the way: with case ignored FindText runs
// the library's stepping search itself, so comparing the two library
// functions alone could not see that stepping go wrong.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "hex.h"
#include "platform/text/text_primitives.h"
#include "text_rules.h"

namespace quorvane {
namespace {

using test::Hex;

// Texts whose bytes come from a small alphabet, so that needles occur often
// and at both parities of the double-byte stepping: ASCII letters (both
// cases), lead bytes that double as trail bytes, and the quote mark.
std::string Draw(std::mt19937& random, std::size_t length) {
  static const char kAlphabet[] = {'a', 'b', 'A', 'B', '"', ' ', '\xB0', '\xA1', '\xD2', '\xFD', '\x81', '\x61'};
  std::string out;
  for (std::size_t k = 0; k < length; ++k) out += kAlphabet[random() % std::size(kAlphabet)];
  return out;
}

TEST(FindText, TheReferenceStepsOverSecondBytes) {
  EXPECT_EQ(test::FindTextRule("\xB0\x41\x41", "a", 1, true), 3);
  EXPECT_EQ(test::FindTextRule("\xB0\x41", "a", 1, true), -1);
  EXPECT_EQ(test::FindTextRule("\xB0\x41", "a", 2, true), 2);
  EXPECT_EQ(test::FindTextRule("\xB0\x41\x41", "A", 1, false), 3);
}

TEST(FindText, SkippingAheadFindsWhatSteppingFinds) {
  std::mt19937 random(1103);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = Draw(random, random() % 40);
    std::string needle;
    if (!text.empty() && random() % 2 == 0) {
      // A piece of the text itself, from any offset: found or stepped over.
      const std::size_t at = random() % text.size();
      needle = text.substr(at, 1 + random() % 4);
    } else {
      needle = Draw(random, random() % 4);
    }
    for (int start = -1; start <= static_cast<int>(text.size()) + 1; ++start) {
      for (const bool ignoreCase : {false, true}) {
        const int expected = test::FindTextRule(text, needle, start, ignoreCase);
        ASSERT_EQ(FindText(text, needle, start, ignoreCase), expected)
            << "text " << Hex(text) << ", needle " << Hex(needle) << ", start " << start << ", ignore case "
            << ignoreCase;
        ASSERT_EQ(FindTextByStepping(text, needle, start, ignoreCase), expected)
            << "by stepping: text " << Hex(text) << ", needle " << Hex(needle) << ", start " << start
            << ", ignore case " << ignoreCase;
      }
    }
  }
}

// The page's markers in a page where their pieces stand inside double-byte
// characters too.
TEST(FindText, MarkersBehindDoubleByteCharactersAsSteppingFindsThem) {
  const std::string marker = " <input type=\"hidden\" name=\"title\"";
  const std::string pieces[] = {"\xB0\xA1", "\xB0", " ", "<input", marker, "\xA3\xAC" + marker, "a"};
  std::mt19937 random(43);
  for (int round = 0; round < 2000; ++round) {
    std::string page;
    const int count = 1 + static_cast<int>(random() % 30);
    for (int k = 0; k < count; ++k) page += pieces[random() % std::size(pieces)];
    for (int start = 1; start <= static_cast<int>(page.size()); start += 3) {
      const int expected = test::FindTextRule(page, marker, start, false);
      ASSERT_EQ(FindText(page, marker, start), expected) << Hex(page) << " from " << start;
      ASSERT_EQ(FindTextByStepping(page, marker, start), expected) << "by stepping: " << Hex(page) << " from " << start;
    }
  }
}

}  // namespace
}  // namespace quorvane
