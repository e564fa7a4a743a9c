/*
 * Tests RegexObject, which wraps a VBScript RegExp COM object. Search stores the pattern and the
 * GBK subject, runs the search, and keeps the match collection, and the later getters and
 * ReplaceMatches read only that stored state. Each object holds one COM initialisation of its own.
 * Copies share the stored results, but a later Search on one does not reach the other. Match texts
 * come back in GBK with byte positions. A missing object, an invalid pattern or a bad index reads
 * as "" and a count of 0, never as an error.
 */
#include "text_utils/regex_object.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "com_test_support.h"
#include "hex.h"
#include "platform/automation/vbscript_regexp.h"

namespace quorvane {
namespace {

using test::Hex;

const GbkText kJi = "\xBC\xAA";     // 吉
const GbkText kXiang = "\xCF\xE9";  // 祥
// Matches any character outside 0x20–0x7F. As the tests show, it also matches the U+0000 that ends
// the subject handed to RegExp, so a count includes one extra match.
const char* const kOutsideAscii = R"([^\x20-\x7f])";

// RegexObject brings its own COM initialisation; the fixture checks that
// every test leaves the count and the live objects as it found them.
class RegexObjectTest : public test::ComBalanceTest {
 protected:
  RegexObjectTest() : test::ComBalanceTest(false) {}
};

// Constructing, copying and move-constructing each add one initialisation, so three live objects
// give base + 3. Assignment adds none, and each destructor takes its own away again.
TEST_F(RegexObjectTest, EachObjectAddsOneBalancedInitialisation) {
  const int base = ComInitializationCount();
  {
    RegexObject original;
    EXPECT_EQ(ComInitializationCount(), base + 1);
    original.Search("a", "a");
    {
      RegexObject copy(original);
      EXPECT_EQ(ComInitializationCount(), base + 2);
      RegexObject moved(std::move(copy));
      EXPECT_EQ(ComInitializationCount(), base + 3);
      moved = original;
      // The temporary adds one and drops it again when it is destroyed, so the count is back to
      // base + 3 at the next check.
      moved = RegexObject();
      EXPECT_EQ(ComInitializationCount(), base + 3) << "assignment keeps the target's own";
    }
    EXPECT_EQ(ComInitializationCount(), base + 1);
  }
  EXPECT_EQ(ComInitializationCount(), base);
}

TEST_F(RegexObjectTest, AFreshObjectHasNothing) {
  const RegexObject regex;
  // 99 is a sentinel that shows the out parameter was written; -2 is the result when there is no
  // text to look in.
  std::int32_t position = 99;
  EXPECT_EQ(regex.GetMatchCount(), 0);
  EXPECT_EQ(regex.GetPattern(), "");
  EXPECT_EQ(regex.ReplaceMatches("x"), "");
  EXPECT_EQ(regex.GetSubMatchCount(), 0);
  EXPECT_EQ(regex.GetMatchText(1, position), "");
  EXPECT_EQ(position, -2) << "the subject holds no text";
  EXPECT_EQ(regex.GetSubMatchText(1, 1, position), "");
  EXPECT_EQ(position, -2);
}

TEST_F(RegexObjectTest, TheFinalZeroOfTheSubjectIsMatchedToo) {
  RegexObject regex;
  // 吉, a, 祥 gives three matches: the two double-byte characters and the final U+0000.
  EXPECT_TRUE(regex.Search(kOutsideAscii, kJi + "a" + kXiang));
  EXPECT_EQ(regex.GetMatchCount(), 3);
  EXPECT_EQ(regex.GetMatchText(1), kJi);
  EXPECT_EQ(regex.GetMatchText(2), kXiang);
  std::int32_t position = 99;
  EXPECT_EQ(regex.GetMatchText(3, position), "") << "the match on U+0000";
  EXPECT_EQ(position, 0);

  // Even an empty subject has its U+0000, so the count is 1, but the position is -2 because there
  // is no text to find it in.
  EXPECT_TRUE(regex.Search(kOutsideAscii, ""));
  EXPECT_EQ(regex.GetMatchCount(), 1);
  EXPECT_EQ(regex.GetMatchText(1, position), "");
  EXPECT_EQ(position, -2) << "the searched text was empty";
}

TEST_F(RegexObjectTest, OptionsAndTheirDefaults) {
  struct {
    const char* pattern;
    const char* subject;
    bool caseSensitive, multiline, global;
    int count;
  } cases[] = {
      {"ab", "AB ab", false, true, true, 2},                                          // case ignored by default
      {"ab", "AB ab", true, true, true, 1},  {"ab", "AB ab", false, true, false, 1},  // only the first without global
      {"^x", "x\nx", false, true, true, 2},                                           // multiline by default
      {"^x", "x\nx", false, false, true, 1},
  };
  for (const auto& c : cases) {
    RegexObject regex;
    // The argument order is caseSensitive, multiline, global. The first row shows the defaults,
    // which are case ignored, multiline and global.
    EXPECT_TRUE(regex.Search(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global));
    EXPECT_EQ(regex.GetMatchCount(), c.count) << c.pattern << " in " << c.subject;
  }
}

TEST_F(RegexObjectTest, ASecondSearchStartsAfresh) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("ab", "AB ab xy", true, false, false));
  EXPECT_EQ(regex.GetMatchCount(), 1);
  // Called without options, Search is back to the defaults: "x|ab" ignoring case finds AB, ab and
  // x in "AB ab xy", which is 3, and replacing each with "-" gives "- - -y".
  ASSERT_TRUE(regex.Search("x|ab", "AB ab xy"));
  EXPECT_EQ(regex.GetMatchCount(), 3) << "the omitted options are the defaults again";
  EXPECT_EQ(regex.GetPattern(), "x|ab");
  EXPECT_EQ(regex.ReplaceMatches("-"), "- - -y");
}

