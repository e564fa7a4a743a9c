/*
 * Checks the byte-text helpers against fixed cases. FindText and ReplaceSubtext walk a text on
 * double-byte character boundaries counted from the start position, so a byte that trails a lead
 * byte is not a match candidate, and their case folding touches only ASCII capitals. The other
 * helpers cut, convert, compare and join byte texts, taking 1-based positions and byte counts,
 * clipping counts that run past the end and giving empty results for negative ones.
 */
#include "platform/text/text_primitives.h"

#include <gtest/gtest.h>

#include <string>

#include "hex.h"

namespace quorvane {
namespace {

using test::Hex;
using namespace std::string_literals;

// One FindText call: start is a 1-based byte position, and expected is the 1-based position of the
// match, or -1 when there is none.
struct FindCase {
  const char* what;
  std::string text;
  std::string needle;
  int start;
  bool ignoreCase;
  int expected;
};

TEST(FindText, FollowsTheSteppingRules) {
  // Trace of the stepping cases: in B0 41 41 from start 1, B0 opens a two-byte character that
  // takes the first 41, so only byte 3 can match A. From start 2 in B0 A1 B0 A1 the walk pairs A1
  // with B0 instead, which is why that needle is found at 2 from there but not from start 1.
  const FindCase cases[] = {
      {"plain match", "abcabc", "bc", 1, false, 2},
      {"match at or after start", "abcabc", "bc", 3, false, 5},
      {"start below 1 counts as 1", "abc", "a", 0, false, 1},
      {"negative start counts as 1", "abc", "a", -7, false, 1},
      {"start past the last byte", "abc", "c", 4, false, -1},
      {"start on the last byte", "abc", "c", 3, false, 3},
      {"empty needle gives 1, not the start", "abc", "", 2, false, 1},
      {"empty needle past the end", "abc", "", 4, false, -1},
      {"empty needle in empty text", "", "", 1, false, -1},
      {"empty text", "", "a", 1, false, -1},
      {"needle longer than what remains", "abc", "bcd", 1, false, -1},
      {"not found", "abc", "x", 1, false, -1},
      // B0 41 is one character: its second byte is not a candidate.
      {"trail byte is stepped over", "\xB0\x41\x41", "A", 1, false, 3},
      {"trail byte only match", "\xB0\x41", "A", 1, false, -1},
      // The same stepping when case is ignored: the folded A after B0 is still no candidate.
      {"trail byte is stepped over, ignoring case", "\xB0\x41\x41", "a", 1, true, 3},
      {"trail byte only match, ignoring case", "\xB0\x41", "a", 1, true, -1},
      {"boundaries from start=1, ignoring case", "\xB0\x41\xB0\x41", "a\xB0", 1, true, -1},
      {"boundaries from start=2, ignoring case", "\xB0\x41\xB0\x41", "a\xB0", 2, true, 2},
      // Boundaries are counted from the start position, not from byte 1.
      {"boundaries from start=1", "\xB0\xA1\xB0\xA1", "\xA1\xB0", 1, false, -1},
      {"boundaries from start=2", "\xB0\xA1\xB0\xA1", "\xA1\xB0", 2, false, 2},
      {"double-byte needle", "a\xBC\xAA\xCF\xE9", "\xCF\xE9", 1, false, 4},
      {"lead byte as the last byte", "a\xB0", "x", 1, false, -1},
      {"lone lead byte matches itself", "\xB0", "\xB0", 1, false, 1},
      {"case differs, exact", "ABC", "b", 1, false, -1},
      {"capital in text folded", "ABC", "b", 1, true, 2},
      {"capital in needle folded", "abc", "B", 1, true, 2},
      {"capital as second byte folded", "\xB0\x41", "\xB0\x61", 1, true, 1},
      {"capital as second byte exact", "\xB0\x41", "\xB0\x61", 1, false, -1},
      {"only 0x41-0x5A fold: [ vs {", "[", "{", 1, true, -1},
      {"only 0x41-0x5A fold: @ vs `", "@", "`", 1, true, -1},
      {"text ends at its zero byte", "ab\0c"s, "c", 1, false, -1},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(FindText(c.text, c.needle, c.start, c.ignoreCase), c.expected)
        << c.what << ": text " << Hex(c.text) << ", needle " << Hex(c.needle) << ", start " << c.start;
  }
}

// start is 1-based, count caps the number of replacements with -1 meaning no cap, and
// caseSensitive false matches the find text with ASCII capitals folded.
struct ReplaceCase {
  const char* what;
  std::string text, find, replacement;
  int start, count;
  bool caseSensitive;
  std::string expected;
};

TEST(ReplaceSubtext, ReplacesOnCharacterBoundariesLeftToRight) {
  const std::string quoteEscape = "#\xD2\xFD\xBA\xC5";
  // Replacement runs left to right and does not rescan what it inserted: aaaa with aa gives bb,
  // and aXa with a replaced by aa gives aaXaa instead of growing; bytes before start are copied
  // unchanged.
  const ReplaceCase cases[] = {
      {"escaped quote", "name=" + quoteEscape + "x" + quoteEscape, quoteEscape, "\"", 1, -1, true, "name=\"x\""},
      {"no occurrence: unchanged", "abc", quoteEscape, "\"", 1, -1, true, "abc"},
      {"empty text", "", quoteEscape, "\"", 1, -1, true, ""},
      // B0 23 is one character, so the "#" after B0 is no candidate.
      {"occurrence inside a character", "\xB0" + quoteEscape, quoteEscape, "\"", 1, -1, true, "\xB0" + quoteEscape},
      // The same when case is ignored: B0 41 keeps its second byte.
      {"folded letter inside a character", "\xB0\x41", "a", "x", 1, -1, false, "\xB0\x41"},
      {"folded letter after a character", "\xB0\x41\x41", "a", "x", 1, -1, false, "\xB0\x41x"},
      {"without overlap", "aaaa", "aa", "b", 1, -1, true, "bb"},
      {"replacement holding the find text", "aXa", "a", "aa", 1, -1, true, "aaXaa"},
      {"case-insensitive by default", "aXa", "x", "y", 1, -1, false, "aya"},
      {"case-sensitive on request", "aXa", "x", "y", 1, -1, true, "aXa"},
      {"count limits the replacements", "aaa", "a", "b", 1, 2, true, "bba"},
      {"count 0 replaces nothing", "aaa", "a", "b", 1, 0, true, "aaa"},
      {"bytes before start are kept", "aaa", "a", "b", 2, -1, true, "abb"},
      {"start below 1 counts as 1", "aaa", "a", "b", -3, -1, true, "bbb"},
      {"empty find replaces nothing", "abc", "", "x", 1, -1, true, "abc"},
      {"empty replacement deletes", "a-b-c", "-", "", 1, -1, true, "abc"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(Hex(ReplaceSubtext(c.text, c.find, c.replacement, c.start, c.count, c.caseSensitive)), Hex(c.expected))
        << c.what;
  }
}

TEST(TextMiddle, CutsInsideTheTextOnly) {
  // TextMiddle takes count bytes from the 1-based start, trimmed at the end (6, 10 gives f); a
  // start outside 1..6 or a count of zero or less gives an empty text.
  struct {
    int start, count;
    const char* expected;
  } cases[] = {
      {2, 3, "bcd"}, {1, 6, "abcdef"}, {6, 10, "f"}, {4, 0, ""}, {4, -2, ""}, {0, 3, ""}, {-1, 3, ""}, {7, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextMiddle("abcdef", c.start, c.count), c.expected) << "start " << c.start << " count " << c.count;
  }
  // Counts are bytes: a cut may split a double-byte character.
  EXPECT_EQ(Hex(TextMiddle("\xBC\xAA\xCF\xE9", 2, 2)), "AA CF");
}

// Counts past the length give the whole text, negative ones an empty text.
TEST(TextLeft, TakesAtMostTheWholeText) {
  EXPECT_EQ(TextLeft("abc", 2), "ab");
  EXPECT_EQ(TextLeft("abc", 5), "abc");
  EXPECT_EQ(TextLeft("abc", 0), "");
  EXPECT_EQ(TextLeft("abc", -1), "");
}

TEST(TextPrimitives, ConvertBetweenTextsBytesAndNumbers) {
  EXPECT_EQ(Hex(TextToBytes("a\xBC\xAA")), "61 BC AA");
  EXPECT_EQ(TextToBytes("").size(), 0u);
  EXPECT_EQ(BytesToText(test::Bytes("ab\0cd"s)), "ab");
  EXPECT_EQ(BytesToText(ByteSet{}), "");
  // TextLength counts bytes, so one double-byte character followed by a counts 3; BytesToText
  // above stops at the first zero byte.
  EXPECT_EQ(TextLength("\xBC\xAA"
                       "a"),
            3);

  // Hex digits are upper case without leading zeros, and a negative number shows its 32-bit two's
  // complement, so -1 gives eight F digits.
  EXPECT_EQ(ToHexText(0), "0");
  EXPECT_EQ(ToHexText(9), "9");
  EXPECT_EQ(ToHexText(0xE5), "E5");
  EXPECT_EQ(ToHexText(-1), "FFFFFFFF");

  EXPECT_EQ(CharFromCode(0x41), "A");
  EXPECT_EQ(Hex(CharFromCode(0xE5)), "E5");
  EXPECT_EQ(CharFromCode(0), "");

  // A negative count gives an empty result for ZeroBytes and BytesLeft, and BytesLeft keeps every
  // byte when the count exceeds them.
  EXPECT_EQ(Hex(ZeroBytes(3)), "00 00 00");
  EXPECT_TRUE(ZeroBytes(-1).empty());
  EXPECT_EQ(SpaceText(3), "   ");
  EXPECT_EQ(SpaceText(0), "");
  EXPECT_EQ(Hex(BytesLeft(test::Bytes("abc"), 2)), "61 62");
  EXPECT_EQ(BytesLeft(test::Bytes("abc"), 9).size(), 3u);
  EXPECT_TRUE(BytesLeft(test::Bytes("abc"), -1).empty());
  EXPECT_EQ(BytesLength(test::Bytes("abc")), 3);
}

TEST(TextPrimitives, CompareAndConcat) {
  EXPECT_EQ(CompareText("", ""), 0);
  EXPECT_LT(CompareText("", "a"), 0);
  // Bytes compare as unsigned, so B0 sorts after a; passing false as the third argument makes A
  // and a compare equal.
  EXPECT_GT(CompareText("\xB0", "a"), 0);  // unsigned bytes
  EXPECT_NE(CompareText("A", "a"), 0);
  EXPECT_EQ(CompareText("A", "a", false), 0);
  EXPECT_EQ(ConcatTexts({"a", "", "\xBC\xAA", std::string("b")}),
            "a\xBC\xAA"
            "b");
  EXPECT_EQ(ConcatTexts({}), "");
}

}  // namespace
}  // namespace quorvane
