// The RegExp time limit that the regex fuzz target relies on to bound each
// input: a search that backtracks past it fails as an invalid pattern does,
// quickly, and leaves ordinary searches alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "com_test_support.h"
#include "platform/automation/vbscript_regexp.h"
#include "text_utils/regex_object.h"

namespace quorvane {
namespace {

class RegExpTimeLimitTest : public test::ComBalanceTest {
 protected:
  RegExpTimeLimitTest() : test::ComBalanceTest(false) {}
  void TearDown() override {
    SetRegExpTimeLimitForTesting(0);
    test::ComBalanceTest::TearDown();
  }
};

TEST_F(RegExpTimeLimitTest, EndsRunawayBacktrackingAndNothingElse) {
  SetRegExpTimeLimitForTesting(10);
  const GbkText runs(40, 'a');
  struct {
    const char* pattern;
    GbkText subject;
    bool found;
    std::int32_t matches;
  } cases[] = {
      {"(a|a)*b", runs, false, 0},  // 2^40 ways to fail
      {"(a*)*b", runs, false, 0},
      {"((a|aa)+)+c", runs + "x", false, 0},
      {"a+", runs + " " + runs, true, 2},  // linear: unaffected
      {R"([^\x20-\x7f])", "\xCD\xF5 a\xCF\xE9", true, 3},
  };
  for (const auto& c : cases) {
    RegexObject regex;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(regex.Search(c.pattern, c.subject), c.found) << c.pattern;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.pattern;
    EXPECT_EQ(regex.GetMatchCount(), c.matches) << c.pattern;
    if (!c.found) {
      EXPECT_EQ(regex.ReplaceMatches("x"), "") << c.pattern;
    }
  }
}

}  // namespace
}  // namespace quorvane
