// Click to output: the generate click against the sample poem service on
// loopback, serving pages padded to 10 KiB, against a bare libcurl GET of the
// same kind of page with a fresh handle.
//
// What a click spans here: from QAbstractButton::click() on the button 按钮EX1,
// which raises its event 0 exactly as a press and release over it does, to
// the return of that call, by which time the handler has read the name, drawn
// the pick, fetched the page, converted, cut and laid out the poem and written
// it into the output box 编辑框2 (the handler runs to its end inside the
// event; the box's repaint comes later, in the message loop, and is not
// counted). The real window runs offscreen in this process; the service runs
// on a thread of its own, as does the bare GET's peer (the same service).
//
// The bare GET: curl_easy_init, the URL, a callback appending the body to a
// string, curl_easy_perform, curl_easy_cleanup; libcurl's global set-up is
// done once before timing, as the program has done it by its second click.
// The first click (which loads libcurl and the output box's glyphs) is timed
// on its own and reported, not counted. Clicks and GETs alternate, and the
// ratio is the median over pairs of click / GET.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "platform/forms/form_host.h"
#include "platform/forms/form_runtime.h"
#include "platform/forms/qt_text.h"
#include "platform/net/http_client.h"
#include "platform/text/text_primitives.h"
#include "poem_window/main_window.h"
#include "text_utils/charset.h"
#include "text_utils/printable_ascii.h"
#include "text_utils/text_between.h"
#include "tools/sample_poem_service/poem_service.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPageBytes = 10 * 1024;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// One bare GET with a fresh handle; the body's length, 0 on failure.
std::size_t BareGet(const std::string& url) {
  std::string body;
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return 0;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(handle);
  curl_easy_cleanup(handle);
  return result == CURLE_OK ? body.size() : 0;
}

struct Window {
  QAbstractButton* button = nullptr;
  QPlainTextEdit* output = nullptr;
};

// The program's window, loaded as the program loads it, with `name` typed in.
Window LoadWindow(const QString& name) {
  using namespace quorvane;
  InstallProgramImage(PoemProgramImage());
  HostService(HostServiceCode::InitializeHost);
  LoadStartWindow(kMainWindowId);
  Window window;
  window.button = qobject_cast<QAbstractButton*>(FindUnit(kMainWindowId, kGenerateButtonId));
  window.output = qobject_cast<QPlainTextEdit*>(FindUnit(kMainWindowId, kOutputBoxId));
  if (auto* nameBox = FindUnit(kMainWindowId, kNameBoxId)) nameBox->setProperty("text", name);
  return window;
}

// A click; the time it took, or a negative number when the box was not
// written or holds no poem (the layout with the name, four lines of seven
// characters, and "。" at the end).
double Click(const Window& window) {
  int writes = 0;
  const QMetaObject::Connection counting =
      QObject::connect(window.output, &QPlainTextEdit::textChanged, [&writes] { ++writes; });
  const Clock::time_point start = Clock::now();
  window.button->click();
  const double elapsed = MillisecondsSince(start);
  QObject::disconnect(counting);
  const QString shown = window.output->toPlainText();
  const bool poem = writes > 0 && shown.contains(u'王') && shown.endsWith(u'。') && shown.size() > 50;
  return poem ? elapsed : -1;
}

std::vector<double> g_clicks;
std::vector<double> g_gets;
std::vector<double> g_ratios;
double g_firstClick = 0;

