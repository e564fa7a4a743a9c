// Cutting the piece of a text that stands between two markers.
#pragma once

#include "platform/text/text_types.h"

namespace quorvane {

// The bytes of `source` between the first occurrence of `startMarker` at or
// after the 1-based byte position `searchFrom` (below 1 means 1) and the next
// occurrence of `endMarker` after it, neither marker included. In either
// marker "#引号" (GBK 23 D2 FD BA C5) stands for a double quote; `source` is
// searched as it stands. Matches begin on character boundaries (see FindText);
// `caseInsensitive` folds only the ASCII letters.
//
// "" when either marker is missing, when the piece is empty, and for an empty
// end marker. An empty start marker starts the piece at byte 1.
GbkText TextBetween(const GbkText& source, const GbkText& startMarker, const GbkText& endMarker, int searchFrom = 0,
                    bool caseInsensitive = false);

}  // namespace quorvane
