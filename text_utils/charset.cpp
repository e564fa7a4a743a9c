#include "text_utils/charset.h"

#include <algorithm>
#include <cstring>

#include "platform/text/code_pages.h"
#include "platform/text/text_primitives.h"

namespace quorvane {
namespace {

// Every conversion asks the platform for the size first, makes a buffer of
// exactly that size and converts into it; a failed query gives an empty buffer.
WideBytes MultiByteToWideBytes(std::uint32_t codePage, const GbkText& text) {
  const int units = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
  WideBytes buffer = ZeroBytes(units * 2);
  if (units > 0) {
    MultiByteToWideChar(codePage, 0, text.c_str(), -1, reinterpret_cast<char16_t*>(buffer.data()), units);
  }
  return buffer;
}

// The set's units as native char16_t values (the set's bytes need not be
// aligned, and are little-endian whatever the machine is).
std::u16string Units(const WideBytes& wideBytes, std::size_t count) {
  std::u16string units(count, u'\0');
  for (std::size_t k = 0; k < count; ++k) {
    units[k] = static_cast<char16_t>(wideBytes[2 * k] | (wideBytes[2 * k + 1] << 8));
  }
  return units;
}

}  // namespace

WideBytes TextToWideBytes(const GbkText& sourceText, std::uint32_t codePage) {
  return MultiByteToWideBytes(codePage, sourceText);
}

GbkText WideBytesToText(const WideBytes& wideBytes, std::uint32_t codePage) {
  std::size_t count = wideBytes.size() / 2;
  const std::u16string units = Units(wideBytes, count);
  // Up to and including the first U+0000; a set without one is taken whole.
  const std::size_t zero = units.find(u'\0');
  if (zero != std::u16string::npos) count = zero + 1;
  if (count == 0) return {};
  const int n = WideCharToMultiByte(codePage, 0, units.data(), static_cast<int>(count), nullptr, 0, nullptr, nullptr);
  GbkText buffer = SpaceText(n);
  if (n > 0) {
    WideCharToMultiByte(codePage, 0, units.data(), static_cast<int>(count), buffer.data(), n, nullptr, nullptr);
  }
  return BytesToText(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size());
}

WideBytes GbkToWideBytes(const GbkText& gbkText) { return MultiByteToWideBytes(CP_GBK, gbkText); }

WideBytes GbkToWideBytesEx(const GbkText& gbkText, bool dropTerminator) {
  if (CompareText(gbkText, "") == 0) return {};
  WideBytes buffer = MultiByteToWideBytes(CP_GBK, gbkText);
  if (dropTerminator) buffer = BytesLeft(buffer, BytesLength(buffer) - 2);
  return buffer;
}

GbkText WideBytesToGbk(const WideBytes& wideBytes) { return WideUnitsToGbk(Units(wideBytes, wideBytes.size() / 2)); }

// The buffer is n zero bytes, cut at its first zero byte after the
// conversion: what a byte set of n zero bytes read up to its first zero byte
// gives. The text itself is the buffer.
GbkText WideUnitsToGbk(std::u16string_view units) {
  GbkText text;  // the one text returned on every path, made in place
  const std::size_t count = units.size();
  if (count == 0) return text;
  if (count == 1) {
    // One unit, as every match is: the bytes the two calls below would give
    // it, asked for once (UnitToGbkBytes); U+0000 gives the empty text.
    char bytes[2];
    int n = 0;
    if (UnitToGbkBytes(units[0], bytes, n)) {
      for (int k = 0; k < n && bytes[k] != '\0'; ++k) text.push_back(bytes[k]);
      return text;
    }
  }
  const int units32 = static_cast<int>(count);
  const int n = WideCharToMultiByte(CP_GBK, WC_COMPOSITECHECK, units.data(), units32, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return text;
  text.assign(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_GBK, WC_COMPOSITECHECK, units.data(), units32, text.data(), n, nullptr, nullptr);
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

}  // namespace quorvane
