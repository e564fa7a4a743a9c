#include "platform/text/code_pages.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace quorvane {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
struct SetCloser {
  void operator()(USet* s) const { uset_close(s); }
};

// What the callbacks need to know about the call under way.
struct CallbackState {
  bool strict = false;         // fail on malformed input or missing characters
  bool usedDefault = false;    // a default character was written
  char fill[3] = {'?', 0, 0};  // what a missing character becomes
  int fillLength = 1;
};

void ToUnicodeCallback(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  const auto* state = static_cast<const CallbackState*>(context);
  if (state->strict) return;  // leave the error: the call fails
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

void FromUnicodeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                         UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  auto* state = static_cast<CallbackState*>(const_cast<void*>(context));
  if (state->strict) return;
  state->usedDefault = true;
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, state->fill, state->fillLength, 0, err);
}

// One cached converter of a code page, with the set of characters it can
// write back unchanged (for the composite check), made on first need.
struct Converter {
  std::unique_ptr<UConverter, ConverterCloser> handle;
  std::unique_ptr<USet, SetCloser> roundTrip;
  CallbackState state;
  const char* defaultChar = "?";
  bool opened = false;

  UConverter* Get(const char* icuName, const char* codePageDefault) {
    if (!opened) {
      opened = true;
      defaultChar = codePageDefault;
      UErrorCode err = U_ZERO_ERROR;
      UConverter* c = ucnv_open(icuName, &err);
      if (U_FAILURE(err)) return nullptr;
      handle.reset(c);
      ucnv_setFallback(c, true);
      ucnv_setToUCallBack(c, ToUnicodeCallback, &state, nullptr, nullptr, &err);
      ucnv_setFromUCallBack(c, FromUnicodeCallback, &state, nullptr, nullptr, &err);
      if (U_FAILURE(err)) handle.reset();
    }
    return handle.get();
  }

  bool Holds(UChar32 c) {
    if (!roundTrip) {
      UErrorCode err = U_ZERO_ERROR;
      roundTrip.reset(uset_openEmpty());
      ucnv_getUnicodeSet(handle.get(), roundTrip.get(), UCNV_ROUNDTRIP_SET, &err);
    }
    return uset_contains(roundTrip.get(), c);
  }
};

struct ThreadConverters {
  Converter gbk;
  Converter utf8;
};

ThreadConverters& Converters() {
  thread_local ThreadConverters converters;
  return converters;
}

// The converter of a code page, or null for a code page nobody knows.
Converter* ConverterFor(std::uint32_t codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_GBK: {
      Converter& c = Converters().gbk;
      return c.Get("windows-936", "?") ? &c : nullptr;
    }
    case CP_UTF8: {
      Converter& c = Converters().utf8;
      return c.Get("UTF-8", "\xEF\xBF\xBD") ? &c : nullptr;
    }
    default:
      return nullptr;
  }
}

std::size_t UnitLength(const char16_t* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Writes base characters followed by non-spacing marks as their precomposed
// character where the target holds it. Returns false when nothing composes,
// so the caller can convert the source as it stands.
bool ComposePairs(const char16_t* source, std::size_t n, Converter& target, std::u16string& out) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err)) return false;
  bool composed = false;
  for (std::size_t i = 0; i < n; ++i) {
    UChar32 base = source[i];
    while (i + 1 < n && !U16_IS_SURROGATE(base) && u_charType(source[i + 1]) == U_NON_SPACING_MARK) {
      const UChar32 pair = unorm2_composePair(nfc, base, source[i + 1]);
      if (pair < 0 || pair > 0xFFFF || !target.Holds(pair)) break;
      if (!composed) {
        out.assign(source, source + i);
        composed = true;
      }
      base = pair;
      ++i;
    }
    if (composed) out.push_back(static_cast<char16_t>(base));
  }
  return composed;
}

// --- Conversions on ICU --------------------------------------------------------------

