// Percent-encoding of a text for the query of a URL.
#pragma once

#include "platform/text/text_types.h"

namespace quorvane {

// The UTF-8 bytes of the characters of a GBK text ("" for "").
GbkText GbkToUtf8(const GbkText& gbkText);

// Writes every byte of `plainText` as "%" and two upper-case hexadecimal
// digits, except, with `keepSafeChars`, the safe bytes - and . 0-9 A-Z a-z,
// which stay as they are. A space becomes %20, never "+". With
// `convertToUtf8` the bytes of the text's UTF-8 form are encoded instead of its
// GBK bytes. The empty text gives the empty text. Every byte of the result is
// below 0x80; n input bytes give between n and 3n result bytes.
GbkText PercentEncode(const GbkText& plainText, bool keepSafeChars = false, bool convertToUtf8 = false);

}  // namespace quorvane
