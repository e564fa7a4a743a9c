// Conversions between GBK texts, texts in other code pages and UTF-16 code
// units (WideBytes), on the platform's code-page functions.
//
// Units: texts count bytes; WideBytes are UTF-16LE units, two bytes each, low
// byte first. A text of k UTF-16 units gives 2k + 2 bytes of WideBytes: the
// terminating U+0000 counts. Every GBK character is one unit.
//
// Nothing here fails or reports: malformed bytes become U+FFFD, characters a
// code page lacks become its best fit or default character ("?" in GBK), and a
// code page nobody knows gives the empty result (see platform/code_pages.h).
#pragma once

#include <cstdint>

#include "platform/text_types.h"

namespace quorvane {

// The UTF-16 units of `sourceText`, read in `codePage`, ending with U+0000.
WideBytes TextToWideBytes(const GbkText& sourceText, std::uint32_t codePage = 65001);

// The text in `codePage` (0: the ANSI code page, GBK here) of the units up to
// the first U+0000; a set without U+0000 is converted whole.
GbkText WideBytesToText(const WideBytes& wideBytes, std::uint32_t codePage = 0);

// The UTF-16 units of a GBK text, ending with U+0000 (the empty text gives the
// terminator alone: 00 00).
WideBytes GbkToWideBytes(const GbkText& gbkText);

// As GbkToWideBytes, but the empty text gives an empty set, and with
// `dropTerminator` the U+0000 at the end is left off.
WideBytes GbkToWideBytesEx(const GbkText& gbkText, bool dropTerminator = false);

// The GBK text of every unit of the set (an odd last byte is ignored), ending
// at the first U+0000. A base character followed by a combining mark becomes
// the precomposed character where GBK holds it (e + U+0301 gives é, A8 A6).
GbkText WideBytesToGbk(const WideBytes& wideBytes);

}  // namespace quorvane