// MultiByteToWideChar on ICU, once the arguments are checked.
int ConvertToUnits(Converter& conv, std::uint32_t flags, const char* source, std::size_t length, char16_t* destination,
                   int destinationUnits) {
  conv.state.strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  UConverter* cnv = conv.handle.get();
  UErrorCode err = U_ZERO_ERROR;

  if (destinationUnits == 0) {
    const int32_t needed = ucnv_toUChars(cnv, nullptr, 0, source, static_cast<int32_t>(length), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING) err = U_ZERO_ERROR;
    return U_FAILURE(err) ? 0 : needed;
  }

  ucnv_resetToUnicode(cnv);
  UChar* target = reinterpret_cast<UChar*>(destination);
  const char* in = source;
  ucnv_toUnicode(cnv, &target, target + destinationUnits, &in, source + length, nullptr, true, &err);
  if (U_FAILURE(err)) return 0;
  return static_cast<int>(target - reinterpret_cast<UChar*>(destination));
}

// WideCharToMultiByte on ICU, once the arguments are checked.
int ConvertToBytes(Converter& conv, std::uint32_t codePage, std::uint32_t flags, const char16_t* source,
                   std::size_t length, char* destination, int destinationBytes, const char* defaultChar,
                   bool* usedDefaultChar) {
  std::u16string composed;
  const char16_t* units = source;
  if ((flags & WC_COMPOSITECHECK) != 0 && codePage != CP_UTF8 && ComposePairs(source, length, conv, composed)) {
    units = composed.data();
    length = composed.size();
  }

  CallbackState& state = conv.state;
  state.strict = codePage == CP_UTF8 && (flags & WC_ERR_INVALID_CHARS) != 0;
  state.usedDefault = false;
  const char* fill = defaultChar != nullptr && defaultChar[0] != 0 ? defaultChar : conv.defaultChar;
  const std::size_t fillLength = std::strlen(fill);
  state.fillLength = static_cast<int>(codePage == CP_UTF8 ? fillLength : std::min<std::size_t>(fillLength, 2));
  std::memcpy(state.fill, fill, static_cast<std::size_t>(state.fillLength));

  UConverter* cnv = conv.handle.get();
  // Without fallbacks ICU writes only the mappings that go both ways (in
  // windows-936 every other one is a best fit); the rest take the callback.
  const bool noBestFit = codePage != CP_UTF8 && (flags & WC_NO_BEST_FIT_CHARS) != 0;
  if (noBestFit) ucnv_setFallback(cnv, false);
  UErrorCode err = U_ZERO_ERROR;
  int result = 0;
  if (destinationBytes == 0) {
    const int32_t needed =
        ucnv_fromUChars(cnv, nullptr, 0, reinterpret_cast<const UChar*>(units), static_cast<int32_t>(length), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING) err = U_ZERO_ERROR;
    result = U_FAILURE(err) ? 0 : needed;
  } else {
    ucnv_resetFromUnicode(cnv);
    char* target = destination;
    const UChar* in = reinterpret_cast<const UChar*>(units);
    ucnv_fromUnicode(cnv, &target, destination + destinationBytes, &in, in + length, nullptr, true, &err);
    result = U_FAILURE(err) ? 0 : static_cast<int>(target - destination);
  }
  if (noBestFit) ucnv_setFallback(cnv, true);
  if (usedDefaultChar != nullptr) *usedDefaultChar = result != 0 && state.usedDefault;
  return result;
}

// --- Code page 936 from tables ---------------------------------------------------------
//
// Every call through ICU pays for its machinery (a reset, the call layers, the
// callbacks) whatever the length of the text, and the automation layer
// converts one match of one character at a time; on long texts ICU's own
// mapping is slower than a flat lookup too. Code page 936 is stateless: away
// from surrogates, each BMP unit becomes the same one or two bytes whatever
// stands around it, and each GBK character the same unit. So each thread
// keeps the answers its ICU converter gave for single units and single
// characters, a block of 256 units (or one lead byte's 256 trail bytes) at a
// time, asked for on first need, and converts from them.
//
// Only what is a plain lookup goes this way: no default character or
// indicator asked for, no surrogate, no non-spacing mark after the first unit
// under WC_COMPOSITECHECK (the only case where ComposePairs could change
// anything), and bytes that are all whole GBK characters. Everything else
// goes to ICU, the whole call, as before. The checks run over the whole
// source before anything is written, so a call that ends up on ICU finds the
// destination untouched, and a destination that is too small receives the
// same prefix ICU would write before the call returns 0.

