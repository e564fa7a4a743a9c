/*
 * Converts between UTF-16 and multibyte text for two code pages, GBK (also used for CP_ACP) and
 * UTF-8, on ICU converters, in the shape of the Windows MultiByteToWideChar and
 * WideCharToMultiByte calls. Each thread keeps one converter per code page, opened on first use.
 * Each call sets the fields of that converter's CallbackState it needs before ICU runs, so the two
 * callbacks know whether to fail or substitute. A destination size of 0 asks only for the length
 * needed; otherwise the converter is reset and fills the caller's buffer, and any ICU failure,
 * including a buffer too small, returns 0.
 */
#include "platform/code_pages.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace quorvane {
namespace {

// Deleters so the unique_ptr members close their ICU handles when a thread's converters are
// destroyed.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
struct SetCloser {
  void operator()(USet* s) const { uset_close(s); }
};

// What the callbacks need to know about the call under way.
struct CallbackState {
  bool strict = false;      // fail on malformed input or missing characters
  bool usedDefault = false; // a default character was written
  char fill[3] = {'?', 0, 0}; // what a missing character becomes
  int fillLength = 1;
};

// Substitutes one U+FFFD each time ICU reports malformed or unmappable bytes, unless the call is
// strict.
void ToUnicodeCallback(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  const auto* state = static_cast<const CallbackState*>(context);
  if (state->strict) return;  // leave the error: the call fails
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

// Writes the fill bytes for a character the code page cannot encode and records that it did, for
// usedDefaultChar.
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
  // Its address is handed to ICU as the callback context, so it must stay in this object; the
  // thread_local storage keeps it in place for the thread's life.
  CallbackState state;
  const char* defaultChar = "?";
  // Set on the first Get whether or not the open succeeds, so a failed open is not retried and Get
  // keeps returning null on this thread.
  bool opened = false;

  UConverter* Get(const char* icuName, const char* codePageDefault) {
    if (!opened) {
      opened = true;
      defaultChar = codePageDefault;
      UErrorCode err = U_ZERO_ERROR;
      UConverter* c = ucnv_open(icuName, &err);
      if (U_FAILURE(err)) return nullptr;
      handle.reset(c);
      // Lets ICU use one-way fallback mappings, so such characters convert instead of reaching the
      // callbacks.
      ucnv_setFallback(c, true);
      ucnv_setToUCallBack(c, ToUnicodeCallback, &state, nullptr, nullptr, &err);
      ucnv_setFromUCallBack(c, FromUnicodeCallback, &state, nullptr, nullptr, &err);
      if (U_FAILURE(err)) handle.reset();
    }
    return handle.get();
  }

  // Needs an open handle; the round-trip set is built on first use and kept, so later checks are
  // plain set lookups.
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
  // One set per thread: a UConverter carries conversion state and each call rewrites the
  // CallbackState, so threads must not share them.
  thread_local ThreadConverters converters;
  return converters;
}

// The converter of a code page, or null for a code page nobody knows.
Converter* ConverterFor(std::uint32_t codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_GBK: {
      Converter& c = Converters().gbk;
      // CP_ACP is served by the same GBK converter, so both share one cache and one default
      // character.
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

// Counts the units before the terminating 0; the caller adds one to include it.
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
  // Out stays untouched until the first composition, then gets the unchanged prefix once. Example:
  // with e, U+0301 and a target holding U+00E9, base e composes with the mark to U+00E9, i steps
  // to 1 and one unit is pushed.
  for (std::size_t i = 0; i < n; ++i) {
    UChar32 base = source[i];
    while (i + 1 < n && !U16_IS_SURROGATE(base) && u_charType(source[i + 1]) == U_NON_SPACING_MARK) {
      const UChar32 pair = unorm2_composePair(nfc, base, source[i + 1]);
      // Stops at a mark whose composite does not exist, lies beyond the BMP (it would not fit one
      // char16_t) or cannot be written back by the target; that mark is then handled as its own
      // unit.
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

}  // namespace

int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* source, int sourceBytes,
                        char16_t* destination, int destinationUnits) {
  // sourceBytes is a byte count, or -1 for a NUL-terminated string; 0 or anything below -1 is
  // refused.
  if (source == nullptr || sourceBytes == 0 || sourceBytes < -1 || destinationUnits < 0) return 0;
  if (destinationUnits > 0 && destination == nullptr) return 0;
  if (codePage == CP_UTF8 && (flags & ~MB_ERR_INVALID_CHARS) != 0) return 0;
  Converter* conv = ConverterFor(codePage);
  if (conv == nullptr) return 0;

  // With -1 the terminating NUL is converted too, so the result counts it: "ab" gives 3 units.
  const std::size_t length = sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(sourceBytes);
  if (length > static_cast<std::size_t>(INT32_MAX)) return 0;
  // Strictness is set on every call, since the state is shared by all calls on this thread.
  conv->state.strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  UConverter* cnv = conv->handle.get();
  UErrorCode err = U_ZERO_ERROR;

  if (destinationUnits == 0) {
    // Size query: ICU reports the needed length with an overflow status, which is cleared; a
    // strict call still fails on malformed input.
    const int32_t needed = ucnv_toUChars(cnv, nullptr, 0, source, static_cast<int32_t>(length), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING) err = U_ZERO_ERROR;
    return U_FAILURE(err) ? 0 : needed;
  }

  // Clears any partial sequence left by an earlier call before converting into the caller's
  // buffer.
  ucnv_resetToUnicode(cnv);
  UChar* target = reinterpret_cast<UChar*>(destination);
  const char* in = source;
  // Flushes at the end; a destination too small gives U_BUFFER_OVERFLOW_ERROR and so 0, not a
  // truncated count.
  ucnv_toUnicode(cnv, &target, target + destinationUnits, &in, source + length, nullptr, true, &err);
  if (U_FAILURE(err)) return 0;
  return static_cast<int>(target - reinterpret_cast<UChar*>(destination));
}

int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* source, int sourceUnits,
                        char* destination, int destinationBytes, const char* defaultChar, bool* usedDefaultChar) {
  if (source == nullptr || sourceUnits == 0 || sourceUnits < -1 || destinationBytes < 0) return 0;
  if (destinationBytes > 0 && destination == nullptr) return 0;
  // UTF-8 takes only WC_ERR_INVALID_CHARS and neither a default character nor a used-default flag.
  if (codePage == CP_UTF8 &&
      ((flags & ~WC_ERR_INVALID_CHARS) != 0 || defaultChar != nullptr || usedDefaultChar != nullptr)) {
    return 0;
  }
  Converter* conv = ConverterFor(codePage);
  if (conv == nullptr) return 0;

  std::size_t length = sourceUnits == -1 ? UnitLength(source) + 1 : static_cast<std::size_t>(sourceUnits);
  if (length > static_cast<std::size_t>(INT32_MAX)) return 0;

  std::u16string composed;
  const char16_t* units = source;
  // Composition runs only when asked and never for UTF-8; when nothing composes, the source is
  // converted as given.
  if ((flags & WC_COMPOSITECHECK) != 0 && codePage != CP_UTF8 && ComposePairs(source, length, *conv, composed)) {
    units = composed.data();
    length = composed.size();
  }

  CallbackState& state = conv->state;
  // Only UTF-8 can fail on a character it cannot write; GBK always substitutes the fill.
  state.strict = codePage == CP_UTF8 && (flags & WC_ERR_INVALID_CHARS) != 0;
  state.usedDefault = false;
  // An empty caller default falls back to the code page's own. For GBK at most two bytes are kept,
  // so "abc" writes "ab"; UTF-8's own default is three bytes, which fill holds.
  const char* fill = defaultChar != nullptr && defaultChar[0] != 0 ? defaultChar : conv->defaultChar;
  const std::size_t fillLength = std::strlen(fill);
  state.fillLength = static_cast<int>(codePage == CP_UTF8 ? fillLength : std::min<std::size_t>(fillLength, 2));
  std::memcpy(state.fill, fill, static_cast<std::size_t>(state.fillLength));

  UConverter* cnv = conv->handle.get();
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
  // Reported as false when the conversion failed or produced nothing, even if the callback ran.
  if (usedDefaultChar != nullptr) *usedDefaultChar = result != 0 && state.usedDefault;
  return result;
}

}  // namespace quorvane
