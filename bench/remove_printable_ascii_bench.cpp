// RemovePrintableAscii on texts of Chinese characters, 1 MiB and 2 MiB: the
// time should double, not quadruple.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "text_utils/printable_ascii.h"

namespace {

// `bytes` (even) bytes of GBK text: the eleven auspicious characters over and
// over, every one of which the function keeps.
quorvane::GbkText ChineseText(std::size_t bytes) {
  static const char* const kPieces[] = {"\xBC\xAA", "\xCF\xE9", "\xC8\xF0", "\xBA\xC3", "\xC3\xC0", "\xB8\xA3",
                                        "\xCA\xD9", "\xC2\xBB", "\xCF\xB2", "\xD3\xA1", "\xB8\xDF"};
  quorvane::GbkText text;
  text.reserve(bytes + 16);
  std::size_t k = 0;
  while (text.size() < bytes) {
    text += kPieces[k++ % 11];
  }
  return text;
}

void BM_RemovePrintableAscii(benchmark::State& state) {
  const quorvane::GbkText text = ChineseText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvane::RemovePrintableAscii(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RemovePrintableAscii)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
