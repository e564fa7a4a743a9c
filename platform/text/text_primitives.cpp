#include "platform/text/text_primitives.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

namespace quorvane {
namespace {

// A text ends at its first zero byte.
std::string_view AsText(std::string_view text) {
  const void* zero = std::memchr(text.data(), 0, text.size());
  return zero ? text.substr(0, static_cast<const char*>(zero) - text.data()) : text;
}

int ClampToInt(std::size_t n) {
  return n > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                       : static_cast<int>(n);
}

unsigned char Fold(unsigned char c) { return (c >= 0x41 && c <= 0x5A) ? static_cast<unsigned char>(c + 0x20) : c; }

bool EqualAt(std::string_view text, std::size_t at, std::string_view needle, bool ignoreCase) {
  if (!ignoreCase) return std::memcmp(text.data() + at, needle.data(), needle.size()) == 0;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    if (Fold(static_cast<unsigned char>(text[at + k])) != Fold(static_cast<unsigned char>(needle[k]))) return false;
  }
  return true;
}

// StepSearch trying every candidate in turn: the rule itself.
std::size_t StepByStep(std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase) {
  const std::size_t n = text.size();
  const std::size_t m = needle.size();
  std::size_t i = from;
  while (i < n) {
    if (n - i < m) return std::string_view::npos;
    if (EqualAt(text, i, needle, ignoreCase)) return i;
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      if (i + 1 >= n) return std::string_view::npos;  // a lead byte before the terminator
      i += 2;
    } else {
      i += 1;
    }
  }
  return std::string_view::npos;
}

// 0-based offset of the first match reached from the 0-based `from`, or npos.
// `needle` is not empty and `from` < text.size().
//
// With exact comparison, a fast search finds the next place where the needle
// stands, and only whether the stepping reaches that place decides whether a
// match begins there. Every candidate before it is no match and lies at least
// a needle's length before the end, so the stepping rule's early ends cannot
// come first. Whether the stepping reaches a place is read off the bytes just
// before it: after a byte below 0x80 (a character of its own, or the second
// byte of one) a character always begins, and from there every byte of 0x80
// or more begins a character of two; so the place is reached when the run of
// such bytes right before it, back to the last byte below 0x80 or to the
// start, is even. A place not reached is the second byte of a character, and
// the search goes on after it.
std::size_t StepSearch(std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase) {
  if (ignoreCase) return StepByStep(text, needle, from, ignoreCase);
  const std::boyer_moore_horspool_searcher search(needle.begin(), needle.end());
  std::size_t i = from;  // a place the stepping reaches
  for (;;) {
    const auto found = search(text.begin() + static_cast<std::ptrdiff_t>(i), text.end()).first;
    if (found == text.end()) return std::string_view::npos;
    const auto at = static_cast<std::size_t>(found - text.begin());
    std::size_t run = at;
    while (run > i && static_cast<unsigned char>(text[run - 1]) >= 0x80) --run;
    if ((at - run) % 2 == 0) return at;
    i = at + 1;
  }
}

}  // namespace

int TextLength(std::string_view text) { return ClampToInt(AsText(text).size()); }

GbkText TextLeft(std::string_view text, int count) {
  text = AsText(text);
  if (count <= 0) return {};
  return GbkText(text.substr(0, static_cast<std::size_t>(count)));
}

GbkText TextMiddle(std::string_view text, int start, int count) {
  text = AsText(text);
  if (count <= 0 || start < 1 || static_cast<std::size_t>(start) > text.size()) return {};
  return GbkText(text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count)));
}

namespace {

// The argument rules both searches share; `search` finds the needle from a
// 0-based offset inside the text.
template <class Search>
int FindWith(Search search, std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  text = AsText(text);
  needle = AsText(needle);
  if (start < 1) start = 1;
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return -1;
  if (needle.empty()) return 1;
  const std::size_t at = search(text, needle, from, ignoreCase);
  return at == std::string_view::npos ? -1 : ClampToInt(at + 1);
}

}  // namespace

int FindText(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  return FindWith(StepSearch, text, needle, start, ignoreCase);
}

int FindTextByStepping(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  return FindWith(StepByStep, text, needle, start, ignoreCase);
}

GbkText ReplaceSubtext(std::string_view text, std::string_view find, std::string_view replacement, int start, int count,
                       bool caseSensitive) {
  text = AsText(text);
  find = AsText(find);
  replacement = AsText(replacement);
  if (start < 1) start = 1;
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  if (find.empty() || from >= text.size() || count == 0) return GbkText(text);

  GbkText out;
  out.reserve(text.size());
  out.append(text.substr(0, from));
  std::size_t copied = from;
  std::size_t i = from;
  int done = 0;
  while (count < 0 || done < count) {
    const std::size_t at = StepSearch(text, find, i, !caseSensitive);
    if (at == std::string_view::npos) break;
    out.append(text.substr(copied, at - copied));
    out.append(replacement);
    copied = i = at + find.size();
    ++done;
    if (i >= text.size()) break;
  }
  out.append(text.substr(copied));
  return out;
}

ByteSet TextToBytes(std::string_view text) {
  text = AsText(text);
  return ByteSet(text.begin(), text.end());
}

GbkText BytesToText(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const void* zero = std::memchr(data, 0, size);
  const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : size;
  return GbkText(reinterpret_cast<const char*>(data), n);
}

GbkText BytesToText(const ByteSet& bytes) { return BytesToText(bytes.data(), bytes.size()); }

GbkText ToHexText(std::int64_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  return buf;
}

GbkText CharFromCode(int code) {
  const char c = static_cast<char>(code & 0xFF);
  return c == 0 ? GbkText() : GbkText(1, c);
}

int BytesLength(const ByteSet& bytes) { return ClampToInt(bytes.size()); }

ByteSet BytesLeft(const ByteSet& bytes, int count) {
  if (count <= 0) return {};
  const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(count));
  return ByteSet(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

ByteSet ZeroBytes(int count) { return count <= 0 ? ByteSet() : ByteSet(static_cast<std::size_t>(count), 0); }

GbkText SpaceText(int count) { return count <= 0 ? GbkText() : GbkText(static_cast<std::size_t>(count), ' '); }

int CompareText(std::string_view a, std::string_view b, bool caseSensitive) {
  a = AsText(a);
  b = AsText(b);
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    unsigned char x = static_cast<unsigned char>(a[k]);
    unsigned char y = static_cast<unsigned char>(b[k]);
    if (!caseSensitive) {
      x = Fold(x);
      y = Fold(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

GbkText ConcatTexts(std::initializer_list<std::string_view> pieces) {
  std::size_t total = 0;
  for (std::string_view p : pieces) total += AsText(p).size();
  GbkText out;
  out.reserve(total);
  for (std::string_view p : pieces) out.append(AsText(p));
  return out;
}

}  // namespace quorvane
