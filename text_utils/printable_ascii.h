// Stripping a text down to the characters outside printable ASCII.
#pragma once

#include "platform/text/text_types.h"

namespace quorvane {

// The characters of `inputText` outside U+0020..U+007F (both bounds included,
// so DEL goes too), in their order: control characters such as tab, CR and LF
// stay, and so does every character above U+007F (Chinese characters,
// full-width punctuation and letters). With `stripWhiteSpace` the white space
// among them (tab, LF, VT, FF, CR) is deleted as well.
//
// Bytes that are not valid GBK count as the character U+FFFD, which stays and
// comes back as "?". "" when nothing remains, and when the regular-expression
// object does not work. The work grows linearly with the text.
GbkText RemovePrintableAscii(const GbkText& inputText, bool stripWhiteSpace = false);

}  // namespace quorvane
