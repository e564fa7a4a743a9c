// FindText, ReplaceSubtext and TextMiddle with arbitrary texts, positions,
// counts and case modes, each answer held to the rules of their header as
// tests/text_rules.h writes them out: the first match the double-byte stepping
// reaches from the start, 1-based byte positions, replacements left to right
// without overlap, cuts in bytes. FindTextByStepping, the code's own
// reference, is held to them too.
//
// Time: the input is cut to kMaxInputBytes (4096), so no search, in the code
// or in the rules, compares more than text length times needle length bytes,
// under 2048 * 2048; an input takes well under a second, instrumented.
#include <algorithm>

#include "fuzz_input.h"
#include "platform/text/text_primitives.h"
#include "text_rules.h"

using namespace quorvane;

namespace {

constexpr std::size_t kMaxInputBytes = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, std::min(size, kMaxInputBytes));
  const int start = in.SmallInt();
  const int count = in.SmallInt();
  const bool flag = in.Byte() & 1;
  const std::string text = in.Piece();
  const std::string needle = in.Piece();
  const std::string replacement = in.Rest();

  const int expected = test::FindTextRule(text, needle, start, flag);
  FUZZ_CHECK_EQ(FindText(text, needle, start, flag), expected);
  FUZZ_CHECK_EQ(FindTextByStepping(text, needle, start, flag), expected);
  // The other case mode too: the code searches the two ways differently.
  FUZZ_CHECK_EQ(FindText(text, needle, start, !flag), test::FindTextRule(text, needle, start, !flag));

  FUZZ_CHECK_EQ(ReplaceSubtext(text, needle, replacement, start, count, flag),
                test::ReplaceSubtextRule(text, needle, replacement, start, count, flag));

  FUZZ_CHECK_EQ(TextMiddle(text, start, count), test::TextMiddleRule(text, start, count));
  return 0;
}