TEST_F(RegexObjectTest, AnInvalidPattern) {
  RegexObject regex;
  // An unclosed group fails the search, but the pattern is still stored. ReplaceMatches then gives
  // "" rather than the subject.
  EXPECT_FALSE(regex.Search("(" + kJi, "a" + kJi));
  EXPECT_EQ(regex.GetMatchCount(), 0);
  EXPECT_EQ(regex.GetPattern(), "(" + kJi);
  EXPECT_EQ(regex.ReplaceMatches("x"), "");
  EXPECT_EQ(regex.GetMatchText(1), "");

  EXPECT_TRUE(regex.Search("z", "abc")) << "no match is no failure";
  EXPECT_EQ(regex.GetMatchCount(), 0);
  // With no matches, the subject comes back whole.
  EXPECT_EQ(regex.ReplaceMatches("x"), "abc");
}

TEST_F(RegexObjectTest, NoRegExpObjectCanBeMade) {
  for (ComFactory factory : {test::FailingFactory(), ComFactory()}) {
    test::ScopedComClass broken(kVbscriptRegExpProgId, factory);
    RegexObject regex;
    EXPECT_FALSE(regex.Search("a", "xa"));
    EXPECT_EQ(regex.GetMatchCount(), 0);
    EXPECT_EQ(regex.GetPattern(), "");
    EXPECT_EQ(regex.ReplaceMatches("b"), "");
    std::int32_t position = 99;
    EXPECT_EQ(regex.GetMatchText(1, position), "");
    // The subject is stored before the RegExp object is needed, so the position is 0 rather than
    // the -2 of an empty subject.
    EXPECT_EQ(position, 0) << "the subject is kept all the same";
  }
}

