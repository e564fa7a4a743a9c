// The three value types that every part of the program passes around.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// A text: its bytes without the terminating zero. Unless a function says
// otherwise the bytes are GBK (Windows code page 936); a UTF-8 text made for
// the request is held the same way. A text ends at its first zero byte: every
// primitive reads a text only up to there, and none makes a text holding one.
// Positions and lengths in a text count bytes, from 1.
using GbkText = std::string;

// A block of bytes with its length; may hold zero bytes anywhere.
using ByteSet = std::vector<std::uint8_t>;

// A ByteSet of UTF-16LE code units, two bytes each, low byte first. Made from a
// text it ends with the unit U+0000, which counts in its length.
using WideBytes = ByteSet;

}  // namespace quorvane