void BM_ClickToOutput(benchmark::State& state) {
  quorvane::sample::SamplePoemService service(nullptr);
  service.SetPagePadding(kPageBytes);
  if (service.Bind("127.0.0.1", 0) <= 0 || !service.Start()) {
    state.SkipWithError("the sample service did not start");
    return;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(service.Port());
  qputenv("QUORVANE_POEM_SERVICE", QByteArray::fromStdString(base));
  const std::string sameKindOfPage = base + "/?mywords=%E7%8E%8B%E5%96%9C&type=7";

  const Window window = LoadWindow(QStringLiteral("王"));
  if (!window.button || !window.output) {
    state.SkipWithError("the window has no button or output box");
    return;
  }
  QApplication::processEvents();
  g_firstClick = Click(window);
  const std::size_t pageBytes = BareGet(sameKindOfPage);
  if (g_firstClick < 0 || pageBytes < kPageBytes) {
    state.SkipWithError("no poem in the output box, or no page for the bare GET");
    return;
  }

  bool clickFirst = true;
  for (auto _ : state) {
    double click = 0;
    double get = 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == clickFirst) {
        click = Click(window);
      } else {
        const Clock::time_point start = Clock::now();
        const std::size_t got = BareGet(sameKindOfPage);
        get = got == pageBytes ? MillisecondsSince(start) : -1;
      }
    }
    clickFirst = !clickFirst;
    if (click < 0 || get < 0) {
      state.SkipWithError("a click gave no poem, or a GET no page");
      break;
    }
    state.SetIterationTime(click / 1e3);
    g_clicks.push_back(click);
    g_gets.push_back(get);
    g_ratios.push_back(click / get);
    // The box repaints between clicks, as it would for a person.
    QApplication::processEvents();
  }
  state.counters["page_bytes"] = static_cast<double>(pageBytes);
  state.counters["click_ms"] = quorvane::bench::Median(g_clicks);
  state.counters["get_ms"] = quorvane::bench::Median(g_gets);
  quorvane::ReleaseHost();
  service.Stop();
}
BENCHMARK(BM_ClickToOutput)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Where a click's time goes, each part on its own over the same page: the
// program's HTTP client, the bare GET, the page to the poem text (re-encoding,
// cutting, stripping) and the output box taking the laid-out text.
enum Part { kClientGet, kBareGet, kPageToPoem, kWriteOutput };

void BM_ClickPart(benchmark::State& state, Part part) {
  quorvane::sample::SamplePoemService service(nullptr);
  service.SetPagePadding(kPageBytes);
  if (service.Bind("127.0.0.1", 0) <= 0 || !service.Start()) {
    state.SkipWithError("the sample service did not start");
    return;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(service.Port()) + "/?mywords=%E7%8E%8B%E5%96%9C&type=7";
  const quorvane::ByteSet body = quorvane::HttpGetBytes(url);
  if (!LoadWindow(QStringLiteral("王")).output) {
    state.SkipWithError("the window has no output box");
    return;
  }
  const quorvane::GbkText output = quorvane::QStringToGbk(
      QStringLiteral("\r\n\r\n         王\r\n\r\n     春风拂柳绿千家，\r\n\r\n     明月照松映清泉，\r\n\r\n"
                     "     青山不老水长流，\r\n\r\n     云开日出满庭芳。"));
  const quorvane::GbkText start =
      quorvane::Utf16ToGbk(u"<input type=#引号hidden#引号 name=#引号content#引号 value=#引号");
  const quorvane::GbkText end = quorvane::Utf16ToGbk(u" <input type=#引号hidden#引号 name=#引号title#引号");
  for (auto _ : state) {
    switch (part) {
      case kClientGet:
        benchmark::DoNotOptimize(quorvane::HttpGetBytes(url));
        break;
      case kBareGet:
        benchmark::DoNotOptimize(BareGet(url));
        break;
      case kPageToPoem: {
        quorvane::GbkText from = "utf-8";
        quorvane::GbkText to = "gbk";
        const quorvane::GbkText page = quorvane::BytesToText(quorvane::ConvertCharset(body, from, to));
        benchmark::DoNotOptimize(quorvane::RemovePrintableAscii(quorvane::TextBetween(page, start, end)));
        break;
      }
      case kWriteOutput:
        quorvane::WriteControlProperty(quorvane::kMainWindowId, quorvane::kOutputBoxId, quorvane::kPropertyText, -1,
                                       output);
        break;
    }
  }
  quorvane::ReleaseHost();
}
BENCHMARK_CAPTURE(BM_ClickPart, client_get, kClientGet)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClickPart, bare_get, kBareGet)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClickPart, page_to_poem, kPageToPoem)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClickPart, write_output, kWriteOutput)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The offscreen platform has neither window shapes nor stacking, and says so.
  static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.startsWith(u"This plugin does not support")) previous(type, context, message);
  });
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  if (g_ratios.empty()) return 1;
  using quorvane::bench::Median;
  using quorvane::bench::Quantile;
  std::printf("click to output over %zu pairs: click %.3f ms, bare GET %.3f ms (medians); first click %.3f ms\n",
              g_ratios.size(), Median(g_clicks), Median(g_gets), g_firstClick);
  std::printf("click ratio pair by pair: quartiles %.2f %.2f %.2f\n", Quantile(g_ratios, 0.25), Median(g_ratios),
              Quantile(g_ratios, 0.75));
  quorvane::bench::PrintRatio("click_to_output", Median(g_ratios), 2.0);
  return 0;
}
