// PercentEncode with arbitrary texts and options, held to the rule of its
// header written out here: the text (up to its first zero byte), or with
// convertToUtf8 its UTF-8 form, byte by byte as "%" and two upper-case
// hexadecimal digits, except, with keepSafeChars, the bytes - . 0-9 A-Z a-z
// (not "_" or "~"). The UTF-8 form is made without the code under test: ICU's
// own converter for Windows code page 936 decodes the GBK bytes, each
// malformed sequence as ICU delimits it becoming U+FFFD (as the code-page
// functions document), and a UTF-8 encoder here writes the units.
//
// Time: the input is cut to kMaxInputBytes; the work is linear in it.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <memory>

#include "fuzz_input.h"
#include "hex.h"
#include "text_rules.h"
#include "text_utils/percent_encoding.h"

using namespace quorvane;

namespace {

constexpr std::size_t kMaxInputBytes = 4096;

void WriteReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                      UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

// The units of GBK bytes, decoded by ICU alone.
std::u16string DecodeGbk(const std::string& gbk) {
  static const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter = [] {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> c(ucnv_open("windows-936", &err), &ucnv_close);
    ucnv_setToUCallBack(c.get(), WriteReplacement, nullptr, nullptr, nullptr, &err);
    FUZZ_CHECK(U_SUCCESS(err));
    return c;
  }();
  std::u16string units(gbk.size() + 1, u'\0');  // one unit at most for each byte
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n =
      ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                    gbk.data(), static_cast<int32_t>(gbk.size()), &err);
  FUZZ_CHECK(U_SUCCESS(err) && static_cast<std::size_t>(n) < units.size());
  units.resize(static_cast<std::size_t>(n));
  return units;
}

// UTF-8 of UTF-16 units; a lone surrogate becomes U+FFFD.
std::string EncodeUtf8(const std::u16string& units) {
  std::string out;
  for (std::size_t k = 0; k < units.size(); ++k) {
    char32_t c = units[k];
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++k] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out += test::Utf8(c);
  }
  return out;
}

std::string PercentRule(const std::string& bytes, bool keepSafeChars) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const bool safe =
        b == '-' || b == '.' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (keepSafeChars && safe) {
      out += c;
    } else {
      out += '%';
      out += kDigits[b >> 4];
      out += kDigits[b & 0x0F];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, std::min(size, kMaxInputBytes));
  const std::uint8_t options = in.Byte();
  const bool keepSafe = options & 1;
  const bool toUtf8 = options & 2;
  const std::string raw = in.Rest();
  const std::string text = test::UpToZero(raw);
  const std::string bytes = toUtf8 ? EncodeUtf8(DecodeGbk(text)) : text;

  const GbkText encoded = PercentEncode(raw, keepSafe, toUtf8);
  FUZZ_CHECK_EQ(encoded, PercentRule(bytes, keepSafe));
  // The header's promises about any result.
  for (const char c : encoded) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
  FUZZ_CHECK(encoded.size() >= bytes.size() && encoded.size() <= 3 * bytes.size());
  return 0;
}
