/*
 * Tests the RegExp automation object only through the generic call helpers. It covers flags and
 * Pattern, Execute's collection of matches with FirstIndex, Length and SubMatches, and the options
 * and pattern syntax. It also covers byte-array sources, stepping past empty matches, replacement
 * templates and the errors recorded on refusal. VbscriptRegExpTest creates a fresh object after
 * the ComBalanceTest setup and clears it before that base teardown. Configure writes all four
 * properties on every call, so no case's settings carry into the next. Execute and Replace flatten
 * results into values that EXPECT_EQ can compare.
 */
#include "platform/automation/vbscript_regexp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_test_support.h"

namespace quorvane {
namespace {

using test::Str;
using test::UnitBytes;
using namespace std::string_literals;

class VbscriptRegExpTest : public test::ComBalanceTest {
 protected:
  void SetUp() override {
    test::ComBalanceTest::SetUp();
    ASSERT_TRUE(CreateComObject(regExp_, kVbscriptRegExpProgId));
  }
  void TearDown() override {
    ClearComObject(regExp_);
    test::ComBalanceTest::TearDown();
  }

  void Configure(std::u16string_view pattern, bool global = true, bool ignoreCase = false, bool multiline = false) {
    // An ASSERT in a void helper returns only from the helper, and the calling test keeps running
    // after the failure is reported.
    ASSERT_TRUE(SetComProperty(regExp_, "Pattern", Str(pattern)));
    ASSERT_TRUE(SetComProperty(regExp_, "Global", global));
    ASSERT_TRUE(SetComProperty(regExp_, "IgnoreCase", ignoreCase));
    ASSERT_TRUE(SetComProperty(regExp_, "Multiline", multiline));
  }

  // A defaulted == lets whole vectors of matches be compared at once.
  struct Found {
    std::u16string value;
    std::int32_t firstIndex;
    bool operator==(const Found&) const = default;
  };

  // Every match of `source` (a Variant, so byte arrays can be given).
  std::vector<Found> Execute(const Variant& source) {
    std::vector<Found> found;
    // The source is passed as a Variant, so both string and byte-array sources reach Execute
    // unchanged.
    const ComObject matches = CallComObjectMethod(regExp_, "Execute", {source});
    // A failed Execute would read as no match: every caller wants a collection.
    EXPECT_FALSE(IsComObjectEmpty(matches)) << "Execute gave no match collection";
    // Count arrives as a double and is truncated, and an empty collection gives 0.
    const int count = static_cast<int>(GetComNumberProperty(matches, "Count"));
    for (int i = 0; i < count; ++i) {
      const ComObject match = GetComObjectProperty(matches, "Item", {i});
      const Variant value = GetComVariantProperty(match, "Value");
      // std::get throws if Value is not a string, which fails the test by exception rather than by
      // mismatch.
      found.push_back({std::get<std::u16string>(value.value),
                       static_cast<std::int32_t>(GetComNumberProperty(match, "FirstIndex"))});
    }
    return found;
  }

  std::u16string Replace(std::u16string_view source, std::u16string_view replacement) {
    const Variant result = CallComVariantMethod(regExp_, "Replace", {Str(source), Str(replacement)});
    // A non-string result, as a failed Replace gives, becomes a marker text that no expected value
    // equals.
    return result.kind() == Variant::Kind::String ? std::get<std::u16string>(result.value) : u"<failed>";
  }

