// Conversions between GBK texts, texts in other code pages and UTF-16 code
// units (WideBytes), on the platform's code-page functions.
//
// Units: texts count bytes; WideBytes are UTF-16LE units, two bytes each, low
// byte first. A text of k UTF-16 units gives 2k + 2 bytes of WideBytes: the
// terminating U+0000 counts. Every GBK character is one unit.
//
// Nothing here fails or reports: malformed bytes become U+FFFD, characters a
// code page lacks become its best fit or default character ("?" in GBK), and a
// code page nobody knows gives the empty result (see platform/text/code_pages.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text/text_types.h"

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

// WideBytesToGbk of the set that holds these units: the same text, made
// without first laying the units out as bytes.
GbkText WideUnitsToGbk(std::u16string_view units);

// --- Re-encoding through an "Adodb.Stream" ------------------------------------
//
// ConvertCharset decodes `data` with `fromCharset` and encodes the text with
// `toCharset`, then drops the first `skipBytes` bytes of the output. Charset
// names are those of platform/automation/adodb_stream.h ("utf-8", "GBK", ...).
//
// Between decoding and encoding the text is held as GBK text: a character GBK
// lacks arrives as "?" whatever the target, and a U+0000 ends the text. GBK
// holds a character only when code page 936 maps it both ways, to its bytes
// and back to itself; the look-alikes the functions above write (U+00B2 as
// "2", U+00C0 as "à") become "?" here.
// Nothing is reported: a stream that cannot be made, a name it refuses or a
// failed step yields whatever the last read gives, often the empty ByteSet.
// An unknown name leaves the stream's previous charset in force (the default
// "Unicode" before any). A negative `skipBytes` drops nothing; one at or past
// the output's length leaves the empty ByteSet.
//
// The charset arguments are the caller's variables: an empty one (a text
// ending at its first zero byte counts by its bytes before it) receives the
// default, "UTF-8" for the source and "GBK" for the target, and keeps it after
// the call, whatever form the other name takes. Names given as values
// (literals, const texts, temporaries) are read only. Omitted names, and
// names given as values, take the defaults unseen.
//
// The work runs between ComInitialize and ComUninitialize of the calling
// thread, and the stream is released before ComUninitialize.
ByteSet ConvertCharset(const ByteSet& data);
ByteSet ConvertCharset(const ByteSet& data, GbkText& fromCharset);
ByteSet ConvertCharset(const ByteSet& data, GbkText& fromCharset, GbkText& toCharset,
                       std::optional<std::int32_t> skipBytes = std::nullopt);
ByteSet ConvertCharset(const ByteSet& data, GbkText& fromCharset, const GbkText& toCharset,
                       std::optional<std::int32_t> skipBytes = std::nullopt);
ByteSet ConvertCharset(const ByteSet& data, const GbkText& fromCharset, GbkText& toCharset,
                       std::optional<std::int32_t> skipBytes = std::nullopt);
ByteSet ConvertCharset(const ByteSet& data, const GbkText& fromCharset, const GbkText& toCharset,
                       std::optional<std::int32_t> skipBytes = std::nullopt);

// The conversion proper, with names that are no longer empty; `skipBytes`
// sets the stream's position only when given. Runs inside the caller's
// ComInitialize.
ByteSet ConvertCharsetWithStream(const ByteSet& data, const GbkText& fromCharset, const GbkText& toCharset,
                                 std::optional<std::int32_t> skipBytes = std::nullopt);

// One level of the calling thread's COM initialisation (CoInitialize with a
// null reserved argument) and its undoing. Every ComInitialize must be
// followed by exactly one ComUninitialize on the same thread.
void ComInitialize();
void ComUninitialize();

}  // namespace quorvane
