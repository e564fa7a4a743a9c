// PercentEncode with arbitrary texts and options: only bytes below 0x80 come
// out, between n and 3n of them, and without conversion the encoding decodes
// back to the input.
#include <cstring>

#include "fuzz_input.h"
#include "text_utils/percent_encoding.h"

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t options = in.Byte();
  const bool keepSafe = options & 1;
  const bool toUtf8 = options & 2;
  const std::string raw = in.Rest();
  const std::string text = raw.substr(0, std::strlen(raw.c_str()));

  const GbkText encoded = PercentEncode(raw, keepSafe, toUtf8);
  for (const char c : encoded) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
  if (toUtf8) return 0;

  FUZZ_CHECK(encoded.size() >= text.size() && encoded.size() <= 3 * text.size());
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      decoded += encoded[i];
      continue;
    }
    FUZZ_CHECK(i + 2 < encoded.size());
    decoded += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  FUZZ_CHECK(decoded == text);
  return 0;
}
