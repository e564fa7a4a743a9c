// RegexObject with arbitrary patterns, options, subjects and replacements:
// search, count, read every match and some sub-matches with their positions,
// replace, copy. Besides crashes, leaks and undefined behaviour it checks the
// documented shape of each answer and that COM initialisation and the objects
// alive are as before.
//
// Time: a pattern can make ICU's backtracking engine run for ages ("(a|a)*b"
// over a long run of "a"). Each match attempt is bounded by ICU's own time
// limit, set through the RegExp test seam; a search that reaches it fails as
// an invalid pattern does, which counts as an answer, not a hang. The pattern
// and subject are also capped in length, so that the per-match reads (each
// converts the whole subject again) stay small. Patterns and subjects start
// from the committed seed corpus.
#include <algorithm>
#include <cstring>

#include "fuzz_input.h"
#include "platform/automation/automation.h"
#include "platform/automation/vbscript_regexp.h"
#include "text_utils/regex_object.h"

using namespace quorvane;

namespace {

constexpr std::size_t kMaxPatternBytes = 512;
constexpr std::size_t kMaxSubjectBytes = 1024;
constexpr std::int32_t kMaxMatchesRead = 64;
// ICU counts its time limit in units of about ten thousand steps of its
// engine: some tens of milliseconds here, even instrumented.
constexpr std::int32_t kTimeLimit = 10;

std::size_t TextLength(const GbkText& text) { return std::strlen(text.c_str()); }

void CheckPosition(std::int32_t position, std::size_t subjectBytes) {
  FUZZ_CHECK(position == -2 || (position >= 0 && static_cast<std::size_t>(position) <= subjectBytes));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetRegExpTimeLimitForTesting(kTimeLimit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t options = in.Byte();
  const std::int32_t pick = in.SmallInt();
  const GbkText pattern = in.Piece().substr(0, kMaxPatternBytes);
  const GbkText replacement = in.Piece();
  const GbkText subject = in.Rest().substr(0, kMaxSubjectBytes);

  const int initialised = ComInitializationCount();
  const std::size_t alive = LiveComObjectCount();
  {
    RegexObject regex;
    const bool found = regex.Search(pattern, subject, options & 1, options & 2, options & 4, options & 8);
    const std::int32_t count = regex.GetMatchCount();
    const std::size_t subjectBytes = TextLength(subject);
    FUZZ_CHECK(count >= 0);
    // At most one match per unit of the subject and its final U+0000, with
    // an empty one between each two.
    FUZZ_CHECK(static_cast<std::size_t>(count) <= 2 * (subjectBytes + 1) + 1);
    if (!found) {
      FUZZ_CHECK(count == 0);
      FUZZ_CHECK(regex.ReplaceMatches(replacement).empty());
    }
    if (!(options & 4)) FUZZ_CHECK(count <= 1);

    for (std::int32_t i = 1; i <= std::min(count, kMaxMatchesRead); ++i) {
      std::int32_t position = -1;
      const GbkText text = regex.GetMatchText(i, position);
      FUZZ_CHECK(text == regex.GetMatchText(i));
      CheckPosition(position, subjectBytes);
    }
    // Indices outside the matches: the empty text.
    for (const std::int32_t i : {0, -1, count + 1, pick}) {
      if (i >= 1 && i <= count) continue;
      std::int32_t position = -1;
      FUZZ_CHECK(regex.GetMatchText(i, position).empty());
      FUZZ_CHECK(position == (subjectBytes > 0 ? 0 : -2));
    }

    const std::int32_t groups = regex.GetSubMatchCount();
    FUZZ_CHECK(groups >= 0);
    if (count == 0) FUZZ_CHECK(groups == 0);
    for (const std::int32_t g : {0, 1, 2, groups, groups + 1, pick}) {
      std::int32_t position = -1;
      const GbkText text = regex.GetSubMatchText(count > 0 ? 1 : pick, g, position);
      if (g < 1 || g > groups) FUZZ_CHECK(text.empty());
      CheckPosition(position, subjectBytes);
    }

    // Replacing twice gives the same text: the stored subject is used afresh.
    const GbkText replaced = regex.ReplaceMatches(replacement);
    FUZZ_CHECK(replaced == regex.ReplaceMatches(replacement));

    // A copy answers as the original; a search on it leaves the original be.
    RegexObject copy(regex);
    FUZZ_CHECK(copy.GetMatchCount() == count);
    FUZZ_CHECK(copy.GetPattern() == regex.GetPattern());
    copy.Search(replacement, subject);
    FUZZ_CHECK(regex.GetMatchCount() == count);
    FUZZ_CHECK(regex.ReplaceMatches(replacement) == replaced);
    RegexObject moved(std::move(copy));
    moved.GetMatchCount();
  }
  FUZZ_CHECK(ComInitializationCount() == initialised);
  FUZZ_CHECK(LiveComObjectCount() == alive);
  return 0;
}
