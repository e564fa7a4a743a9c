// Splits a fuzzer's bytes into the arguments of one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorvane::fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  // One byte, 0 when nothing is left.
  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }

  // A small signed number, -8..247, so positions around a text's ends are common.
  int SmallInt() { return static_cast<int>(Byte()) - 8; }

  // The bytes up to the next 0xFF separator (or the end).
  std::string Piece() {
    const std::size_t cut = rest_.find('\xFF');
    std::string piece(rest_.substr(0, cut));
    rest_.remove_prefix(cut == std::string_view::npos ? rest_.size() : cut + 1);
    return piece;
  }

  std::string Rest() {
    std::string all(rest_);
    rest_ = {};
    return all;
  }

 private:
  std::string_view rest_;
};

// A value as a failed check prints it: a text of printable ASCII as it
// stands, any other as hexadecimal bytes.
inline std::string Shown(const std::string& text) {
  bool plain = true;
  for (const char c : text) plain = plain && c >= 0x20 && c < 0x7F && c != '"';
  if (plain) return "\"" + text + "\"";
  std::string out = "hex \"";
  char hex[4];
  for (const char c : text) {
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
    out += hex;
  }
  if (out.back() == ' ') out.pop_back();
  return out + "\"";
}
inline std::string Shown(int value) { return std::to_string(value); }

}  // namespace quorvane::fuzz

#define FUZZ_CHECK(cond)                                                             \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      __builtin_trap();                                                              \
    }                                                                                \
  } while (0)

// FUZZ_CHECK(actual == expected), printing both values when they differ.
#define FUZZ_CHECK_EQ(actual, expected)                                                                          \
  do {                                                                                                           \
    const auto& fuzzActual = (actual);                                                                           \
    const auto& fuzzExpected = (expected);                                                                       \
    if (!(fuzzActual == fuzzExpected)) {                                                                         \
      std::fprintf(stderr, "check failed: %s == %s (%s:%d)\n  got      %s\n  expected %s\n", #actual, #expected, \
                   __FILE__, __LINE__, ::quorvane::fuzz::Shown(fuzzActual).c_str(),                              \
                   ::quorvane::fuzz::Shown(fuzzExpected).c_str());                                               \
      __builtin_trap();                                                                                          \
    }                                                                                                            \
  } while (0)
