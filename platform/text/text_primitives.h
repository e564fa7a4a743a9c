// The run time's text and byte-set primitives.
//
// Units: positions and lengths count bytes; positions are 1-based. A text is
// read up to its first zero byte (see text_types.h). None of these functions
// throws or fails: out-of-range arguments give the empty value or -1 as stated.
//
// Double-byte stepping: FindText and ReplaceSubtext take a byte of 0x80 or
// more as the first byte of a two-byte character. After a mismatch there, the
// next candidate lies 2 bytes further (otherwise 1), so matches begin only on
// character boundaries counted from the start position. Their case-insensitive
// mode folds only the ASCII capitals 0x41..0x5A (also where such a byte is the
// second byte of a double-byte character) to 0x61..0x7A.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/text/text_types.h"

namespace quorvane {

// Number of bytes of `text`.
int TextLength(std::string_view text);

// The first `count` bytes; the whole text when shorter; "" when count <= 0.
GbkText TextLeft(std::string_view text, int count);

// `count` bytes from the 1-based position `start`, cut at the end of the text;
// "" when count <= 0 or `start` lies outside the text (below 1 or past the end).
GbkText TextMiddle(std::string_view text, int start, int count);

// 1-based position of the first occurrence of `needle` in `text` that the
// stepping search reaches from `start`, or -1. A start below 1 counts as 1; a
// start past the last byte finds nothing. An empty needle gives 1 (not the
// start) when at least one byte lies at or after the start, else -1. The search
// ends with -1 as soon as fewer bytes remain than the needle has, and when a
// byte of 0x80 or more is the text's last byte.
int FindText(std::string_view text, std::string_view needle, int start = 1, bool ignoreCase = false);

// FindText trying every candidate position in turn, as the rule above reads;
// FindText itself skips ahead to where the needle stands. What it is held to.
int FindTextByStepping(std::string_view text, std::string_view needle, int start = 1, bool ignoreCase = false);

// A new text in which occurrences of `find` are replaced by `replacement`,
// scanning left to right from `start` (below 1 counts as 1) without overlap,
// with the stepping of FindText. At most `count` replacements are made; a
// negative count means all. Case-insensitive unless `caseSensitive` is true.
// Bytes before `start` are kept. An empty `find` replaces nothing.
GbkText ReplaceSubtext(std::string_view text, std::string_view find, std::string_view replacement, int start = 1,
                       int count = -1, bool caseSensitive = false);

// The text's bytes, without the terminating zero.
ByteSet TextToBytes(std::string_view text);

// A text of the bytes up to, not including, the first zero byte.
GbkText BytesToText(const ByteSet& bytes);
GbkText BytesToText(const std::uint8_t* data, std::size_t size);

// Hexadecimal digits of the value taken as an unsigned 32-bit number, upper
// case, without prefix or leading zeros ("%X"): 10 gives "A", 0 gives "0".
GbkText ToHexText(std::int64_t value);

// A text of the one byte `code & 0xFF`; "" for the byte 0, which no text holds.
GbkText CharFromCode(int code);

// Number of bytes of the set.
int BytesLength(const ByteSet& bytes);

// The first `count` bytes; the whole set when shorter; empty when count <= 0.
ByteSet BytesLeft(const ByteSet& bytes, int count);

// A set of `count` zero bytes; empty when count <= 0.
ByteSet ZeroBytes(int count);

// A text of `count` blanks (0x20); "" when count <= 0.
GbkText SpaceText(int count);

// Orders two texts by their unsigned bytes: negative, 0 or positive. With
// `caseSensitive` false the ASCII letters compare without regard to case.
int CompareText(std::string_view a, std::string_view b, bool caseSensitive = true);

// A new text of the pieces joined in the order given.
GbkText ConcatTexts(std::initializer_list<std::string_view> pieces);

}  // namespace quorvane