  ComObject regExp_;
};

TEST_F(VbscriptRegExpTest, PropertiesStartFalseAndReadBackAsWritten) {
  // Each flag reads 0 before it is set and -1 after, because a true boolean reads as -1.
  for (const char* flag : {"IgnoreCase", "Multiline", "Global"}) {
    EXPECT_EQ(GetComNumberProperty(regExp_, flag), 0) << flag;
    ASSERT_TRUE(SetComProperty(regExp_, flag, true));
    EXPECT_EQ(GetComNumberProperty(regExp_, flag), -1) << flag;
  }
  EXPECT_EQ(GetComTextProperty(regExp_, "Pattern"), "");
  // The setter only stores the pattern. A pattern that cannot compile fails later, at Execute or
  // Replace.
  ASSERT_TRUE(SetComProperty(regExp_, "Pattern", "(\xBC\xAA"));  // invalid, taken all the same
  EXPECT_EQ(GetComTextProperty(regExp_, "Pattern"), "(\xBC\xAA");
}

TEST_F(VbscriptRegExpTest, MatchesAndSubMatches) {
  // The source starts with one non-ASCII unit, so "12" starts at index 2 and "3x4" at 5, counted
  // in UTF-16 units.
  Configure(u"(\\d)(x)?(\\d)");
  const ComObject matches = CallComObjectMethod(regExp_, "Execute", {Str(u"\u5409 12 3x4")});
  ASSERT_EQ(GetComNumberProperty(matches, "Count"), 2);

  // Item also accepts a double index.
  const ComObject second = GetComObjectProperty(matches, "Item", {1.0});
  EXPECT_EQ(GetComTextProperty(second, "Value"), "3x4");
  EXPECT_EQ(GetComNumberProperty(second, "FirstIndex"), 5) << "counted in UTF-16 units";
  EXPECT_EQ(GetComNumberProperty(second, "Length"), 3);
  const ComObject subs = GetComObjectProperty(second, "SubMatches");
  // Three groups in the pattern give three SubMatches, even where a group took no part.
  EXPECT_EQ(GetComNumberProperty(subs, "Count"), 3);
  EXPECT_EQ(GetComTextProperty(subs, "Item", {0}), "3");
  EXPECT_EQ(GetComTextProperty(subs, "Item", {1}), "x");

  const ComObject first = GetComObjectProperty(matches, "Item", {0});
  const ComObject firstSubs = GetComObjectProperty(first, "SubMatches");
  EXPECT_TRUE(GetComVariantProperty(firstSubs, "Item", {1}).IsEmpty()) << "a group that took no part";
  EXPECT_EQ(GetComTextProperty(firstSubs, "Item", {2}), "2");

  // With two matches only 0 and 1 are valid, so -1, 2 and 100 each record BadIndex.
  for (const double bad : {-1.0, 2.0, 100.0}) {
    ClearLastComError();
    EXPECT_TRUE(IsComObjectEmpty(GetComObjectProperty(matches, "Item", {bad}))) << bad;
    EXPECT_EQ(LastComError(), ComError::BadIndex);
  }
  // SubMatches accepts 0 to 2, so 3 is out of range as well.
  for (const double bad : {-1.0, 3.0, 100.0}) {
    ClearLastComError();
    EXPECT_TRUE(GetComVariantProperty(subs, "Item", {bad}).IsEmpty()) << bad;
    EXPECT_EQ(LastComError(), ComError::BadIndex);
  }
}

TEST_F(VbscriptRegExpTest, MatchesOutliveTheirCollectionAndTheRegExp) {
  Configure(u"b+");
  ComObject matches = CallComObjectMethod(regExp_, "Execute", {Str(u"abba")});
  const ComObject match = GetComObjectProperty(matches, "Item", {0});
  // The match keeps what it needs after both its collection and the RegExp are released.
  ClearComObject(matches);
  ClearComObject(regExp_);
  EXPECT_EQ(GetComTextProperty(match, "Value"), "bb");
}

TEST_F(VbscriptRegExpTest, Options) {
  // In multiline mode, ^ and $ also apply at \n and around \r\n: $ matches before the \r at 4 and
  // ^ after the \n at 7. U+2028 also breaks a line. Without multiline, $ does not match before a
  // final \n.
  struct {
    const char16_t* pattern;
    std::u16string source;
    bool global, ignoreCase, multiline;
    std::vector<Found> expected;
  } cases[] = {
      {u"a", u"aAa", false, false, false, {{u"a", 0}}},
      {u"a", u"aAa", true, false, false, {{u"a", 0}, {u"a", 2}}},
      {u"a", u"aAa", true, true, false, {{u"a", 0}, {u"A", 1}, {u"a", 2}}},
      {u"^\\w", u"ab\ncd\r\nef", true, false, false, {{u"a", 0}}},
      {u"^\\w", u"ab\ncd\r\nef", true, false, true, {{u"a", 0}, {u"c", 3}, {u"e", 7}}},
      {u"\\w$", u"ab\ncd\r\nef", true, false, true, {{u"b", 1}, {u"d", 4}, {u"f", 8}}},
      {u"\\w$", u"ab\n", true, false, false, {}},  // $ is the very end
      {u"\\w$", u"ab\n", true, false, true, {{u"b", 1}}},
      {u"^", u"a\u2028b\u0085c", true, false, true, {{u"", 0}, {u"", 2}}},  // U+0085 breaks no line
  };
  for (const auto& c : cases) {
    // Each UTF-16 unit is narrowed to one char for the trace label, so non-ASCII patterns print
    // garbled.
    SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
    Configure(c.pattern, c.global, c.ignoreCase, c.multiline);
    EXPECT_EQ(Execute(Str(c.source)), c.expected);
  }
}

// \d, \w and \b treat only ASCII as digits and word characters. \s takes six ASCII spaces but not
// U+3000 or U+00A0. The dot excludes \n, \r and U+2028 but keeps \v, \f and U+0085. Finally, []
// matches nothing while [^] matches anything, and an empty pattern matches at every position:
// three times in two units.
TEST_F(VbscriptRegExpTest, PatternSyntaxIsVbscripts) {
  struct {
    const char16_t* pattern;
    std::u16string source;
    std::vector<std::u16string> expected;
  } cases[] = {
      {u"\\d+", u"12\uFF13", {u"12"}},             // no full-width digits
      {u"\\w+", u"ab_1\u5409c", {u"ab_1", u"c"}},  // ASCII word characters only
      {u"\\W", u"a\u5409", {u"\u5409"}},
      {u"\\s", u" \t\v\f\r\n\u3000\u00A0", {u" ", u"\t", u"\v", u"\f", u"\r", u"\n"}},
      {u"\\S", u"\u3000", {u"\u3000"}},
      {u"\\bx", u"\u5409x ax", {u"x"}},  // 吉 is no word character
      {u"a\\B.", u"ab a\u5409", {u"ab"}},
      {u".", u"a\n\r\v\f\u0085\u2028", {u"a", u"\v", u"\f", u"\u0085"}},
      {u"\\v", u"\v\n", {u"\v"}},
      {u"\\0", u"a\0b"s, {u"\0"s}},
      {u"\\x41\\u5409", u"A\u5409", {u"A\u5409"}},
      {u"\\q\\%", u"q%", {u"q%"}},  // escapes without meaning
      {u"a{", u"a{", {u"a{"}},
      {u"a{2}", u"aaa", {u"aa"}},
      {u"a{1,}b{,2}", u"aab{,2}", {u"aab{,2}"}},
      {u"[[]", u"a[", {u"["}},
      {u"[a&&b]", u"&b", {u"&", u"b"}},
      {u"[\\d.]+", u"1.5x", {u"1.5"}},
      {u"[^\\s]", u" a", {u"a"}},
      {u"[\\b]", u"\b", {u"\b"}},
      {u"x[]", u"x", {}},         // the empty class matches nothing ...
      {u"x[]|y", u"xy", {u"y"}},  // ... and the pattern around it still works
      {u"[]a|b[]|c", u"abc", {u"c"}},
      {u"[^]", u"\n", {u"\n"}},
      {u"(a)\\1", u"aa", {u"aa"}},
      {u"", u"ab", {u"", u"", u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
    Configure(c.pattern);
    std::vector<std::u16string> values;
    for (const Found& f : Execute(Str(c.source))) values.push_back(f.value);
    EXPECT_EQ(values, c.expected);
  }
}

TEST_F(VbscriptRegExpTest, AByteArraySourceIncludesItsFinalZero) {
  // IgnoreCase is on and the class excludes printable ASCII, so the unit at 0 and the zero unit at
  // 2 match while a does not.
  Configure(u"[^\\x20-\\x7f]", true, true);
  EXPECT_EQ(Execute(UnitBytes(u"\u5409a\0"s)), (std::vector<Found>{{u"\u5409", 0}, {u"\0"s, 2}}));
  Configure(u"a$");
  EXPECT_TRUE(Execute(UnitBytes(u"a\0"s)).empty()) << "the end lies after the zero";
  Configure(u".$");
  EXPECT_EQ(Execute(UnitBytes(u"a\0"s)), (std::vector<Found>{{u"\0"s, 1}}));
}

TEST_F(VbscriptRegExpTest, EmptyMatchesMoveOn) {
  // After an empty match the search moves one unit on. So x* matches empty at 0, 1, 2 and 3, and
  // Replace puts a dash at each of those positions.
  Configure(u"x*");
  EXPECT_EQ(Execute(Str(u"abc")), (std::vector<Found>{{u"", 0}, {u"", 1}, {u"", 2}, {u"", 3}}));
  EXPECT_EQ(Replace(u"abc", u"-"), u"-a-b-c-");
  Configure(u"a*");
  // a* takes the run aa at 1 and then matches empty at 3, never inside the run.
  EXPECT_EQ(Execute(Str(u"baa")), (std::vector<Found>{{u"", 0}, {u"aa", 1}, {u"", 3}}));
  // Multiline $ matches before the \n and at the end, so the semicolon goes in twice.
  Configure(u"$", true, false, true);
  EXPECT_EQ(Replace(u"a\nb", u";"), u"a;\nb;");
}

TEST_F(VbscriptRegExpTest, ReplacementTexts) {
  // $$ gives $, $& the match, and $` and $' the text before and after it. A group that took no
  // part gives nothing. $n for a group the pattern lacks stays literal, and $10 with two groups is
  // $1 followed by 0.
  struct {
    const char16_t* pattern;
    const char16_t* replacement;
    std::u16string expected;
  } cases[] = {
      {u"(\\w)(\\d)", u"$2$1", u"1a 2b \u5409"},
      {u"(\\w)(\\d)", u"[$&]", u"[a1] [b2] \u5409"},
      {u"(\\w)(\\d)", u"$$1", u"$1 $1 \u5409"},
      {u"(\\w)(\\d)", u"$0$3$", u"$0$3$ $0$3$ \u5409"},     // no such groups: literal
      {u"(\\w)(\\d)", u"$10", u"a0 b0 \u5409"},             // two groups: $1 then "0"
      {u"(\\w)(\\d)", u"\\1\\n", u"\\1\\n \\1\\n \u5409"},  // backslashes are literal
      {u" ", u"<$`|$'>", u"a1<a1|b2 \u5409>b2<a1 b2|\u5409>\u5409"},
      {u"(x)?(\\d)", u"[$1]", u"a[] b[] \u5409"},  // a group that took no part
      {u"zzz", u"$&", u"a1 b2 \u5409"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.replacement, c.replacement + std::char_traits<char16_t>::length(c.replacement)));
    Configure(c.pattern);
    EXPECT_EQ(Replace(u"a1 b2 \u5409", c.replacement), c.expected);
  }

  // With eleven groups, $11 and $10 name groups, so k, j and a come out.
  Configure(u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)");
  EXPECT_EQ(Replace(u"abcdefghijk", u"$11$10$1"), u"kja");

  // The false argument turns Global off while Configure still resets the other flags.
  Configure(u"\\d", false);
  EXPECT_EQ(Replace(u"a1 b2", u"#"), u"a# b2") << "without Global only the first";
}

TEST_F(VbscriptRegExpTest, AnInvalidPatternFailsExecuteAndReplace) {
  // Configure succeeds for each of these because the pattern is only stored, and the failure
  // appears when it is used.
  for (const char16_t* pattern : {u"(", u"a)", u"[a", u"*", u"\\"}) {
    Configure(pattern);
    ClearLastComError();
    EXPECT_TRUE(IsComObjectEmpty(CallComObjectMethod(regExp_, "Execute", {Str(u"a")})));
    EXPECT_EQ(LastComError(), ComError::ObjectFailed);
    EXPECT_TRUE(CallComVariantMethod(regExp_, "Replace", {Str(u"a"), Str(u"b")}).IsEmpty());
  }
  Configure(u"a");
  EXPECT_EQ(Replace(u"ba", u"c"), u"bc") << "a valid pattern works again";
}

TEST_F(VbscriptRegExpTest, ArgumentsItRefuses) {
  // A string is not converted for a boolean flag and is refused with TypeMismatch.
  EXPECT_FALSE(SetComProperty(regExp_, "Global", "yes"));
  EXPECT_EQ(LastComError(), ComError::TypeMismatch);
  EXPECT_FALSE(CallComMethod(regExp_, "Execute"));
  EXPECT_EQ(LastComError(), ComError::WrongArgumentCount);
  EXPECT_FALSE(CallComMethod(regExp_, "Replace", {"a"}));
  // Execute is a method, so a property Put on it is refused with UnknownMember, as is a call to
  // the absent Test.
  EXPECT_FALSE(SetComProperty(regExp_, "Execute", 1));
  EXPECT_EQ(LastComError(), ComError::UnknownMember);
  EXPECT_FALSE(CallComMethod(regExp_, "Test", {"a"}));
  EXPECT_EQ(LastComError(), ComError::UnknownMember);
}

}  // namespace
}  // namespace quorvane
