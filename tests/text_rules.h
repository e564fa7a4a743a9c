// The rules of the text primitives (platform/text/text_primitives.h), written
// out plainly from their header for the tests and fuzz targets to hold the
// code to: every candidate position is tried in turn, and nothing here calls
// the code under test.
//
// The rules: a text ends at its first zero byte; positions and lengths count
// bytes, from 1. A search steps character by character from its start
// position: a byte of 0x80 or more begins a character of two bytes (its
// second byte may be anything, ASCII too), any other byte a character of its
// own, and only the first byte of a character is a candidate. The
// case-insensitive comparison folds only 0x41..0x5A to 0x61..0x7A.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::test {

inline constexpr std::size_t kNowhere = std::string::npos;

// The text up to its first zero byte.
inline std::string UpToZero(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

inline bool SameByte(unsigned char a, unsigned char b, bool ignoreCase) {
  if (ignoreCase) {
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
  }
  return a == b;
}

inline bool StandsAt(const std::string& text, std::size_t at, const std::string& needle, bool ignoreCase) {
  if (text.size() - at < needle.size()) return false;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    if (!SameByte(static_cast<unsigned char>(text[at + k]), static_cast<unsigned char>(needle[k]), ignoreCase)) {
      return false;
    }
  }
  return true;
}

// 0-based offset of the first character start, counted from the 0-based
// `from`, where the needle (not empty) stands; kNowhere when there is none.
// `text` and `needle` hold no zero byte.
inline std::size_t FirstAtCharacterStart(const std::string& text, const std::string& needle, std::size_t from,
                                         bool ignoreCase) {
  std::size_t at = from;
  while (at < text.size()) {
    if (StandsAt(text, at, needle, ignoreCase)) return at;
    at += static_cast<unsigned char>(text[at]) >= 0x80 ? 2 : 1;
  }
  return kNowhere;
}

// FindText: 1-based position or -1. A start below 1 counts as 1; a start past
// the last byte finds nothing; an empty needle gives 1 when a byte lies at or
// after the start.
inline int FindTextRule(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  const std::string t = UpToZero(text);
  const std::string n = UpToZero(needle);
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= t.size()) return -1;
  if (n.empty()) return 1;
  const std::size_t at = FirstAtCharacterStart(t, n, from, ignoreCase);
  return at == kNowhere ? -1 : static_cast<int>(at) + 1;
}

// ReplaceSubtext: from `start` (below 1 counts as 1) left to right, each
// search going on right after the last replacement, at most `count`
// replacements (negative: all); the bytes before `start` are kept; an empty
// `find`, a start past the end or a count of 0 changes nothing.
inline std::string ReplaceSubtextRule(std::string_view text, std::string_view find, std::string_view replacement,
                                      int start, int count, bool caseSensitive) {
  const std::string t = UpToZero(text);
  const std::string f = UpToZero(find);
  const std::string r = UpToZero(replacement);
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (f.empty() || from >= t.size() || count == 0) return t;
  std::string out = t.substr(0, from);
  std::size_t rest = from;  // the first byte not yet copied, where the next search starts
  for (int made = 0; count < 0 || made < count; ++made) {
    const std::size_t at = FirstAtCharacterStart(t, f, rest, !caseSensitive);
    if (at == kNowhere) break;
    out += t.substr(rest, at - rest);
    out += r;
    rest = at + f.size();
  }
  return out + t.substr(rest);
}

// TextMiddle: `count` bytes from `start`, cut at the end; "" when count <= 0 or
// the start lies outside the text.
inline std::string TextMiddleRule(std::string_view text, int start, int count) {
  const std::string t = UpToZero(text);
  if (count <= 0 || start < 1 || static_cast<std::size_t>(start) > t.size()) return {};
  return t.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count));
}

}  // namespace quorvane::test
