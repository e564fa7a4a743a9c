// A thousand clicks in a row against the sample service: every one shows a
// poem, nothing leaks (LeakSanitizer in the sanitizer build), no automation
// object outlives its click, and memory stays flat: the peak RSS of clicks
// 101 to 1000 stays within a few MiB of the RSS after click 100.
#include <QTest>

#include "click/click_window.h"
#include "offscreen_notices.h"
#include "platform/automation/automation.h"

namespace quorvane {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

class ClickSoakTest : public QObject {
  Q_OBJECT

 private:
  test::ClickWindow window_;

 private slots:
  void initTestCase() { test::QuietOffscreenNotices(); }
  void init() { QVERIFY(window_.Open()); }
  void cleanup() { window_.Close(); }

  void aThousandClicksLeaveMemoryFlat() {
    sample::SamplePoemService service(nullptr);
    QVERIFY(service.Bind("127.0.0.1", 0) > 0);
    QVERIFY(service.Start());
    test::ClickWindow::UseService(service.Port());
    const std::size_t objects = LiveComObjectCount();

    long rssAt100 = 0;
    for (int click = 1; click <= 1000; ++click) {
      const QString shown = window_.Generate(u"王"_qs);
      // The name, then a poem headed by it: the first line starts with 王.
      if (!shown.startsWith(u"\n\n         王\n\n     王"_qs) || shown.size() < 60) {
        QFAIL(qPrintable(u"click "_qs + QString::number(click) + u": "_qs + shown));
      }
      QCOMPARE(LiveComObjectCount(), objects);
      if (click == 100) {
        rssAt100 = test::StatusKiB("VmRSS");
        QVERIFY(test::ResetPeakRss());
      }
    }
    const long peak = test::StatusKiB("VmHWM");
    QCOMPARE(service.Requests().size(), 1000u);
    qInfo("RSS after click 100: %ld KiB; peak over clicks 101-1000: %ld KiB (%+ld KiB)", rssAt100, peak,
          peak - rssAt100);
    // Generous: a leak of 8 KiB a click would pass it.
    if (!kAddressSanitizer) QVERIFY2(peak - rssAt100 < 8 * 1024, qPrintable(QString::number(peak - rssAt100)));
  }
};

}  // namespace quorvane

QTEST_MAIN(quorvane::ClickSoakTest)
#include "click_soak_test.moc"