constexpr std::uint16_t kNotPlain = 0xFFFF;  // no GBK character starts with 0xFF 0xFF

// 256 units from a multiple of 256: the bytes of each, as ICU writes the unit
// alone with "?" for a character the code page lacks (below 0x100 one byte,
// else lead << 8 | trail; kNotPlain for a surrogate), which of them are
// non-spacing marks, and which are written as a best fit (bytes that decode
// to another character).
struct UnitBlock {
  std::array<std::uint16_t, 256> bytes;
  std::array<std::uint64_t, 4> marks;
  std::array<std::uint64_t, 4> bestFits;
};

// The unit of each trail byte after one lead byte; 0 where the two bytes are
// no character the table holds.
struct LeadRow {
  std::array<char16_t, 256> units;
};

// The thread's tables. Nothing in them needs a destructor, so a conversion
// reaches them with no more than the thread's own pointer; the blocks and
// rows go back to the heap when the thread ends (TablesKeeper), after which
// its conversions all go to ICU.
struct CodePage936Tables {
  std::array<UnitBlock*, 256> blocks;
  std::array<LeadRow*, 256> rows;
  std::array<std::int32_t, 256> singles;  // the unit of a byte that stands alone, else -1
  bool singlesBuilt;
  bool asciiAlone;       // every byte below 0x80 stands alone for the same unit
  bool asciiUnitsAlone;  // every unit below U+0080 is the same one byte, both ways
  bool closed;
};
thread_local CodePage936Tables tables936{};

struct TablesKeeper {
  ~TablesKeeper() {
    for (UnitBlock*& block : tables936.blocks) delete std::exchange(block, nullptr);
    for (LeadRow*& row : tables936.rows) delete std::exchange(row, nullptr);
    tables936.singlesBuilt = tables936.asciiAlone = tables936.asciiUnitsAlone = false;
    tables936.closed = true;
  }
};
thread_local TablesKeeper tablesKeeper;

// The thread's GBK converter for building the tables, or null when there is
// none (or the thread is ending).
Converter* BuildingConverter() {
  if (tables936.closed) return nullptr;
  static_cast<void>(&tablesKeeper);  // made with the first table, so it runs at the thread's exit
  return ConverterFor(CP_GBK);
}

[[gnu::noinline]] const UnitBlock* BuildBlock(unsigned high) {
  Converter* conv = BuildingConverter();
  if (conv == nullptr) return nullptr;
  auto* block = new UnitBlock();
  for (unsigned k = 0; k < 256; ++k) {
    const auto unit = static_cast<char16_t>(high << 8 | k);
    if (u_charType(unit) == U_NON_SPACING_MARK) block->marks[k >> 6] |= std::uint64_t{1} << (k & 63);
    if (U16_IS_SURROGATE(unit)) {
      block->bytes[k] = kNotPlain;
      continue;
    }
    if (!conv->Holds(unit)) block->bestFits[k >> 6] |= std::uint64_t{1} << (k & 63);
    char out[4] = {};
    const int n = ConvertToBytes(*conv, CP_GBK, 0, &unit, 1, out, sizeof out, nullptr, nullptr);
    const auto b0 = static_cast<unsigned char>(out[0]);
    const auto b1 = static_cast<unsigned char>(out[1]);
    if (n == 1) {
      block->bytes[k] = b0;
    } else if (n == 2 && b0 >= 0x80 && !(b0 == 0xFF && b1 == 0xFF)) {
      block->bytes[k] = static_cast<std::uint16_t>(b0 << 8 | b1);
    } else {
      block->bytes[k] = kNotPlain;  // not expected of GBK; ICU handles it
    }
  }
  if (high == 0) {
    tables936.asciiUnitsAlone = true;
    for (unsigned k = 0; k < 0x80; ++k) {
      if (block->bytes[k] != k || !conv->Holds(static_cast<UChar32>(k))) tables936.asciiUnitsAlone = false;
    }
  }
  return tables936.blocks[high] = block;
}

inline const UnitBlock* BlockOf(char16_t unit) {
  const UnitBlock* block = tables936.blocks[unit >> 8];
  return block != nullptr ? block : BuildBlock(unit >> 8);
}

inline bool IsMark(const UnitBlock& block, char16_t unit) {
  return (block.marks[(unit & 0xFF) >> 6] >> (unit & 63) & 1) != 0;
}

