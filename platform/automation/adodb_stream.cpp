#include "platform/automation/adodb_stream.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/automation/automation_object.h"
#include "platform/text/code_pages.h"

namespace quorvane {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

constexpr std::int32_t kByteMode = 1;
constexpr std::int32_t kTextMode = 2;

// Every malformed sequence becomes one U+FFFD, whatever the charset's own
// substitution character is.
void ReplaceMalformed(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                      UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

// A converter of a name that ICU knows, set up the way the stream converts;
// null for a name it does not know.
Converter OpenConverter(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &err));
  if (U_FAILURE(err)) return nullptr;
  ucnv_setToUCallBack(converter.get(), ReplaceMalformed, nullptr, nullptr, nullptr, &err);
  ucnv_setFallback(converter.get(), true);
  static const UChar kQuestionMark = u'?';
  ucnv_setSubstString(converter.get(), &kQuestionMark, 1, &err);
  if (U_FAILURE(err)) return nullptr;
  return converter;
}

// The two converters of a charset: one decodes, one encodes.
struct Charset {
  Converter decoder;
  Converter encoder;
};

// The charset of a name, or empty converters for a name ICU does not know.
Charset OpenCharset(std::u16string_view name) {
  std::string ascii;
  for (const char16_t unit : name) {
    if (unit == 0 || unit > 0x7E) return {};
    ascii.push_back(static_cast<char>(unit));
  }
  if (ascii.empty()) return {};  // ICU would open its default converter
  std::string lower = ascii;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  if (lower == "unicode") ascii = "UTF-16LE";  // the stream's own name for its default

  Charset charset;
  charset.decoder = OpenConverter(ascii.c_str());
  if (!charset.decoder) return {};
  // "UTF-16" and "UTF-32" would write a mark and then the machine's byte
  // order; the stream writes no mark, so it writes the order a reader
  // without one assumes.
  switch (ucnv_getType(charset.decoder.get())) {
    case UCNV_UTF16:
      charset.encoder = OpenConverter("UTF-16BE");
      break;
    case UCNV_UTF32:
      charset.encoder = OpenConverter("UTF-32BE");
      break;
    default:
      charset.encoder = OpenConverter(ascii.c_str());
      break;
  }
  if (!charset.encoder) return {};
  return charset;
}

bool DropsLeadingMark(UConverterType type) {
  switch (type) {
    case UCNV_UTF8:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
      return true;
    default:  // "UTF-16" and "UTF-32" take a mark themselves; other charsets have none
      return false;
  }
}

std::u16string Decode(UConverter* converter, const std::uint8_t* data, std::size_t size) {
  ucnv_resetToUnicode(converter);
  // UTF-8: the well-formed part (all of a sound page) without ICU, and ICU
  // from the first byte that is not, which gives what ICU gives for the
  // whole. The text gets the room that the well-formed part needs (ICU's
  // part grows it as it must), not one unit per byte, which for Chinese
  // text would be three times too much to fill with zeros first.
  const bool utf8 = ucnv_getType(converter) == UCNV_UTF8;
  std::u16string out((utf8 ? Utf8UnitBound(data, size) : size) + 16, u'\0');
  const char* source = reinterpret_cast<const char*>(data);
  const char* sourceEnd = source + size;
  std::size_t written = 0;
  bool rest = true;
  if (utf8) {
    source += DecodeWellFormedUtf8(data, size, out.data(), written);
    rest = source < sourceEnd;
  }
  while (rest) {
    UChar* target = reinterpret_cast<UChar*>(out.data()) + written;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, reinterpret_cast<UChar*>(out.data()) + out.size(), &source, sourceEnd, nullptr,
                   true, &err);
    written = static_cast<std::size_t>(target - reinterpret_cast<UChar*>(out.data()));
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
    out.resize(out.size() * 2);
  }
  out.resize(written);
  return out;
}

// Encoded bytes in a buffer that was not filled with zeros first: the
// encoder writes every byte that counts.
struct Encoded {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};

Encoded Encode(UConverter* converter, std::u16string_view text) {
  ucnv_resetFromUnicode(converter);
  std::size_t room = text.size() * static_cast<std::size_t>(ucnv_getMaxCharSize(converter)) + 16;
  Encoded out{std::make_unique_for_overwrite<char[]>(room)};
  const UChar* source = reinterpret_cast<const UChar*>(text.data());
  const UChar* sourceEnd = source + text.size();
  for (;;) {
    char* target = out.bytes.get() + out.size;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, out.bytes.get() + room, &source, sourceEnd, nullptr, true, &err);
    out.size = static_cast<std::size_t>(target - out.bytes.get());
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
    auto larger = std::make_unique_for_overwrite<char[]>(room * 2);
    std::memcpy(larger.get(), out.bytes.get(), out.size);
    out.bytes = std::move(larger);
    room *= 2;
  }
  return out;
}

class AdodbStream final : public AutomationObject {
 public:
  AdodbStream() : charsetName_(u"Unicode"), charset_(OpenCharset(charsetName_)) {}

