// FindText skips ahead to where the needle stands and steps only from there;
// FindTextByStepping tries every candidate as the rule reads. Both must give
// what this file's own reading of the rule gives, on every text, needle and
// start, whatever double-byte characters, lone lead bytes and case stand in
// the way. The reference lives here, apart from the library: with case
// ignored FindText runs the library's stepping search itself, so comparing
// the two library functions alone could not see that stepping go wrong.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "hex.h"
#include "platform/text/text_primitives.h"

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

// The rule of text_primitives.h, step by step: candidates from the start, a
// byte of 0x80 or more begins a character of two (next candidate 2 further,
// none when it is the text's last byte), no candidate once fewer bytes remain
// than the needle has; case folding of 0x41..0x5A only, on every byte.
int ReferenceFind(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  text = text.substr(0, text.find('\0'));
  needle = needle.substr(0, needle.find('\0'));
  const auto fold = [ignoreCase](char c) {
    const auto u = static_cast<unsigned char>(c);
    return ignoreCase && u >= 0x41 && u <= 0x5A ? u + 0x20 : u;
  };
  if (start < 1) start = 1;
  if (static_cast<std::size_t>(start) > text.size()) return -1;
  if (needle.empty()) return 1;
  for (std::size_t i = static_cast<std::size_t>(start) - 1; i < text.size();) {
    if (text.size() - i < needle.size()) return -1;
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) same = fold(text[i + k]) == fold(needle[k]);
    if (same) return static_cast<int>(i) + 1;
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      i += 1;
    } else if (i + 1 < text.size()) {
      i += 2;
    } else {
      return -1;  // a lead byte before the end
    }
  }
  return -1;
}

TEST(FindText, TheReferenceStepsOverSecondBytes) {
  EXPECT_EQ(ReferenceFind("\xB0\x41\x41", "a", 1, true), 3);
  EXPECT_EQ(ReferenceFind("\xB0\x41", "a", 1, true), -1);
  EXPECT_EQ(ReferenceFind("\xB0\x41", "a", 2, true), 2);
  EXPECT_EQ(ReferenceFind("\xB0\x41\x41", "A", 1, false), 3);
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
        const int expected = ReferenceFind(text, needle, start, ignoreCase);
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
      const int expected = ReferenceFind(page, marker, start, false);
      ASSERT_EQ(FindText(page, marker, start), expected) << Hex(page) << " from " << start;
      ASSERT_EQ(FindTextByStepping(page, marker, start), expected) << "by stepping: " << Hex(page) << " from " << start;
    }
  }
}

}  // namespace
}  // namespace quorvane
