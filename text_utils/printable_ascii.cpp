#include "text_utils/printable_ascii.h"

#include "text_utils/regex_object.h"

namespace quorvane {
namespace {

constexpr const char* kOutsidePrintableAscii = R"([^\x20-\x7f])";
constexpr const char* kWhiteSpace = R"(\s)";

}  // namespace

GbkText RemovePrintableAscii(const GbkText& inputText, bool stripWhiteSpace) {
  GbkText joined;
  {
    RegexObject regex;
    regex.Search(kOutsidePrintableAscii, inputText);
    // One match per character kept, and a last one, with the empty text, for
    // the U+0000 that ends the subject.
    const std::int32_t count = regex.GetMatchCount();
    for (std::int32_t i = 1; i <= count; ++i) joined += regex.GetMatchText(i);
    if (stripWhiteSpace) {
      regex.Search(kWhiteSpace, joined);
      joined = regex.ReplaceMatches(GbkText());
    }
  }  // the object and everything it holds go before the result is handed back
  return joined;
}

}  // namespace quorvane