// The bytes the tables hold for a unit; under WC_NO_BEST_FIT_CHARS a best fit
// gives way to "?", the default character of code page 936.
inline std::uint16_t BytesOf(const UnitBlock& block, char16_t unit, bool noBestFit) {
  if (noBestFit && (block.bestFits[(unit & 0xFF) >> 6] >> (unit & 63) & 1) != 0) return '?';
  return block.bytes[unit & 0xFF];
}

// The singles, or null when they cannot be made.
[[gnu::noinline]] const std::int32_t* BuildSingles() {
  Converter* conv = BuildingConverter();
  if (conv == nullptr) return nullptr;
  for (unsigned b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    char16_t out[4] = {};
    const int n = ConvertToUnits(*conv, 0, &byte, 1, out, 4);
    tables936.singles[b] = n == 1 && out[0] != 0xFFFD && !U16_IS_SURROGATE(out[0]) ? out[0] : -1;
  }
  tables936.asciiAlone = true;
  for (unsigned b = 0; b < 0x80; ++b) {
    if (tables936.singles[b] != static_cast<std::int32_t>(b)) tables936.asciiAlone = false;
  }
  tables936.singlesBuilt = true;
  return tables936.singles.data();
}

// The row of a byte that does not stand alone, or null when it cannot be made.
[[gnu::noinline]] const LeadRow* BuildRow(unsigned char lead) {
  Converter* conv = BuildingConverter();
  if (conv == nullptr) return nullptr;
  auto* row = new LeadRow();
  for (unsigned t = 0; t < 256; ++t) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(t)};
    char16_t out[4] = {};
    const int n = ConvertToUnits(*conv, 0, pair, 2, out, 4);
    if (n == 1 && out[0] != 0 && out[0] != 0xFFFD && !U16_IS_SURROGATE(out[0])) row->units[t] = out[0];
  }
  return tables936.rows[lead] = row;
}

// WideCharToMultiByte of one unit of code page 936 from the tables, or -1
// when the call has to go to ICU. A match of one character: no loops, and no
// mark after a first unit.
inline int UnitTo936(char16_t unit, bool noBestFit, char* destination, int destinationBytes) {
  const UnitBlock* block = BlockOf(unit);
  if (block == nullptr) return -1;
  const std::uint16_t bytes = BytesOf(*block, unit, noBestFit);
  if (bytes == kNotPlain) return -1;
  const int needed = bytes < 0x100 ? 1 : 2;
  if (destinationBytes == 0) return needed;
  if (needed == 1) {
    destination[0] = static_cast<char>(bytes);
  } else {
    destination[0] = static_cast<char>(bytes >> 8);
    if (destinationBytes > 1) destination[1] = static_cast<char>(bytes & 0xFF);
  }
  return needed <= destinationBytes ? needed : 0;
}

// WideCharToMultiByte of code page 936 from the tables, or -1 when the call
// has to go to ICU.
//
// Without WC_COMPOSITECHECK the conversion writes as it goes: should a unit
// turn out to need ICU, ICU converts the whole source again and writes the
// same bytes over what was written (every unit before it is converted by
// itself, as here) and at least as far. With the check, a combining mark can
// change the unit before it, so the source is looked through first.
int UnitsTo936(bool compositeCheck, bool noBestFit, const char16_t* source, std::size_t length, char* destination,
               int destinationBytes) {
  if (length == 1) return UnitTo936(source[0], noBestFit, destination, destinationBytes);

  if (destinationBytes == 0 || compositeCheck) {
    std::size_t needed = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const UnitBlock* block = BlockOf(source[i]);
      if (block == nullptr) return -1;
      const std::uint16_t bytes = BytesOf(*block, source[i], noBestFit);
      if (bytes == kNotPlain) return -1;
      if (compositeCheck && i > 0 && IsMark(*block, source[i])) return -1;
      needed += bytes < 0x100 ? 1 : 2;
    }
    if (needed > static_cast<std::size_t>(INT32_MAX)) return -1;
    if (destinationBytes == 0) return static_cast<int>(needed);
  }

  const auto limit = static_cast<std::size_t>(destinationBytes);
  std::size_t written = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (source[i] < 0x80 && tables936.asciiUnitsAlone) {  // ASCII is its own byte: no lookup
      if (written == limit) return 0;
      destination[written++] = static_cast<char>(source[i]);
      continue;
    }
    const UnitBlock* block = BlockOf(source[i]);
    if (block == nullptr) return -1;
    const std::uint16_t bytes = BytesOf(*block, source[i], noBestFit);
    if (bytes == kNotPlain) return -1;
    if (bytes < 0x100) {
      if (written == limit) return 0;  // too small: what fits is written, as by ICU
      destination[written++] = static_cast<char>(bytes);
    } else {
      if (written == limit) return 0;
      destination[written++] = static_cast<char>(bytes >> 8);
      if (written == limit) return 0;
      destination[written++] = static_cast<char>(bytes & 0xFF);
    }
  }
  return static_cast<int>(written);
}

