/*
 * Tests RemovePrintableAscii, which drops printable ASCII and DEL from a GBK text and keeps
 * double-byte characters, line breaks and other control bytes. Its second argument also strips
 * white space. Invalid GBK bytes come back as '?', and the text is read only up to its first zero
 * byte. The function goes through the VBScript RegExp COM class, so the fixture checks COM
 * balance, and a class that cannot be made gives the empty text.
 */
#include "text_utils/printable_ascii.h"

#include <gtest/gtest.h>

#include "com_test_support.h"
#include "hex.h"
#include "platform/automation/vbscript_regexp.h"

namespace quorvane {
namespace {

using test::Hex;
using namespace std::string_literals;

const GbkText kJi = "\xBC\xAA";          // 吉
const GbkText kXiang = "\xCF\xE9";       // 祥
const GbkText kComma = "\xA3\xAC";       // ，
const GbkText kFullWidthA = "\xA3\xC1";  // Ａ
const GbkText kIdeographicSpace = "\xA1\xA1";

// RemovePrintableAscii brings its own COM initialisation; the fixture checks
// that it leaves the count and the live objects as it found them.
class RemovePrintableAsciiTest : public test::ComBalanceTest {
 protected:
  RemovePrintableAsciiTest() : test::ComBalanceTest(false) {}
};

TEST_F(RemovePrintableAsciiTest, KeepsWhatLiesOutsidePrintableAscii) {
  GbkText allAscii;
  // Builds every byte from 0x20 through 0x7F inclusive, which is printable ASCII plus DEL; all of
  // it must go.
  for (int c = 0x20; c <= 0x7F; ++c) allAscii += static_cast<char>(c);
  struct {
    const char* why;
    GbkText input;
    GbkText kept;
    GbkText keptWithoutWhiteSpace;
  } cases[] = {
      {"empty", "", "", ""},
      {"printable ASCII and DEL", allAscii, "", ""},
      {"full-width punctuation stays", kJi + " A" + kComma + kXiang, kJi + kComma + kXiang, kJi + kComma + kXiang},
      {"line breaks stay", kJi + "\r\n " + kXiang, kJi + "\r\n" + kXiang, kJi + kXiang},
      {"tabs and other controls", "\t" + kJi + "\x01\x0B\x0C", "\t" + kJi + "\x01\x0B\x0C", kJi + "\x01"},
      {"full-width letters, case ignored", kFullWidthA + "a", kFullWidthA, kFullWidthA},
      {"the ideographic space is no white space", kIdeographicSpace, kIdeographicSpace, kIdeographicSpace},
      {"invalid GBK becomes ?", "a\x81\x7F" + kJi + "\xB0", "?" + kJi + "?", "?" + kJi + "?"},
      {"a text ends at its first zero byte", kJi + "\0"s + kXiang, kJi, kJi},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(RemovePrintableAscii(c.input)), Hex(c.kept)) << c.why;
    // With true, spaces, tabs, CR, LF, vertical tab and form feed go as well, but 0x01 and the
    // two-byte ideographic space stay, as the rows show.
    EXPECT_EQ(Hex(RemovePrintableAscii(c.input, true)), Hex(c.keptWithoutWhiteSpace)) << c.why << ", stripped";
  }
}

TEST_F(RemovePrintableAsciiTest, ThePoemOfAPage) {
  const GbkText page = "<p>" + kJi + kXiang + kJi + kXiang + kJi + kXiang + kJi + kComma + "</p>\r\n" + kXiang;
  EXPECT_EQ(RemovePrintableAscii(page), kJi + kXiang + kJi + kXiang + kJi + kXiang + kJi + kComma + "\r\n" + kXiang);
}

TEST_F(RemovePrintableAsciiTest, LongTextsKeepEveryCharacter) {
  GbkText input;
  GbkText expected;
  // For i in 0..19999, the 6667 values with i % 3 == 0 add an "x" after 吉, so 46667 input bytes
  // must come back as the 40000 bytes of the characters.
  for (int i = 0; i < 20000; ++i) {
    input += (i % 3 == 0) ? kJi + "x" : kXiang;
    expected += (i % 3 == 0) ? kJi : kXiang;
  }
  EXPECT_EQ(RemovePrintableAscii(input), expected);
}

TEST_F(RemovePrintableAsciiTest, NoRegExpObjectGivesTheEmptyText) {
  // Both a factory that fails and an empty one must give "" rather than the input, with and
  // without white space stripping.
  for (ComFactory factory : {test::FailingFactory(), ComFactory()}) {
    test::ScopedComClass broken(kVbscriptRegExpProgId, factory);
    EXPECT_EQ(RemovePrintableAscii(kJi + kXiang), "");
    EXPECT_EQ(RemovePrintableAscii(kJi + "\n" + kXiang, true), "");
  }
}

}  // namespace
}  // namespace quorvane
