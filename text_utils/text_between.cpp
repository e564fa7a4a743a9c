/*
 * Finds the start marker, then the end marker after it, and returns the bytes between them; both
 * markers first have "#引号" turned into a double quote.
 */
#include "text_utils/text_between.h"

#include "platform/text/text_primitives.h"

namespace quorvane {
namespace {

constexpr const char* kQuoteEscape = "#\xD2\xFD\xBA\xC5";  // "#引号"

GbkText PrepareMarker(const GbkText& marker) {
  return ReplaceSubtext(marker, kQuoteEscape, "\"", 1, -1, /*caseSensitive=*/true);
}

}  // namespace

GbkText TextBetween(const GbkText& source, const GbkText& startMarker, const GbkText& endMarker, int searchFrom,
                    bool caseInsensitive) {
  const GbkText start = PrepareMarker(startMarker);
  const GbkText end = PrepareMarker(endMarker);

  const int found = FindText(source, start, searchFrom, caseInsensitive);
  if (found == -1) return {};
  // The piece begins just past the start marker: found 3 with a 2-byte marker gives p 5.
  const int p = found + TextLength(start);
  const int q = FindText(source, end, p, caseInsensitive);
  if (q == -1) return {};
  return TextMiddle(source, p, q - p);
}

}  // namespace quorvane