  ComError Invoke(std::string_view name, InvokeKind kind, InvokeArgs args, Variant& result) override {
    static constexpr std::string_view kMembers[] = {"Type",  "Charset", "Position", "Open",     "Close",
                                                    "Write", "Read",    "ReadText", "WriteText"};
    const int member = FindMember(name, kMembers);
    if (kind == InvokeKind::Put) {
      if (args.size() != 1) return ComError::WrongArgumentCount;
      switch (member) {
        case 0:
          return PutType(*args[0]);
        case 1:
          return PutCharset(*args[0]);
        case 2:
          return PutPosition(*args[0]);
        default:
          return ComError::UnknownMember;
      }
    }
    if (member < 0) return ComError::UnknownMember;
    const std::size_t wanted = (member == 5 || member == 8) ? 1 : 0;
    if (args.size() != wanted) return ComError::WrongArgumentCount;
    switch (member) {
      case 0:
        result = Variant(type_);
        return ComError::None;
      case 1:
        result = Variant(charsetName_);
        return ComError::None;
      case 2:
        if (!open_) return ComError::NotAllowed;
        result = Variant(static_cast<std::int32_t>(std::min<std::size_t>(position_, INT32_MAX)));
        return ComError::None;
      case 3:
        return Open();
      case 4:
        return Close();
      case 5:
        return Write(*args[0]);
      case 6:
        return Read(result);
      case 7:
        return ReadText(result);
      default:
        return WriteText(*args[0]);
    }
  }

 private:
  ComError PutType(const Variant& value) {
    const auto type = VariantAsInt32(value);
    if (!type) return ComError::TypeMismatch;
    if (*type != kByteMode && *type != kTextMode) return ComError::InvalidArgument;
    if (open_ && position_ != 0) return ComError::NotAllowed;
    type_ = *type;
    return ComError::None;
  }

  ComError PutCharset(const Variant& value) {
    std::u16string storage;
    const auto name = VariantAsUnits(value, storage);
    if (!name) return ComError::TypeMismatch;
    Charset charset = OpenCharset(*name);
    if (!charset.decoder) return ComError::InvalidArgument;
    charsetName_.assign(name->begin(), name->end());
    charset_ = std::move(charset);
    return ComError::None;
  }

  ComError PutPosition(const Variant& value) {
    if (!open_) return ComError::NotAllowed;
    const auto position = VariantAsInt32(value);
    if (!position) return ComError::TypeMismatch;
    if (*position < 0) return ComError::InvalidArgument;
    position_ = static_cast<std::size_t>(*position);
    return ComError::None;
  }

  ComError Open() {
    if (open_) return ComError::NotAllowed;
    open_ = true;
    bytes_.clear();
    position_ = 0;
    return ComError::None;
  }

  ComError Close() {
    if (!open_) return ComError::NotAllowed;
    open_ = false;
    ByteSet().swap(bytes_);
    position_ = 0;
    return ComError::None;
  }

  // Writes at the position, over what stands there, filling a gap with zeros.
  // (The part past the end is appended rather than first filled with
  // zeros and then overwritten.)
  void Put(const std::uint8_t* data, std::size_t size) {
    if (bytes_.size() < position_) bytes_.resize(position_, 0);
    const std::size_t over = std::min(size, bytes_.size() - position_);
    if (over > 0) std::memcpy(bytes_.data() + position_, data, over);
    bytes_.insert(bytes_.end(), data + over, data + size);
    position_ += size;
  }

  ComError Write(const Variant& value) {
    if (!open_ || type_ != kByteMode) return ComError::NotAllowed;
    const auto* array = std::get_if<ByteArray>(&value.value);
    if (array == nullptr) return ComError::TypeMismatch;
    Put(array->bytes.data(), array->bytes.size());
    return ComError::None;
  }

  ComError Read(Variant& result) {
    if (!open_ || type_ != kByteMode) return ComError::NotAllowed;
    if (position_ < bytes_.size()) {
      result = Variant(ByteArray{ByteSet(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), bytes_.end()), 0});
    }
    position_ = std::max(position_, bytes_.size());
    return ComError::None;
  }

  ComError WriteText(const Variant& value) {
    if (!open_ || type_ != kTextMode) return ComError::NotAllowed;
    std::u16string storage;
    const auto text = VariantAsUnits(value, storage);
    if (!text) return ComError::TypeMismatch;
    const Encoded encoded = Encode(charset_.encoder.get(), *text);
    Put(reinterpret_cast<const std::uint8_t*>(encoded.bytes.get()), encoded.size);
    return ComError::None;
  }

  ComError ReadText(Variant& result) {
    if (!open_ || type_ != kTextMode) return ComError::NotAllowed;
    std::u16string text;
    if (position_ < bytes_.size()) {
      text = Decode(charset_.decoder.get(), bytes_.data() + position_, bytes_.size() - position_);
      if (position_ == 0 && !text.empty() && text[0] == u'\uFEFF' &&
          DropsLeadingMark(ucnv_getType(charset_.decoder.get()))) {
        text.erase(0, 1);
      }
    }
    position_ = std::max(position_, bytes_.size());
    result = Variant(std::move(text));
    return ComError::None;
  }

  std::int32_t type_ = kTextMode;
  std::u16string charsetName_;
  Charset charset_;
  bool open_ = false;
  ByteSet bytes_;
  std::size_t position_ = 0;
};

}  // namespace

ComObject CreateAdodbStream() { return MakeComObject<AdodbStream>(); }

}  // namespace quorvane
