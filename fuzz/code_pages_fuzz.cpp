// The code-page functions with arbitrary bytes, code pages and flags: the size
// query agrees with the conversion, nothing is written past the destination,
// GBK text decoded and encoded again is stable, and every answer, size and
// units or bytes, is the one the same call gives on ICU alone (the reference:
// the tables and fast paths are held to it). The code page is one the
// functions convert (0, 936, 65001) for 15 inputs in 16; the 16th takes one
// they refuse (1252, 54936, 0xFFFFFFFF), where every call must answer 0 and
// write nothing.
//
// Time: the input is cut to kMaxInputBytes; each call is linear in it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "platform/text/code_pages.h"

using namespace quorvane;

namespace {

constexpr std::size_t kMaxInputBytes = 4096;

// Low four bits 0..14: 0, 936 and 65001 five times each; 15: a refused page.
std::uint32_t PickCodePage(std::uint8_t b) {
  static const std::uint32_t working[] = {CP_ACP, CP_GBK, CP_UTF8};
  static const std::uint32_t refused[] = {1252, 54936, 0xFFFFFFFF};
  if ((b & 0x0F) == 0x0F) return refused[(b >> 4) % 3];
  return working[(b & 0x0F) % 3];
}

bool Refused(std::uint32_t codePage) { return codePage != CP_ACP && codePage != CP_GBK && codePage != CP_UTF8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, std::min(size, kMaxInputBytes));
  const std::uint32_t codePage = PickCodePage(in.Byte());
  const std::uint32_t flags = static_cast<std::uint32_t>(in.Byte()) << (in.Byte() % 8);
  const bool terminated = in.Byte() & 1;
  const int slack = in.Byte() % 4;
  const std::string bytes = in.Rest();

  // Bytes to units.
  const int length = terminated ? -1 : static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(codePage, flags, bytes.c_str(), length, nullptr, 0);
  FUZZ_CHECK(units >= 0);
  std::vector<char16_t> wide(static_cast<std::size_t>(units) + 4, u'\x5A5A');
  if (Refused(codePage)) {
    FUZZ_CHECK(units == 0);
    FUZZ_CHECK(MultiByteToWideChar(codePage, flags, bytes.c_str(), length, wide.data(), 4) == 0);
  }
  if (units > 0) {
    FUZZ_CHECK(MultiByteToWideChar(codePage, flags, bytes.c_str(), length, wide.data(), units) == units);
    FUZZ_CHECK(MultiByteToWideChar(codePage, flags, bytes.c_str(), length, wide.data(), units - 1) == 0 ||
               units - 1 == 0);
  }
  for (std::size_t k = static_cast<std::size_t>(units); k < wide.size(); ++k) FUZZ_CHECK(wide[k] == u'\x5A5A');

  // The units, reinterpreted from the raw bytes too, back to bytes.
  std::vector<char16_t> raw(bytes.size() / 2);
  if (!raw.empty()) std::memcpy(raw.data(), bytes.data(), raw.size() * 2);
  for (const auto* source : {&wide, &raw}) {
    const int n = source == &wide ? units : static_cast<int>(raw.size());
    if (n == 0) continue;
    const int out = WideCharToMultiByte(codePage, flags, source->data(), n, nullptr, 0, nullptr, nullptr);
    FUZZ_CHECK(out >= 0);
    std::vector<char> back(static_cast<std::size_t>(out) + slack + 4, '\x5A');
    if (Refused(codePage)) {
      FUZZ_CHECK(out == 0);
      FUZZ_CHECK(WideCharToMultiByte(codePage, flags, source->data(), n, back.data(), static_cast<int>(back.size()),
                                     nullptr, nullptr) == 0);
      FUZZ_CHECK(std::count(back.begin(), back.end(), '\x5A') == static_cast<std::ptrdiff_t>(back.size()));
    }
    if (out > 0) {
      FUZZ_CHECK(WideCharToMultiByte(codePage, flags, source->data(), n, back.data(), out + slack, nullptr, nullptr) ==
                 out);
    }
    for (std::size_t k = static_cast<std::size_t>(out) + slack; k < back.size(); ++k) FUZZ_CHECK(back[k] == '\x5A');
  }

  // The same calls on ICU alone.
  {
    const int icuUnits = MultiByteToWideCharOnIcu(codePage, flags, bytes.c_str(), length, nullptr, 0);
    FUZZ_CHECK(icuUnits == units);
    if (units > 0) {
      std::vector<char16_t> icuWide(static_cast<std::size_t>(units));
      FUZZ_CHECK(MultiByteToWideCharOnIcu(codePage, flags, bytes.c_str(), length, icuWide.data(), units) == units);
      FUZZ_CHECK(std::equal(icuWide.begin(), icuWide.end(), wide.begin()));
    }
    for (const auto* source : {&wide, &raw}) {
      const int n = source == &wide ? units : static_cast<int>(raw.size());
      if (n == 0) continue;
      const bool withDefault = flags == 0 && codePage != CP_UTF8 && (slack & 1);
      const char* defaultChar = withDefault ? "*" : nullptr;
      bool used = false, icuUsed = false;
      const int out = WideCharToMultiByte(codePage, flags, source->data(), n, nullptr, 0, defaultChar,
                                          withDefault ? &used : nullptr);
      const int icuOut = WideCharToMultiByteOnIcu(codePage, flags, source->data(), n, nullptr, 0, defaultChar,
                                                  withDefault ? &icuUsed : nullptr);
      FUZZ_CHECK(out == icuOut && used == icuUsed);
      if (out <= 0) continue;
      std::string mine(static_cast<std::size_t>(out), '\0'), icu(static_cast<std::size_t>(out), '\0');
      WideCharToMultiByte(codePage, flags, source->data(), n, mine.data(), out, defaultChar, nullptr);
      WideCharToMultiByteOnIcu(codePage, flags, source->data(), n, icu.data(), out, defaultChar, nullptr);
      FUZZ_CHECK(mine == icu);
    }
  }

  // GBK decoded and encoded again is a fixed point after one round.
  if (codePage == CP_GBK && flags == 0 && units > 0) {
    const int once = WideCharToMultiByte(CP_GBK, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string gbk(static_cast<std::size_t>(once), '\0');
    WideCharToMultiByte(CP_GBK, 0, wide.data(), units, gbk.data(), once, nullptr, nullptr);
    const int units2 = MultiByteToWideChar(CP_GBK, 0, gbk.data(), once, nullptr, 0);
    std::vector<char16_t> wide2(static_cast<std::size_t>(units2));
    MultiByteToWideChar(CP_GBK, 0, gbk.data(), once, wide2.data(), units2);
    const int twice = WideCharToMultiByte(CP_GBK, 0, wide2.data(), units2, nullptr, 0, nullptr, nullptr);
    std::string gbk2(static_cast<std::size_t>(twice), '\0');
    WideCharToMultiByte(CP_GBK, 0, wide2.data(), units2, gbk2.data(), twice, nullptr, nullptr);
    FUZZ_CHECK(gbk == gbk2);
  }
  return 0;
}