// Whether the eight bytes at `p` are all ASCII.
inline bool EightAscii(const unsigned char* p) {
  std::uint64_t eight;
  std::memcpy(&eight, p, 8);
  return (eight & 0x8080808080808080ULL) == 0;
}

// MultiByteToWideChar of code page 936 from the tables, or -1 when the call
// has to go to ICU. The conversion writes as it goes: should a character
// turn out to need ICU, ICU decodes the whole source again and writes the
// same units over what was written (every character before it decodes by
// itself, as here) and at least as far.
int BytesFrom936(const char* source, std::size_t length, char16_t* destination, int destinationUnits) {
  const std::int32_t* singles = tables936.singlesBuilt ? tables936.singles.data() : BuildSingles();
  if (singles == nullptr) return -1;
  const bool asciiAlone = tables936.asciiAlone;  // ASCII bytes are their own units: eight at a time
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);

  if (destinationUnits == 0) {
    std::size_t needed = 0;
    for (std::size_t i = 0; i < length; ++needed) {
      if (asciiAlone && bytes[i] < 0x80) {
        if (i + 8 <= length && EightAscii(bytes + i)) {
          i += 8;
          needed += 7;
        } else {
          ++i;
        }
        continue;
      }
      if (singles[bytes[i]] >= 0) {
        ++i;
        continue;
      }
      if (i + 1 >= length) return -1;
      const LeadRow* row = tables936.rows[bytes[i]];
      if (row == nullptr && (row = BuildRow(bytes[i])) == nullptr) return -1;
      if (row->units[bytes[i + 1]] == 0) return -1;
      i += 2;
    }
    return needed <= static_cast<std::size_t>(INT32_MAX) ? static_cast<int>(needed) : -1;
  }

  const auto limit = static_cast<std::size_t>(destinationUnits);
  std::size_t written = 0;
  for (std::size_t i = 0; i < length; ++written) {
    char16_t unit;
    if (asciiAlone && bytes[i] < 0x80) {
      if (i + 8 <= length && written + 8 <= limit && EightAscii(bytes + i)) {
        for (int k = 0; k < 8; ++k) destination[written + k] = bytes[i + k];
        i += 8;
        written += 7;
        continue;
      }
      unit = bytes[i];
      ++i;
    } else if (const std::int32_t single = singles[bytes[i]]; single >= 0) {
      unit = static_cast<char16_t>(single);
      ++i;
    } else {
      if (i + 1 >= length) return -1;
      const LeadRow* row = tables936.rows[bytes[i]];
      if (row == nullptr && (row = BuildRow(bytes[i])) == nullptr) return -1;
      unit = row->units[bytes[i + 1]];
      if (unit == 0) return -1;
      i += 2;
    }
    if (written == limit) return 0;  // too small: what fits is written, as by ICU
    destination[written] = unit;
  }
  return static_cast<int>(written);
}

// --- Well-formed UTF-8 ---------------------------------------------------------------------

