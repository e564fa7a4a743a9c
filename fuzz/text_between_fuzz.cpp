// TextBetween with arbitrary texts, markers, positions and case modes, held
// to the rule of its header written out with tests/text_rules.h: in each marker
// "#引号" (23 D2 FD BA C5) becomes a double quote where the stepping reaches
// it; the piece runs from right after the first start marker the stepping
// reaches from searchFrom (an empty one: from byte 1, when a byte lies at or
// after searchFrom) up to, not including, the first end marker the stepping
// reaches from there; "" for an empty end marker or when a marker is missing.
//
// Time: the input is cut to kMaxInputBytes (4096), so no search, in the code
// or in the rule, compares more than source length times marker length bytes,
// under 2048 * 2048; an input takes well under a second, instrumented.
#include <algorithm>

#include "fuzz_input.h"
#include "text_rules.h"
#include "text_utils/text_between.h"

using namespace quorvane;

namespace {

constexpr std::size_t kMaxInputBytes = 4096;

std::string TextBetweenRule(const std::string& source, const std::string& startMarker, const std::string& endMarker,
                            int searchFrom, bool caseInsensitive) {
  const char* const quoteEscape = "#\xD2\xFD\xBA\xC5";
  const std::string s = test::UpToZero(source);
  const std::string start = test::ReplaceSubtextRule(startMarker, quoteEscape, "\"", 1, -1, true);
  const std::string end = test::ReplaceSubtextRule(endMarker, quoteEscape, "\"", 1, -1, true);
  const std::size_t from = searchFrom < 1 ? 0 : static_cast<std::size_t>(searchFrom) - 1;
  if (end.empty() || from >= s.size()) return {};

  std::size_t piece = 0;
  if (!start.empty()) {
    const std::size_t at = test::FirstAtCharacterStart(s, start, from, caseInsensitive);
    if (at == test::kNowhere) return {};
    piece = at + start.size();
  }
  const std::size_t stop = test::FirstAtCharacterStart(s, end, piece, caseInsensitive);
  if (stop == test::kNowhere) return {};
  return s.substr(piece, stop - piece);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, std::min(size, kMaxInputBytes));
  const int from = in.SmallInt();
  const bool ci = in.Byte() & 1;
  const std::string start = in.Piece();
  const std::string end = in.Piece();
  const std::string source = in.Rest();

  FUZZ_CHECK_EQ(TextBetween(source, start, end, from, ci), TextBetweenRule(source, start, end, from, ci));
  return 0;
}
