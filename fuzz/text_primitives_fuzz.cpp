// FindText, ReplaceSubtext and TextMiddle with arbitrary texts and positions.
#include <cstring>

#include "fuzz_input.h"
#include "platform/text/text_primitives.h"

using namespace quorvane;

namespace {

unsigned char Fold(unsigned char c) { return (c >= 0x41 && c <= 0x5A) ? c + 0x20 : c; }

bool SameAt(const std::string& text, std::size_t at, const std::string& needle, bool ignoreCase) {
  for (std::size_t k = 0; k < needle.size(); ++k) {
    unsigned char a = text[at + k], b = needle[k];
    if (ignoreCase ? Fold(a) != Fold(b) : a != b) return false;
  }
  return true;
}

std::string UpToZero(const std::string& s) { return s.substr(0, std::strlen(s.c_str())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const int start = in.SmallInt();
  const int count = in.SmallInt();
  const bool flag = in.Byte() & 1;
  const std::string text = in.Piece();
  const std::string needle = in.Piece();
  const std::string replacement = in.Rest();
  const std::string t = UpToZero(text);
  const std::string n = UpToZero(needle);

  const int found = FindText(text, needle, start, flag);
  FUZZ_CHECK(found == -1 || (found >= 1 && static_cast<std::size_t>(found) <= t.size()));
  if (found > 0 && !n.empty()) {
    FUZZ_CHECK(found >= start);
    FUZZ_CHECK(static_cast<std::size_t>(found) - 1 + n.size() <= t.size());
    FUZZ_CHECK(SameAt(t, static_cast<std::size_t>(found) - 1, n, flag));
  }
  if (n.empty()) FUZZ_CHECK(found == ((std::max(start, 1) <= static_cast<int>(t.size())) ? 1 : -1));

  const GbkText replaced = ReplaceSubtext(text, needle, replacement, start, count, flag);
  FUZZ_CHECK(replaced.find('\0') == std::string::npos);
  if (n.empty() || count == 0) FUZZ_CHECK(replaced == t);

  const GbkText middle = TextMiddle(text, start, count);
  FUZZ_CHECK(middle.size() <= static_cast<std::size_t>(std::max(count, 0)));
  if (!middle.empty()) FUZZ_CHECK(t.compare(static_cast<std::size_t>(start) - 1, middle.size(), middle) == 0);
  return 0;
}
