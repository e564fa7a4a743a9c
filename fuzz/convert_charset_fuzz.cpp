// ConvertCharset with arbitrary bytes, charset names and skips. Besides
// crashes, leaks and undefined behaviour it checks what holds whatever the
// names are: COM initialisation and the objects alive are as before; empty
// name variables receive the defaults and others are left alone; a skip drops
// exactly that many bytes from the front; a name ICU does not know changes
// nothing (the stream keeps the charset it had); a GBK result holds no zero
// byte and goes through a GBK-to-GBK conversion unchanged; and from UTF-8
// into UTF-16LE the result is what ICU's own converters give for the same
// steps (decode, drop the mark, cut at U+0000, through code page 936 without
// best fits, encode).
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstring>
#include <optional>

#include "fuzz_input.h"
#include "platform/automation/automation.h"
#include "text_utils/charset.h"

using namespace quorvane;

namespace {

// Real names, stateful and odd ones among them, so that mutations start from
// converters that exist; a name may also be taken from the input as it is.
const char* const kNames[] = {
    "utf-8",
    "gbk",
    "UTF-16LE",
    "UTF-16BE",
    "UTF-16",
    "UTF-32",
    "big5",
    "shift_jis",
    "iso-8859-1",
    "Unicode",
    "gb2312",
    "gb18030",
    "euc-jp",
    "iso-2022-jp",
    "hz-gb-2312",
    "utf-7",
    "scsu",
    "bocu-1",
    "us-ascii",
    "windows-1252",
    "koi8-r",
    "ibm-1047",
    "cesu-8",
    "iso-2022-kr",
    "UTF-8,swaplfnl",
    "imap-mailbox-name",
    "lmbcs-1",
    "nonsense",
    "",
};

GbkText PickName(fuzz::Input& in) {
  const std::uint8_t choice = in.Byte();
  GbkText piece = in.Piece();
  if (choice & 0x80) return piece;
  return kNames[choice % std::size(kNames)];
}

// The name as the stream receives it: up to its first zero byte.
GbkText AsPassed(const GbkText& name) { return name.substr(0, std::strlen(name.c_str())); }

// Whether the stream must refuse the name: not ASCII after the GBK round
// through a COM string, or a name ICU cannot open. ("Unicode" is the stream's
// own name and always known.)
bool Unknown(const GbkText& passed) {
  if (passed.empty()) return false;  // receives a default
  for (const char c : passed) {
    if (static_cast<unsigned char>(c) > 0x7E) return true;
  }
  GbkText lower = passed;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (lower == "unicode") return false;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(passed.c_str(), &err);
  if (converter) ucnv_close(converter);
  return U_FAILURE(err);
}

// Every character a code page lacks becomes "?", as the program documents
// it; ICU's own substitution would skip the default-ignorable ones (U+FEFF,
// U+200B, ...).
void Question(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
              UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

// ICU's converter of `name`, with best fits, "?" for what it lacks and U+FFFD
// for each malformed sequence.
UConverter* Open(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name, &err);
  ucnv_setFallback(converter, true);
  ucnv_setFromUCallBack(converter, Question, nullptr, nullptr, nullptr, &err);
  FUZZ_CHECK(U_SUCCESS(err));
  return converter;
}

std::u16string Decode(UConverter* converter, const char* bytes, std::size_t size) {
  std::u16string out(size * 2 + 16, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n =
      ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), bytes, static_cast<int32_t>(size), &err);
  FUZZ_CHECK(U_SUCCESS(err));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The UTF-8 bytes read into UTF-16LE, every step on ICU alone.
ByteSet Utf8ToUtf16LeOnIcu(const ByteSet& bytes) {
  static UConverter* const utf8 = Open("UTF-8");
  static UConverter* const cp936 = Open("windows-936");
  // Into GBK only what maps both ways: ICU without fallbacks, whose other
  // mappings in windows-936 are all best fits.
  static UConverter* const cp936Strict = [] {
    UConverter* converter = Open("windows-936");
    ucnv_setFallback(converter, false);
    return converter;
  }();
  std::u16string text = Decode(utf8, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!text.empty() && text[0] == u'\uFEFF') text.erase(0, 1);
  text = text.substr(0, text.find(u'\0'));
  std::string gbk(text.size() * 2 + 16, '\0');
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(cp936Strict, gbk.data(), static_cast<int32_t>(gbk.size()), text.data(),
                                    static_cast<int32_t>(text.size()), &err);
  FUZZ_CHECK(U_SUCCESS(err));
  text = Decode(cp936, gbk.data(), static_cast<std::size_t>(n));
  ByteSet out;
  for (const char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

ByteSet Drop(const ByteSet& bytes, std::int32_t skip) {
  if (skip <= 0) return bytes;
  if (static_cast<std::size_t>(skip) >= bytes.size()) return {};
  return ByteSet(bytes.begin() + skip, bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t options = in.Byte();
  const std::int32_t skip = in.SmallInt();
  const GbkText fromName = PickName(in);
  const GbkText toName = PickName(in);
  const std::string rest = in.Rest();
  const ByteSet bytes(rest.begin(), rest.end());

  const int initialised = ComInitializationCount();
  const std::size_t alive = LiveComObjectCount();

  GbkText from = fromName, to = toName;
  const ByteSet whole = ConvertCharset(bytes, from, to);
  FUZZ_CHECK(ComInitializationCount() == initialised);
  FUZZ_CHECK(LiveComObjectCount() == alive);
  FUZZ_CHECK(from == (AsPassed(fromName).empty() ? GbkText("UTF-8") : fromName));
  FUZZ_CHECK(to == (AsPassed(toName).empty() ? GbkText("GBK") : toName));

  // The skip, given: exactly that many bytes go from the front.
  if (options & 1) {
    FUZZ_CHECK(ConvertCharset(bytes, from, to, skip) == Drop(whole, skip));
  }

  // The overloads with fewer names take the defaults.
  if (options & 2) {
    GbkText fromOnly = from;
    FUZZ_CHECK(ConvertCharset(bytes, fromOnly) == ConvertCharset(bytes, from, GbkText("GBK")));
  }

  // A name the stream does not know leaves the charset it had: "Unicode" on a
  // new stream, and for the target the source's charset.
  const GbkText passedFrom = AsPassed(from), passedTo = AsPassed(to);
  const bool fromUnknown = Unknown(passedFrom), toUnknown = Unknown(passedTo);
  if (fromUnknown || toUnknown) {
    const GbkText effectiveFrom = fromUnknown ? GbkText("Unicode") : passedFrom;
    const GbkText effectiveTo = toUnknown ? effectiveFrom : passedTo;
    FUZZ_CHECK(ConvertCharset(bytes, effectiveFrom, effectiveTo) == whole);
  }

  // Into GBK: no zero byte, and the result is a fixed point of GBK to GBK.
  if (options & 4) {
    const ByteSet gbk = ConvertCharset(bytes, from, GbkText("gbk"));
    for (const std::uint8_t b : gbk) FUZZ_CHECK(b != 0);
    FUZZ_CHECK(ConvertCharset(gbk, GbkText("gbk"), GbkText("gbk")) == gbk);
  }

  // From UTF-8, against ICU.
  if (options & 8) {
    const ByteSet units = ConvertCharset(bytes, GbkText("utf-8"), GbkText("UTF-16LE"));
    const ByteSet expected = Utf8ToUtf16LeOnIcu(bytes);
    if (units != expected) {
      std::fprintf(stderr, "from UTF-8: %zu bytes, ICU alone %zu\n", units.size(), expected.size());
      FUZZ_CHECK(units == expected);
    }
  }
  FUZZ_CHECK(ComInitializationCount() == initialised);
  FUZZ_CHECK(LiveComObjectCount() == alive);
  return 0;
}
