/*
 * Percent-encodes a text byte by byte for a URL query, optionally after moving it from GBK to
 * UTF-8 through UTF-16 units; GbkToUtf8 does that move.
 */
#include "text_utils/percent_encoding.h"

#include "platform/text/code_pages.h"
#include "platform/text/text_primitives.h"
#include "text_utils/charset.h"

namespace quorvane {
namespace {

bool IsSafeByte(unsigned char b) {
  return (b >= 0x2D && b <= 0x2E) || (b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A);
}

}  // namespace

GbkText GbkToUtf8(const GbkText& gbkText) {
  // WideBytesToText stops at the U+0000 that ends the units, so the UTF-8 result carries no
  // terminator.
  const WideBytes wide = TextToWideBytes(gbkText, CP_GBK);
  return WideBytesToText(wide, CP_UTF8);
}

GbkText PercentEncode(const GbkText& plainText, bool keepSafeChars, bool convertToUtf8) {
  if (CompareText(plainText, "") == 0) return {};
  const ByteSet bytes = convertToUtf8 ? TextToBytes(GbkToUtf8(plainText)) : TextToBytes(plainText);

  GbkText encoded;
  encoded.reserve(bytes.size() * 3);
  for (const std::uint8_t b : bytes) {
    if (keepSafeChars && IsSafeByte(b)) {
      encoded += CharFromCode(b);
      continue;
    }
    GbkText digits = ToHexText(b);
    // When ToHexText gives a single digit, as it can for a byte below 0x10, a leading 0 keeps
    // every escape three characters long: 0x0A becomes %0A.
    if (TextLength(digits) < 2) digits = ConcatTexts({"0", digits});
    encoded += '%';
    encoded += digits;
  }
  return encoded;
}

}  // namespace quorvane