TEST_F(RegexObjectTest, QuotesInThePattern) {
  const GbkText quoteMark = "#\xD2\xFD\xBA\xC5";  // #引号
  const GbkText pattern = quoteMark + "(\\w+)" + quoteMark;
  RegexObject regex;
  // The sixth argument, convertQuotes, turns each #引号 marker into a double quote, so the pattern
  // becomes "(\w+)" and matches "hi" with its quotes.
  EXPECT_TRUE(regex.Search(pattern, R"(say "hi")", false, true, true, true));
  EXPECT_EQ(regex.GetPattern(), R"x("(\w+)")x");
  EXPECT_EQ(regex.GetMatchText(1), R"("hi")");

  EXPECT_TRUE(regex.Search(pattern, R"(say "hi")"));
  EXPECT_EQ(regex.GetPattern(), pattern) << "without convertQuotes the pattern stays";
  EXPECT_EQ(regex.GetMatchCount(), 0);
}

TEST_F(RegexObjectTest, ReplaceMatchesWorksOnTheStoredSubjectEachTime) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("b+", "abba" + kJi));
  // With no argument, the matches are replaced by nothing; "$&" in a replacement stands for the
  // whole match.
  EXPECT_EQ(regex.ReplaceMatches(), "aa" + kJi);
  EXPECT_EQ(regex.ReplaceMatches("[$&]"), "a[bb]a" + kJi);
  EXPECT_EQ(regex.ReplaceMatches("[$&]"), "a[bb]a" + kJi) << "the first call's output is not seen";

  ASSERT_TRUE(regex.Search(kOutsideAscii, kJi + "a"));
  // 吉 and the final U+0000 are each replaced, which gives the star before and after "a".
  EXPECT_EQ(regex.ReplaceMatches("*"), "*a*") << "the final U+0000 is replaced too";
  EXPECT_EQ(regex.ReplaceMatches(), "a");
}

TEST_F(RegexObjectTest, CopiesShareTheObjectsButNotTheirFuture) {
  RegexObject original;
  ASSERT_TRUE(original.Search("a", "banana"));
  RegexObject copy(original);
  // The copy sees the original's three matches in "banana" without searching again.
  EXPECT_EQ(copy.GetMatchCount(), 3);
  EXPECT_EQ(copy.GetPattern(), "a");

  ASSERT_TRUE(copy.Search("n", "banana"));
  EXPECT_EQ(copy.GetMatchCount(), 2);
  EXPECT_EQ(original.GetMatchCount(), 3);
  EXPECT_EQ(original.GetPattern(), "a");

  RegexObject assigned;
  assigned = original;
  original.Search("x", "y");
  EXPECT_EQ(assigned.GetMatchCount(), 3) << "the assigned object outlives the original's search";
  // Each "a" of "banana" becomes "o", from the results the assignment took over.
  EXPECT_EQ(assigned.ReplaceMatches("o"), "bonono");

  RegexObject moved(std::move(assigned));
  EXPECT_EQ(moved.GetMatchCount(), 3);
  EXPECT_EQ(assigned.GetMatchCount(), 0) << "a moved-from object is as built";
  EXPECT_EQ(assigned.GetPattern(), "");
}

