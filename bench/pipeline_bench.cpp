// The click's local text pipeline against the same work done directly on ICU.
//
// Pipeline: what the generate click does with the service's reply, through
// the program's own layers: ConvertCharset from "utf-8" to "gbk" (an
// Adodb.Stream driven by member calls by name), BytesToText, TextBetween with
// the handler's markers, RemovePrintableAscii (a VBScript.RegExp driven the
// same way, one member call per match) and the four 14-byte cuts.
//
// Baseline: the same work on ICU with nothing in between: ucnv_convertEx from
// UTF-8 to GBK, the two markers found with a plain search, the piece between
// them turned into UTF-16 for uregex, every match of [^\x20-\x7f] appended to
// one string, that string turned back into GBK, and the cuts.
//
// Pages: generated, deterministic, in UTF-8 as the service sends them: a short
// HTML head, the hidden content input whose value makes up nearly all of the
// page (common Chinese characters and full-width punctuation with HTML tags,
// ASCII words, digits and line breaks between them), then the title input
// and the end of the page. So the end marker stands near the end, and both
// the search for it and the per-character work run over the whole page.
//
// After the runs the binary prints one line per ratio, each from medians of
// the same run (repetitions interleaved at random):
//   RATIO <name> <value> (target <= <limit>)
// Options of Google Benchmark may be given; --benchmark_filter that leaves
// out a benchmark a ratio needs leaves that ratio out.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/uregex.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text_primitives.h"
#include "text_utils/charset.h"
#include "text_utils/printable_ascii.h"
#include "text_utils/text_between.h"

namespace {

using quorvane::ByteSet;
using quorvane::GbkText;

constexpr std::int64_t kSmall = 16 << 10;
constexpr std::int64_t kMedium = 1 << 20;
constexpr std::int64_t kLarge = 16 << 20;

// The handler's markers, in GBK, "#引号" standing for a double quote.
const GbkText kStartMarker =
    "<input type=#\xD2\xFD\xBA\xC5hidden#\xD2\xFD\xBA\xC5 name=#\xD2\xFD\xBA\xC5"
    "content#\xD2\xFD\xBA\xC5 value=#\xD2\xFD\xBA\xC5";
const GbkText kEndMarker =
    " <input type=#\xD2\xFD\xBA\xC5hidden#\xD2\xFD\xBA\xC5 name=#\xD2\xFD\xBA\xC5title#\xD2\xFD\xBA\xC5";
// The same markers as they stand on the page.
constexpr std::string_view kPageStart = R"(<input type="hidden" name="content" value=")";
constexpr std::string_view kPageEnd = R"( <input type="hidden" name="title")";

// --- The pages ---------------------------------------------------------------------

// A small fixed generator, so every run sees the same pages.
class Draws {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint64_t state_ = 0x5EED;
};

// GBK bytes of the generated content: runs of the 3,755 characters of GB 2312's
// first level (rows B0 to D7, the common characters) ending in full-width
// punctuation, with HTML tags, ASCII words, digits, blanks and line breaks
// between them. About four fifths of the UTF-8 bytes are Chinese.
void AppendContent(GbkText& out, Draws& draws) {
  static const char* const kPunctuation[] = {"\xA3\xAC", "\xA1\xA3", "\xA1\xA2", "\xA3\xA1",
                                             "\xA3\xBF", "\xA1\xB0", "\xA1\xB1", "\xA3\xBA"};
  static const char* const kAscii[] = {"<br>\n", "<p>",   "</p>\n", "<a href=/poem/", "</a> ", " ",
                                       "\r\n",   "poem ", "2024 ",  "qi yan jue ju ", "<b>",   "</b>",
                                       "&nbsp;", "\t"};
  const std::uint32_t run = 2 + draws.Below(18);
  for (std::uint32_t k = 0; k < run; ++k) {
    const auto row = static_cast<char>(0xB0 + draws.Below(0xD8 - 0xB0));
    const std::uint32_t cells = row == '\xD7' ? 0xFA - 0xA1 : 0xFF - 0xA1;  // D7FA..D7FE are empty
    out += row;
    out += static_cast<char>(0xA1 + draws.Below(cells));
  }
  out += kPunctuation[draws.Below(std::size(kPunctuation))];
  out += kAscii[draws.Below(std::size(kAscii))];
  if (draws.Below(2) == 0) out += std::to_string(draws.Below(100000));
}