// ICU's UTF-8 decoder goes byte by byte through its converter machinery;
// well-formed input needs none of that. Runs of ASCII go eight bytes at a
// time.
std::size_t DecodeUtf8(const unsigned char* s, std::size_t n, char16_t* d, std::size_t& units) {
  std::size_t i = 0;
  std::size_t w = 0;
  while (i < n) {
    if (s[i] < 0x80 && i + 8 <= n && EightAscii(s + i)) {
      for (int k = 0; k < 8; ++k) d[w++] = s[i + k];
      i += 8;
      continue;
    }
    const unsigned c = s[i];
    if (c < 0x80) {
      d[w++] = static_cast<char16_t>(c);
      i += 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (i + 1 >= n || (s[i + 1] & 0xC0) != 0x80) break;
      d[w++] = static_cast<char16_t>((c & 0x1F) << 6 | (s[i + 1] & 0x3F));
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (i + 2 >= n) break;
      const unsigned c1 = s[i + 1];
      const unsigned c2 = s[i + 2];
      const unsigned low = c == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
      const unsigned high = c == 0xED ? 0x9F : 0xBF;  // no surrogates
      if (c1 < low || c1 > high || (c2 & 0xC0) != 0x80) break;
      d[w++] = static_cast<char16_t>((c & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F));
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (i + 3 >= n) break;
      const unsigned c1 = s[i + 1];
      const unsigned low = c == 0xF0 ? 0x90 : 0x80;   // no overlong forms
      const unsigned high = c == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
      if (c1 < low || c1 > high || (s[i + 2] & 0xC0) != 0x80 || (s[i + 3] & 0xC0) != 0x80) break;
      const std::uint32_t cp = (c & 0x07) << 18 | (c1 & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F);
      d[w++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      d[w++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      i += 4;
    } else {
      break;
    }
  }
  units = w;
  return i;
}

int ToUnits(bool useTables, std::uint32_t codePage, std::uint32_t flags, const char* source, int sourceBytes,
            char16_t* destination, int destinationUnits) {
  if (source == nullptr || sourceBytes == 0 || sourceBytes < -1 || destinationUnits < 0) return 0;
  if (destinationUnits > 0 && destination == nullptr) return 0;
  if (codePage == CP_UTF8 && (flags & ~MB_ERR_INVALID_CHARS) != 0) return 0;
  const auto lengthOf = [&] {
    return sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(sourceBytes);
  };
  if (useTables && (codePage == CP_GBK || codePage == CP_ACP)) {
    // Whole characters give the same units with MB_ERR_INVALID_CHARS or without.
    const std::size_t length = lengthOf();
    const int n = length <= static_cast<std::size_t>(INT32_MAX)
                      ? BytesFrom936(source, length, destination, destinationUnits)
                      : -1;
    if (n >= 0) return n;
  }
  Converter* conv = ConverterFor(codePage);
  if (conv == nullptr) return 0;
  const std::size_t length = lengthOf();
  if (length > static_cast<std::size_t>(INT32_MAX)) return 0;
  if (useTables && codePage == CP_UTF8) {
    // All of it well-formed: the units are ICU's, strict flag or not. A
    // destination too small gets the prefix that fits, as from ICU.
    std::u16string units(length, u'\0');
    std::size_t count = 0;
    if (DecodeUtf8(reinterpret_cast<const unsigned char*>(source), length, units.data(), count) == length) {
      if (destinationUnits == 0) return static_cast<int>(count);
      const std::size_t copied = std::min(count, static_cast<std::size_t>(destinationUnits));
      std::copy_n(units.data(), copied, destination);
      return count <= static_cast<std::size_t>(destinationUnits) ? static_cast<int>(count) : 0;
    }
  }
  return ConvertToUnits(*conv, flags, source, length, destination, destinationUnits);
}

[[gnu::noinline]] int ToBytes(bool useTables, std::uint32_t codePage, std::uint32_t flags, const char16_t* source,
                              int sourceUnits, char* destination, int destinationBytes, const char* defaultChar,
                              bool* usedDefaultChar) {
  if (source == nullptr || sourceUnits == 0 || sourceUnits < -1 || destinationBytes < 0) return 0;
  if (destinationBytes > 0 && destination == nullptr) return 0;
  if (codePage == CP_UTF8 &&
      ((flags & ~WC_ERR_INVALID_CHARS) != 0 || defaultChar != nullptr || usedDefaultChar != nullptr)) {
    return 0;
  }
  const auto lengthOf = [&] {
    return sourceUnits == -1 ? UnitLength(source) + 1 : static_cast<std::size_t>(sourceUnits);
  };
  if (useTables && (codePage == CP_GBK || codePage == CP_ACP) && defaultChar == nullptr && usedDefaultChar == nullptr) {
    // Flags other than these two change nothing in code page 936.
    const std::size_t length = lengthOf();
    const int n = length <= static_cast<std::size_t>(INT32_MAX)
                      ? UnitsTo936((flags & WC_COMPOSITECHECK) != 0, (flags & WC_NO_BEST_FIT_CHARS) != 0, source,
                                   length, destination, destinationBytes)
                      : -1;
    if (n >= 0) return n;
  }
  Converter* conv = ConverterFor(codePage);
  if (conv == nullptr) return 0;
  const std::size_t length = lengthOf();
  if (length > static_cast<std::size_t>(INT32_MAX)) return 0;
  return ConvertToBytes(*conv, codePage, flags, source, length, destination, destinationBytes, defaultChar,
                        usedDefaultChar);
}

}  // namespace

int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* source, int sourceBytes,
                        char16_t* destination, int destinationUnits) {
  return ToUnits(true, codePage, flags, source, sourceBytes, destination, destinationUnits);
}