// The byte position follows FindText's stepping from the match's UTF-16
// offset taken as a 1-based byte position, odd results included.
TEST_F(RegexObjectTest, MatchPositions) {
  // From the rows: position is the 0-based byte offset of the match text where it is found, and -2
  // when no copy is found from where the search starts. For example, after 吉祥 the "ab" at UTF-16
  // offset 2 is reported at byte 7, the later copy. Indexes outside 1..count give "" at 0.
  struct {
    const char* why;
    GbkText subject;
    const char* pattern;
    std::int32_t index;
    GbkText text;
    std::int32_t position;
  } cases[] = {
      {"single-byte subject: own offset", "xab", "b", 1, "b", 2},
      {"at offset 0", "ab", "a", 1, "a", 0},
      {"an equal letter just before", "aa", "a", 2, "a", 0},
      {"one double-byte character ahead", kJi + "abc", "[a-z]+", 1, "abc", 2},
      {"stepped over: nothing found", kJi + kXiang + "abc", "[a-z]+", 1, "abc", -2},
      {"stepped over: a later copy", kJi + kXiang + "ab ab", "ab", 1, "ab", 7},
      {"an earlier copy", kJi + kJi + "xab ab", "ab", 2, "ab", 5},
      {"index 0", "ab", "a", 0, "", 0},
      {"index below 0", "ab", "a", -5, "", 0},
      {"index past the last", "ab", "a", 3, "", 0},
      {"lowest index", "ab", "a", std::numeric_limits<std::int32_t>::min(), "", 0},
      {"empty match", "ab", "x*", 2, "", 0},
      {"empty match at the end", "ab", "x*", 3, "", 0},
      {"empty match after the U+0000", "ab", "x*", 4, "", -2},  // offset 3 lies past the text
      {"beside an empty class, which matches nothing", "xy", "x[]|y", 1, "y", 1},
  };
  for (const auto& c : cases) {
    RegexObject regex;
    // A failed search reads as no match: "" at 0 or -2, which some rows expect.
    EXPECT_TRUE(regex.Search(c.pattern, c.subject)) << c.why << ": no match collection";
    std::int32_t position = 99;
    EXPECT_EQ(Hex(regex.GetMatchText(c.index, position)), Hex(c.text)) << c.why;
    EXPECT_EQ(position, c.position) << c.why;
    // The overload without an out parameter must give the same text.
    EXPECT_EQ(Hex(regex.GetMatchText(c.index)), Hex(c.text)) << c.why << " (no position asked)";
  }
}

TEST_F(RegexObjectTest, SubMatches) {
  RegexObject regex;
  // "zabazaba" gives two matches, at UTF-16 offsets 1 and 5, each with four groups; group 3 never
  // takes part.
  ASSERT_TRUE(regex.Search("(a)(b)(x)?(a)", "zabazaba"));
  EXPECT_EQ(regex.GetSubMatchCount(), 4);
  std::int32_t position = 99;
  EXPECT_EQ(regex.GetSubMatchText(2, 2, position), "b");
  // The second match starts at byte 5, so its "b" lies at byte 6.
  EXPECT_EQ(position, 6);
  EXPECT_EQ(regex.GetSubMatchText(1, 4, position), "a") << "its text also begins the match";
  EXPECT_EQ(position, 1);
  EXPECT_EQ(regex.GetSubMatchText(1, 3, position), "") << "a group that took no part";
  EXPECT_EQ(position, 0);
  // Group indexes are 1-based, and 5 is one past the four groups.
  for (const std::int32_t bad : {0, -1, 5}) {
    EXPECT_EQ(regex.GetSubMatchText(1, bad), "") << bad;
  }
  EXPECT_EQ(regex.GetSubMatchText(3, 1, position), "") << "no third match";
  EXPECT_EQ(position, 0);

  ASSERT_TRUE(regex.Search("a+", "baa"));
  EXPECT_EQ(regex.GetSubMatchCount(), 0) << "no groups";
  ASSERT_TRUE(regex.Search("(a)", "xyz"));
  // With no match there are no groups to count, even though the pattern has one.
  EXPECT_EQ(regex.GetSubMatchCount(), 0) << "no match";
}

TEST_F(RegexObjectTest, SubMatchTextsComeInGbk) {
  RegexObject regex;
  // The group holds 祥, which follows the two bytes of 吉; its text must come back as GBK bytes, not
  // UTF-16.
  ASSERT_TRUE(regex.Search("(" + kXiang + ")", kJi + kXiang));
  std::int32_t position = 99;
  EXPECT_EQ(regex.GetSubMatchText(1, 1, position), kXiang);
  EXPECT_EQ(position, 2) << "FirstIndex 1 starts on the lead byte of 吉, which is stepped over";
  EXPECT_EQ(regex.GetSubMatchCount(), 1);
}

TEST_F(RegexObjectTest, EmptyMethodDoesNothing) {
  RegexObject regex;
  regex.Search("a", "aa");
  // EmptyMethod must leave the stored matches as they were.
  regex.EmptyMethod();
  EXPECT_EQ(regex.GetMatchCount(), 2);
}

}  // namespace
}  // namespace quorvane
