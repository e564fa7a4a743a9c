// A RegExp keeps the spans of its matches in blocks; across many blocks every
// match and group must read back as ICU found them.
#include <gtest/gtest.h>
#include <unicode/uregex.h>

#include <random>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/automation/vbscript_regexp.h"

namespace quorvane {
namespace {

TEST(MatchSpans, EveryMatchAndGroupOfManyReadsBackAsIcuFoundIt) {
  std::mt19937 random(7);
  // The pieces give matches with and without the optional group, matches of the c branch, units
  // that match nothing, and a non-ASCII unit before b.
  const char16_t* pieces[] = {u"ab", u"a", u"c", u"x", u"\u5409b"};
  std::u16string source;
  while (source.size() < 120000) source += pieces[random() % std::size(pieces)];

  // What ICU finds, match by match: [start, end) of the match and its groups.
  UErrorCode err = U_ZERO_ERROR;
  // ICU's own search supplies the expected spans. A group that took no part starts at -1, which
  // later turns into an expected empty Variant.
  URegularExpression* regex = uregex_open(u"(a)(b)?|c", -1, 0, nullptr, &err);
  ASSERT_TRUE(U_SUCCESS(err));
  uregex_setText(regex, source.data(), static_cast<int32_t>(source.size()), &err);
  std::vector<std::vector<int32_t>> expected;
  while (uregex_findNext(regex, &err)) {
    std::vector<int32_t> spans;
    // g = 0 is the whole match and 1 and 2 are the groups, so each match stores six ints.
    for (int g = 0; g <= 2; ++g) {
      spans.push_back(uregex_start(regex, g, &err));
      spans.push_back(uregex_end(regex, g, &err));
    }
    expected.push_back(spans);
  }
  uregex_close(regex);
  ASSERT_GT(expected.size(), 40000u) << "enough matches to fill several blocks";

  CoInitialize(nullptr);
  ComObject regExp;
  ASSERT_TRUE(CreateComObject(regExp, kVbscriptRegExpProgId));
  SetComProperty(regExp, "Global", true);
  SetComProperty(regExp, "Pattern", "(a)(b)?|c");
  const ComObject matches = CallComObjectMethod(regExp, "Execute", {Variant(source)});
  ASSERT_EQ(GetComNumberProperty(matches, "Count"), static_cast<double>(expected.size()));
  for (std::size_t m = 0; m < expected.size(); ++m) {
    const std::vector<int32_t>& spans = expected[m];
    // Items are indexed from 0 in the order ICU found the matches.
    const ComObject match = GetComObjectProperty(matches, "Item", {static_cast<std::int32_t>(m)});
    ASSERT_EQ(GetComNumberProperty(match, "FirstIndex"), spans[0]) << "match " << m;
    ASSERT_EQ(GetComNumberProperty(match, "Length"), spans[1] - spans[0]) << "match " << m;
    const ComObject groups = GetComObjectProperty(match, "SubMatches");
    for (std::int32_t g = 0; g < 2; ++g) {
      const Variant item = GetComVariantProperty(groups, "Item", {g});
      // Entries 2 to 5 hold the groups, so group g starts at 2 + 2*g and ends at 3 + 2*g.
      const int32_t start = spans[2 + 2 * g];
      if (start < 0) {
        ASSERT_TRUE(item.IsEmpty()) << "match " << m << ", group " << g;
      } else {
        ASSERT_EQ(std::get<std::u16string>(item.value), source.substr(start, spans[3 + 2 * g] - start))
            << "match " << m << ", group " << g;
      }
    }
  }
  CoUninitialize();
}

}  // namespace
}  // namespace quorvane