int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* source, int sourceUnits,
                        char* destination, int destinationBytes, const char* defaultChar, bool* usedDefaultChar) {
  // One unit of code page 936, as each match of the automation layer is,
  // before anything else; whatever the tables cannot answer takes the whole
  // way below, without them.
  if (sourceUnits == 1 && (codePage == CP_GBK || codePage == CP_ACP) && source != nullptr && destinationBytes >= 0 &&
      (destinationBytes == 0 || destination != nullptr) && defaultChar == nullptr && usedDefaultChar == nullptr) {
    const int n = UnitTo936(source[0], (flags & WC_NO_BEST_FIT_CHARS) != 0, destination, destinationBytes);
    if (n >= 0) return n;
    return ToBytes(false, codePage, flags, source, sourceUnits, destination, destinationBytes, defaultChar,
                   usedDefaultChar);
  }
  return ToBytes(true, codePage, flags, source, sourceUnits, destination, destinationBytes, defaultChar,
                 usedDefaultChar);
}

bool UnitToGbkBytes(char16_t unit, char (&bytes)[2], int& count) {
  const int n = UnitTo936(unit, false, bytes, 2);
  if (n <= 0) return false;
  count = n;
  return true;
}

std::size_t DecodeWellFormedUtf8(const unsigned char* source, std::size_t size, char16_t* destination,
                                 std::size_t& units) {
  return DecodeUtf8(source, size, destination, units);
}

// How many bytes of `x` have their top bit set, when no other bit is: the
// top bits moved to the bottom of each byte and summed into the top byte by
// one multiplication (a popcount instruction is not there on every x86).
inline std::size_t TopBits(std::uint64_t x) {
  return static_cast<std::size_t>(((x >> 7) * 0x0101010101010101ULL) >> 56);
}

std::size_t Utf8UnitBound(const unsigned char* source, std::size_t size) {
  // Eight bytes at a time: a continuation byte has its top bits 10, a byte
  // from 0xF0 its top four bits set.
  constexpr std::uint64_t kTop = 0x8080808080808080ULL;
  std::size_t units = size;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, source + i, 8);
    const std::uint64_t continuation = x & ~(x << 1) & kTop;
    const std::uint64_t fromF0 = x & (x << 1) & (x << 2) & (x << 3) & kTop;
    units = units - TopBits(continuation) + TopBits(fromF0);
  }
  for (; i < size; ++i) units = units - ((source[i] & 0xC0) == 0x80) + (source[i] >= 0xF0);
  return units;
}

int MultiByteToWideCharOnIcu(std::uint32_t codePage, std::uint32_t flags, const char* source, int sourceBytes,
                             char16_t* destination, int destinationUnits) {
  return ToUnits(false, codePage, flags, source, sourceBytes, destination, destinationUnits);
}

int WideCharToMultiByteOnIcu(std::uint32_t codePage, std::uint32_t flags, const char16_t* source, int sourceUnits,
                             char* destination, int destinationBytes, const char* defaultChar, bool* usedDefaultChar) {
  return ToBytes(false, codePage, flags, source, sourceUnits, destination, destinationBytes, defaultChar,
                 usedDefaultChar);
}

}  // namespace quorvane
