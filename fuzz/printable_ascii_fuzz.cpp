// RemovePrintableAscii with arbitrary bytes, against an oracle that does the
// same without regular expressions: the text (up to its first zero byte)
// decoded from GBK, every unit outside U+0020..U+007F kept (and with
// stripWhiteSpace, tab, LF, VT, FF and CR dropped), encoded in GBK again.
// Bytes that are not GBK decode to U+FFFD and come back as "?" either way.
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "platform/automation/automation.h"
#include "platform/text/code_pages.h"
#include "text_utils/printable_ascii.h"

using namespace quorvane;

namespace {

GbkText Oracle(const GbkText& input, bool stripWhiteSpace) {
  const int length = static_cast<int>(std::strlen(input.c_str()));
  if (length == 0) return {};
  const int units = MultiByteToWideChar(CP_GBK, 0, input.c_str(), length, nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  MultiByteToWideChar(CP_GBK, 0, input.c_str(), length, wide.data(), units);

  std::u16string kept;
  for (const char16_t c : wide) {
    if (c >= 0x20 && c <= 0x7F) continue;
    if (stripWhiteSpace && (c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r')) continue;
    kept += c;
  }
  // One unit at a time, as each match is read on its own.
  GbkText out;
  for (const char16_t c : kept) {
    char bytes[8];
    const int n = WideCharToMultiByte(CP_GBK, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
    out.append(bytes, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool stripWhiteSpace = in.Byte() & 1;
  const GbkText input = in.Rest();
  const GbkText copy = input;

  const int initialised = ComInitializationCount();
  const std::size_t alive = LiveComObjectCount();
  const GbkText result = RemovePrintableAscii(input, stripWhiteSpace);
  FUZZ_CHECK(ComInitializationCount() == initialised);
  FUZZ_CHECK(LiveComObjectCount() == alive);
  FUZZ_CHECK(input == copy);

  const GbkText expected = Oracle(input, stripWhiteSpace);
  if (result != expected) {
    std::fprintf(stderr, "got %zu bytes, the oracle %zu\n", result.size(), expected.size());
    FUZZ_CHECK(result == expected);
  }
  return 0;
}
