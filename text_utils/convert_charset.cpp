#include <utility>

#include "platform/automation/adodb_stream.h"
#include "platform/automation/automation.h"
#include "platform/text/text_primitives.h"
#include "text_utils/charset.h"

namespace quorvane {
namespace {

constexpr std::int32_t kByteMode = 1;
constexpr std::int32_t kTextMode = 2;

void UseDefaultWhenEmpty(GbkText& charset, const char* defaultName) {
  if (TextLength(charset) == 0) charset = defaultName;
}

}  // namespace

void ComInitialize() { CoInitialize(nullptr); }

void ComUninitialize() { CoUninitialize(); }

ByteSet ConvertCharset(const ByteSet& data, GbkText& fromCharset, GbkText& toCharset,
                       std::optional<std::int32_t> skipBytes) {
  UseDefaultWhenEmpty(fromCharset, "UTF-8");
  UseDefaultWhenEmpty(toCharset, "GBK");
  ComInitialize();
  ByteSet result = ConvertCharsetWithStream(data, fromCharset, toCharset, skipBytes);
  ComUninitialize();
  return result;
}

// A name given as a value works on a copy of its own; a variable beside it
// still receives its default.
ByteSet ConvertCharset(const ByteSet& data, GbkText& fromCharset, const GbkText& toCharset,
                       std::optional<std::int32_t> skipBytes) {
  GbkText to = toCharset;
  return ConvertCharset(data, fromCharset, to, skipBytes);
}

ByteSet ConvertCharset(const ByteSet& data, const GbkText& fromCharset, GbkText& toCharset,
                       std::optional<std::int32_t> skipBytes) {
  GbkText from = fromCharset;
  return ConvertCharset(data, from, toCharset, skipBytes);
}

ByteSet ConvertCharset(const ByteSet& data, const GbkText& fromCharset, const GbkText& toCharset,
                       std::optional<std::int32_t> skipBytes) {
  GbkText from = fromCharset;
  GbkText to = toCharset;
  return ConvertCharset(data, from, to, skipBytes);
}

ByteSet ConvertCharset(const ByteSet& data) {
  GbkText from;
  GbkText to;
  return ConvertCharset(data, from, to);
}

ByteSet ConvertCharset(const ByteSet& data, GbkText& fromCharset) {
  GbkText to;
  return ConvertCharset(data, fromCharset, to);
}

// The steps run in this order whatever fails on the way: a failed call leaves
// the empty value of its kind and the next one goes on with it.
ByteSet ConvertCharsetWithStream(const ByteSet& data, const GbkText& fromCharset, const GbkText& toCharset,
                                 std::optional<std::int32_t> skipBytes) {
  ComObject stream;
  Variant input;
  CreateComObject(stream, kAdodbStreamProgId);
  SetComProperty(stream, "Type", kByteMode);
  CallComMethod(stream, "Open");
  AssignVariant(input, data);
  CallComMethod(stream, "Write", {input});
  SetComProperty(stream, "Position", 0);
  SetComProperty(stream, "Type", kTextMode);
  SetComProperty(stream, "Charset", fromCharset);
  const GbkText text = CallComTextMethod(stream, "ReadText");
  CallComMethod(stream, "Close");
  CallComMethod(stream, "Open");
  SetComProperty(stream, "Charset", toCharset);
  CallComMethod(stream, "WriteText", {text});
  SetComProperty(stream, "Position", 0);
  SetComProperty(stream, "Type", kByteMode);
  if (skipBytes) SetComProperty(stream, "Position", *skipBytes);
  Variant readBack = CallComVariantMethod(stream, "Read");
  ByteSet result = VariantToBytes(std::move(readBack));  // taken over, not copied: it is cleared next
  ClearVariant(readBack);
  ClearComObject(stream);  // released open: its contents go with it
  ClearVariant(input);
  return result;
}

}  // namespace quorvane