GbkText GbkToUtf8Bytes(const GbkText& gbk) {
  UErrorCode err = U_ZERO_ERROR;
  std::string out(gbk.size() * 2 + 16, '\0');
  const int32_t n = ucnv_convert("UTF-8", "windows-936", out.data(), static_cast<int32_t>(out.size()), gbk.data(),
                                 static_cast<int32_t>(gbk.size()), &err);
  if (U_FAILURE(err)) std::abort();
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// A service page of about `bytes` bytes of UTF-8.
ByteSet MakePage(std::int64_t bytes) {
  const std::string head =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>\xE8\x97\x8F\xE5\xA4\xB4\xE8\xAF\x97</title>"
      "</head>\n<body>\n<form action=\"/\" method=\"get\">\n" +
      std::string(kPageStart);
  const std::string tail = std::string(kPageEnd) + " value=\"\xE7\x8E\x8B\xE5\x96\x9C\">\n</form>\n</body></html>\n";
  Draws draws;
  std::string page = head;
  GbkText chunk;
  while (page.size() + tail.size() < static_cast<std::size_t>(bytes)) {
    chunk.clear();
    for (int k = 0; k < 64; ++k) AppendContent(chunk, draws);
    page += GbkToUtf8Bytes(chunk);
  }
  page += tail;
  return ByteSet(page.begin(), page.end());
}

const ByteSet& Page(std::int64_t bytes) {
  static std::map<std::int64_t, ByteSet> pages;
  auto it = pages.find(bytes);
  if (it == pages.end()) it = pages.emplace(bytes, MakePage(bytes)).first;
  return it->second;
}

// --- The two ways ------------------------------------------------------------------

struct Lines {
  std::array<GbkText, 4> line;
  std::size_t kept = 0;  // bytes of the poem text, which the cuts read from
  bool operator==(const Lines&) const = default;
};

Lines Cut(std::string_view poem) {
  Lines lines;
  lines.line = {quorvane::TextLeft(poem, 14), quorvane::TextMiddle(poem, 15, 14), quorvane::TextMiddle(poem, 29, 14),
                quorvane::TextMiddle(poem, 43, 14)};
  lines.kept = poem.size();
  return lines;
}

// Steps 8 to 11 of the click, as the handler makes them.
Lines Pipeline(const ByteSet& body) {
  GbkText fromCharset = "utf-8";
  GbkText toCharset = "gbk";
  const GbkText page = quorvane::BytesToText(quorvane::ConvertCharset(body, fromCharset, toCharset));
  const GbkText between = quorvane::TextBetween(page, kStartMarker, kEndMarker);
  const GbkText poem = quorvane::RemovePrintableAscii(between);
  return Cut(poem);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
struct RegexCloser {
  void operator()(URegularExpression* r) const { uregex_close(r); }
};

// What the baseline keeps from one run to the next, as any direct user of ICU
// would: two converters and the compiled pattern.
struct Icu {
  std::unique_ptr<UConverter, ConverterCloser> utf8;
  std::unique_ptr<UConverter, ConverterCloser> gbk;
  std::unique_ptr<URegularExpression, RegexCloser> regex;

  Icu() {
    UErrorCode err = U_ZERO_ERROR;
    utf8.reset(ucnv_open("UTF-8", &err));
    gbk.reset(ucnv_open("windows-936", &err));
    static const UChar kPattern[] = u"[^\\x20-\\x7f]";
    regex.reset(uregex_open(kPattern, -1, 0, nullptr, &err));
    if (U_FAILURE(err)) std::abort();
  }
};

Lines Baseline(Icu& icu, const ByteSet& body) {
  UErrorCode err = U_ZERO_ERROR;
  // UTF-8 to GBK: never more bytes than the UTF-8 has.
  std::string page(body.size() + 1, '\0');
  char* target = page.data();
  const char* source = reinterpret_cast<const char*>(body.data());
  UChar pivot[1024];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  ucnv_convertEx(icu.gbk.get(), icu.utf8.get(), &target, page.data() + page.size(), &source, source + body.size(),
                 pivot, &pivotSource, &pivotTarget, pivot + std::size(pivot), true, true, &err);
  page.resize(static_cast<std::size_t>(target - page.data()));
  page.resize(std::min(page.size(), page.find('\0')));

  const std::size_t start = page.find(kPageStart);
  if (start == std::string::npos) return Cut({});
  const std::size_t from = start + kPageStart.size();
  const std::size_t end = page.find(kPageEnd, from);
  if (end == std::string::npos) return Cut({});
  const std::string_view piece = std::string_view(page).substr(from, end - from);

  // The piece in UTF-16 (never more units than bytes), and every match.
  std::u16string units(piece.size() + 1, u'\0');
  const int32_t n =
      ucnv_toUChars(icu.gbk.get(), reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                    piece.data(), static_cast<int32_t>(piece.size()), &err);
  units.resize(static_cast<std::size_t>(n));
  std::u16string kept;
  kept.reserve(units.size());  // as much as can be kept: no moves while it grows
  uregex_setText(icu.regex.get(), reinterpret_cast<const UChar*>(units.data()), n, &err);
  while (uregex_findNext(icu.regex.get(), &err)) {
    const int32_t s = uregex_start(icu.regex.get(), 0, &err);
    const int32_t e = uregex_end(icu.regex.get(), 0, &err);
    kept.append(units, static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
  }
  std::string poem(kept.size() * 2 + 1, '\0');
  const int32_t m =
      ucnv_fromUChars(icu.gbk.get(), poem.data(), static_cast<int32_t>(poem.size()),
                      reinterpret_cast<const UChar*>(kept.data()), static_cast<int32_t>(kept.size()), &err);
  if (U_FAILURE(err)) std::abort();
  poem.resize(static_cast<std::size_t>(m));
  return Cut(poem);
}

// Both ways must give the same lines from the same page, or the comparison
// means nothing.
void CheckSameWork(std::int64_t bytes) {
  static std::map<std::int64_t, bool> checked;
  if (checked[bytes]) return;
  checked[bytes] = true;
  Icu icu;
  const Lines a = Pipeline(Page(bytes));
  const Lines b = Baseline(icu, Page(bytes));
  if (!(a == b) || a.kept < static_cast<std::size_t>(bytes) / 3) {
    std::fprintf(stderr, "pipeline and baseline disagree on the page of %lld bytes (%zu and %zu bytes kept)\n",
                 static_cast<long long>(bytes), a.kept, b.kept);
    std::exit(1);
  }
}

void BM_Pipeline(benchmark::State& state) {
  const ByteSet& page = Page(state.range(0));
  CheckSameWork(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Pipeline(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Baseline(benchmark::State& state) {
  const ByteSet& page = Page(state.range(0));
  CheckSameWork(state.range(0));
  Icu icu;
  for (auto _ : state) benchmark::DoNotOptimize(Baseline(icu, page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Nine repetitions of each, the medians compared: the machines this runs on
// are shared, and a repetition now and then lands on a busy moment. The
// small pages repeat within a repetition for a fifth of a second; a run of
// the large one is long enough by itself.
void SmallerPages(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2)->Arg(kSmall)->Arg(kMedium);
}
void LargePage(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.05)->Arg(kLarge);
}
BENCHMARK(BM_Pipeline)->Apply(SmallerPages);
BENCHMARK(BM_Baseline)->Apply(SmallerPages);
BENCHMARK(BM_Pipeline)->Apply(LargePage);
BENCHMARK(BM_Baseline)->Apply(LargePage);

// --- Ratios ------------------------------------------------------------------------

// Passes every report on to the console and keeps the CPU time of each
// repetition by benchmark name.
class Collector : public benchmark::ConsoleReporter {
 public:
  Collector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name + "/" + run.run_name.args].push_back(run.GetAdjustedCPUTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median CPU time of a benchmark's repetitions, or 0 when it did not run.
  double Median(const std::string& name) const {
    const auto it = times_.find(name);
    if (it == times_.end() || it->second.empty()) return 0;
    std::vector<double> t = it->second;
    std::sort(t.begin(), t.end());
    const std::size_t k = t.size() / 2;
    return t.size() % 2 ? t[k] : (t[k - 1] + t[k]) / 2;
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

std::string Name(const char* function, std::int64_t bytes) {
  return std::string(function) + "/" + std::to_string(bytes);
}

void PrintRatio(const char* name, double numerator, double denominator, double limit) {
  if (numerator <= 0 || denominator <= 0) return;
  std::printf("RATIO %s %.2f (target <= %g)\n", name, numerator / denominator, limit);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the two ways take turns, so that the machine's changing
  // load falls on both alike; a flag given on the command line wins.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  const double pipelineMedium = collector.Median(Name("BM_Pipeline", kMedium));
  const double pipelineLarge = collector.Median(Name("BM_Pipeline", kLarge));
  PrintRatio("pipeline/baseline@1MiB", pipelineMedium, collector.Median(Name("BM_Baseline", kMedium)), 2.0);
  PrintRatio("pipeline/baseline@16MiB", pipelineLarge, collector.Median(Name("BM_Baseline", kLarge)), 2.0);
  PrintRatio("pipeline@16MiB/pipeline@1MiB", pipelineLarge, pipelineMedium, 20);
  return 0;
}
