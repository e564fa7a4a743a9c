// The code-page functions the program converts its texts with, in the shape
// of the Windows functions of the same names, on ICU.
//
// Code pages: 936 is Windows' CP936 (GBK with its Windows extensions, the euro
// sign at 0x80); 65001 is UTF-8; 0 (CP_ACP) is the system's ANSI code page,
// which on the systems this program serves is 936. Any other code page is
// unknown: every call with it returns 0 and writes nothing.
//
// Units: MultiByteToWideChar counts its source in bytes and its destination in
// UTF-16 units; WideCharToMultiByte counts its source in UTF-16 units and its
// destination in bytes. A source length of -1 means "up to and including the
// terminating zero" (byte 0 or unit U+0000), which is then converted and
// counted too. A destination size of 0 is the size query: nothing is written
// and the size the conversion needs is returned. A destination that is too
// small gets nothing and the call returns 0. Failure always returns 0.
//
// Bytes that form no character of the source code page become U+FFFD, one per
// malformed sequence, and the conversion goes on. A character that the target
// code page lacks becomes the code page's best fit where one is defined, else
// its default character: "?" (0x3F) in 936, unless `defaultChar` names
// another. UTF-8 holds every character; a lone surrogate becomes U+FFFD.
//
// WC_NO_BEST_FIT_CHARS: no best fits. Only a character that code page 936
// maps both ways (to its bytes, and those bytes back to the same character)
// is written as itself; every other one becomes the default character (so
// U+00B2 gives "?", not "2").
//
// WC_COMPOSITECHECK: a base character followed by non-spacing marks is written
// as the precomposed character where one exists and the target code page holds
// it (e + U+0301 gives é, GBK A8 A6); otherwise each unit is converted alone.
//
// Converters are opened once per thread and kept; any thread may call these.
//
// Code page 936 (and CP_ACP) converts from per-thread tables of ICU's own
// answers, unit by unit and character by character, wherever that gives what
// ICU gives (see code_pages.cpp); the results are ICU's either way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane {

inline constexpr std::uint32_t CP_ACP = 0;
inline constexpr std::uint32_t CP_GBK = 936;
inline constexpr std::uint32_t CP_UTF8 = 65001;

inline constexpr std::uint32_t MB_ERR_INVALID_CHARS = 0x08;
inline constexpr std::uint32_t WC_COMPOSITECHECK = 0x200;
inline constexpr std::uint32_t WC_ERR_INVALID_CHARS = 0x80;
inline constexpr std::uint32_t WC_NO_BEST_FIT_CHARS = 0x400;

// Flags: MB_ERR_INVALID_CHARS makes malformed input fail the call (returns 0)
// instead of becoming U+FFFD; other bits are ignored, but with 65001 any bit
// besides MB_ERR_INVALID_CHARS fails the call, as on Windows.
int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* source, int sourceBytes,
                        char16_t* destination, int destinationUnits);

// Flags: WC_COMPOSITECHECK and WC_NO_BEST_FIT_CHARS as above; with 65001 only
// WC_ERR_INVALID_CHARS is allowed (it makes a lone surrogate fail the call)
// and `defaultChar` and `usedDefaultChar` must be null. `defaultChar`, when given, is the one- or
// two-byte character written for characters the code page lacks; when
// `usedDefaultChar` is given it is set to whether any was written.
int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* source, int sourceUnits,
                        char* destination, int destinationBytes, const char* defaultChar, bool* usedDefaultChar);

// Decodes the well-formed UTF-8 at the start of `source` into `destination`,
// which has room for Utf8UnitBound(source, size) units, and stops before the
// first byte that does not begin a complete, well-formed character (or at
// the end). Returns the number of bytes decoded; `units` receives the number
// of units written. Well-formed UTF-8 has exactly one decoding, ICU's too,
// and ICU's decoder starts afresh at a character boundary: what it makes of
// the rest can be appended as it stands.
std::size_t DecodeWellFormedUtf8(const unsigned char* source, std::size_t size, char16_t* destination,
                                 std::size_t& units);

// The units that well-formed UTF-8 in these bytes can make at most: one for
// each byte but continuation bytes (0x80..0xBF), and one more for each byte
// from 0xF0 (the lead bytes of four). Exact for well-formed UTF-8.
std::size_t Utf8UnitBound(const unsigned char* source, std::size_t size);

// What WideCharToMultiByte of code page 936 (or CP_ACP) writes for the one
// unit `unit`, with no default character asked for and best fits allowed,
// with WC_COMPOSITECHECK or without (a single unit has no mark after it to
// compose with): its one or two bytes
// into `bytes` and their number into `count`, from the tables. False when
// the tables cannot answer (a surrogate); nothing is written then. Made for
// callers that convert one character at a time, without two calls' worth of
// checks for it.
bool UnitToGbkBytes(char16_t unit, char (&bytes)[2], int& count);

// The same two functions with every call made on ICU, never from the tables:
// what the tables are held to.
int MultiByteToWideCharOnIcu(std::uint32_t codePage, std::uint32_t flags, const char* source, int sourceBytes,
                             char16_t* destination, int destinationUnits);
int WideCharToMultiByteOnIcu(std::uint32_t codePage, std::uint32_t flags, const char16_t* source, int sourceUnits,
                             char* destination, int destinationBytes, const char* defaultChar, bool* usedDefaultChar);

}  // namespace quorvane
