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
    // The joined text is made of the input's characters, each as long as
    // there or shorter (a broken one comes back as "?"): room for the
    // input's length spares it the moves of growing step by step.
    if (count > 1) joined.reserve(inputText.size());
    for (std::int32_t i = 1; i <= count; ++i) {
      // A match is one character: its one or two bytes are appended one by
      // one, which spares a call to copy them.
      for (const char byte : regex.GetMatchText(i)) joined.push_back(byte);
    }
    if (stripWhiteSpace) {
      regex.Search(kWhiteSpace, joined);
      joined = regex.ReplaceMatches(GbkText());
    }
  }  // the object and everything it holds go before the result is handed back
  return joined;
}

}  // namespace quorvane
