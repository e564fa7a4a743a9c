// The generate click end to end: the real window (offscreen), the real
// handler and HTTP client, and a real peer on loopback — the sample poem
// service, or a hand-written server where a reply must be odd or broken.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <string>

#include "click/click_window.h"
#include "loopback.h"
#include "offscreen_notices.h"
#include "platform/forms/qt_text.h"

namespace quorvane {
namespace {

using test::HttpReply;
using test::kNoPoem;
using test::kPoem;
using test::Layout;

// The service's page with `content` as the poem.
std::string Page(const QString& content) { return test::PoemPageUtf8(content.toStdString()); }
QString PoemContent(const QStringList& lines) { return QString::fromStdString(test::PoemContentUtf8(lines)); }

// The mywords value of a request line, percent-decoded, as UTF-16.
QString MyWords(const std::string& requestLine) {
  const std::size_t from = requestLine.find("mywords=");
  const std::size_t to = requestLine.find('&', from);
  if (from == std::string::npos || to == std::string::npos) return {};
  const std::string value = requestLine.substr(from + 8, to - from - 8);
  return QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(value)));
}

}  // namespace

class GenerateClickTest : public QObject {
  Q_OBJECT

 private:
  test::ClickWindow window_;
  QPlainTextEdit* output_ = nullptr;

  static void UseService(int port) { test::ClickWindow::UseService(port); }
  QString Generate(const QString& name) { return window_.Generate(name); }

  // Serves `reply` (raw bytes, status line included) to every request and
  // clicks with the name 王.
  QString GenerateAgainst(const std::string& reply) {
    test::RawServer server(
        [reply](test::RawServer&, int connection, const std::string&) { test::RawServer::Send(connection, reply); });
    UseService(server.Port());
    return Generate(u"王"_qs);
  }

 private slots:
  void initTestCase() { test::QuietOffscreenNotices(); }

  void init() {
    QVERIFY(window_.Open());
    output_ = window_.output;
  }

  void cleanup() { window_.Close(); }

  // The first click after a start with the name 王 asks for 王喜, as HTTP/1.0
  // with the client's user agent, and shows the sample service's poem.
  void firstClickShowsTheSampleServicesPoem() {
    sample::SamplePoemService service(nullptr);
    QVERIFY(service.Bind("127.0.0.1", 0) > 0);
    QVERIFY(service.Start());
    UseService(service.Port());

    const QString shown = Generate(u"王"_qs);

    const auto requests = service.Requests();
    QCOMPARE(requests.size(), 1u);
    QCOMPARE(requests[0].requestLine, std::string("GET /?mywords=%E7%8E%8B%E5%96%9C&type=7 HTTP/1.0"));
    QCOMPARE(requests[0].userAgent, std::string("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"));

    // What the service sent, cut by hand: the content value, less its ASCII.
    const std::string page = sample::AnswerPoemQuery("\xE7\x8E\x8B\xE5\x96\x9C", "7").body;
    const std::string start = "name=\"content\" value=\"";
    const std::size_t from = page.find(start) + start.size();
    QString poem = QString::fromUtf8(page.substr(from, page.find(" <input", from) - from));
    poem.remove(QRegularExpression(QStringLiteral("[\\x20-\\x7f]")));
    QCOMPARE(poem.size(), 28);
    QVERIFY(poem.startsWith(u'王'));
    QCOMPARE(poem.at(7), u'喜');
    QCOMPARE(shown, Layout(u"王"_qs, {poem.mid(0, 7), poem.mid(7, 7), poem.mid(14, 7), poem.mid(21, 7)}));

    // On the program's side the box holds CR LF line breaks, in GBK.
    QCOMPARE(
        ReadControlProperty(kMainWindowId, kOutputBoxId, kPropertyText),
        QStringToGbk(LfToCrLf(Layout(u"王"_qs, {poem.mid(0, 7), poem.mid(7, 7), poem.mid(14, 7), poem.mid(21, 7)}))));
  }

  // An empty name shows the box and nothing else: no request, no draw, the
  // output box as it was.
  void emptyNameShowsTheBoxOnly() {
    sample::SamplePoemService service(nullptr);
    QVERIFY(service.Bind("127.0.0.1", 0) > 0);
    QVERIFY(service.Start());
    UseService(service.Port());
    output_->setPlainText(QStringLiteral("earlier poem"));

    QCOMPARE(Generate(QString()), QStringLiteral("earlier poem"));
    QCOMPARE(window_.boxes.size(), 1u);
    QCOMPARE(GbkToQString(window_.boxes[0].text), u"您好，您没有输入名字"_qs);
    QCOMPARE(GbkToQString(window_.boxes[0].title), u"Quorvane温馨提示："_qs);
    QCOMPARE(window_.boxes[0].style, 0);
    QVERIFY(service.Requests().empty());
    QCOMPARE(RandomStateForTesting(), 1u);

    // The next click with a name draws the pick this one would have drawn.
    Generate(u"李"_qs);
    QCOMPARE(service.Requests().size(), 1u);
    QCOMPARE(MyWords(service.Requests()[0].requestLine), u"李喜"_qs);
  }

  // Eight clicks in a row append 喜 印 印 祥 禄 福 福 高; the heading shows the
  // name alone.
  void picksFollowTheUnseededGenerator() {
    sample::SamplePoemService service(nullptr);
    QVERIFY(service.Bind("127.0.0.1", 0) > 0);
    QVERIFY(service.Start());
    UseService(service.Port());
    const QString picks = u"喜印印祥禄福福高"_qs;
    for (int i = 0; i < picks.size(); ++i) {
      const QString shown = Generate(u"张"_qs);
      QVERIFY(shown.startsWith(u"\n\n         张\n\n     张"_qs));
      QCOMPARE(MyWords(service.Requests().at(static_cast<std::size_t>(i)).requestLine), u"张"_qs + picks.at(i));
    }
  }

  // The name goes into the query as UTF-8, safe ASCII as it is and every other
  // byte percent-encoded (blanks too); the heading shows it exactly as typed.
  void nameIsEncodedForTheQueryAndShownAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("query");
    QTest::newRow("blanks") << u"  "_qs << u"/?mywords=%20%20%E5%96%9C&type=7"_qs;
    QTest::newRow("safe ASCII and the rest")
        << u"a-b.C_9~/+&"_qs << u"/?mywords=a-b.C%5F9%7E%2F%2B%26%E5%96%9C&type=7"_qs;
    QTest::newRow("Chinese and ASCII") << u"王 Li"_qs << u"/?mywords=%E7%8E%8B%20Li%E5%96%9C&type=7"_qs;
  }
  void nameIsEncodedForTheQueryAndShownAsTyped() {
    QFETCH(QString, name);
    QFETCH(QString, query);
    sample::SamplePoemService service(nullptr);
    QVERIFY(service.Bind("127.0.0.1", 0) > 0);
    QVERIFY(service.Start());
    UseService(service.Port());
    const QString shown = Generate(name);
    QCOMPARE(QString::fromStdString(service.Requests().at(0).requestLine), u"GET "_qs + query + u" HTTP/1.0"_qs);
    QVERIFY(shown.startsWith(u"\n\n         "_qs + name + u"\n\n     "_qs));
  }

  // Replies that are not a poem page leave four empty lines under the name;
  // nothing is reported.
  void repliesWithoutAPoemGiveEmptyLines_data() {
    QTest::addColumn<std::string>("reply");
    const std::string page = Page(PoemContent(kPoem));
    QTest::newRow("page without the start marker")
        << HttpReply("200 OK", "<html>" + PoemContent(kPoem).toStdString() + " <input type=\"hidden\" name=\"title\"");
    QTest::newRow("page without the end marker")
        << HttpReply("200 OK", page.substr(0, page.find(" <input type=\"hidden\" name=\"title\"")));
    QTest::newRow("error status without a page") << HttpReply("500 Internal Server Error", "<h1>oops</h1>");
    QTest::newRow("markers in other case") << HttpReply("200 OK", QString::fromStdString(page).toUpper().toStdString());
    QTest::newRow("NUL ahead of the markers") << HttpReply("200 OK", std::string("<p>\0</p>", 8) + page);
    QTest::newRow("cut short before the end marker")
        << ("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + page.substr(0, page.size() - 30));
    QTest::newRow("not HTTP at all") << std::string("hello\r\n");
    QTest::newRow("headers only") << std::string("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n");
  }
  void repliesWithoutAPoemGiveEmptyLines() {
    QFETCH(std::string, reply);
    QCOMPARE(GenerateAgainst(reply), Layout(u"王"_qs, kNoPoem));
    QVERIFY(window_.boxes.empty());
  }

  void noServiceGivesEmptyLines() {
    UseService(test::UnusedPort());
    QCOMPARE(Generate(u"王"_qs), Layout(u"王"_qs, kNoPoem));
    QVERIFY(window_.boxes.empty());
  }

  // Whatever the status, a body with the poem shows it; so does a reply cut
  // short after the end marker, and one reached through a redirect.
  void poemPagesShowTheirPoem_data() {
    QTest::addColumn<std::string>("reply");
    const std::string page = Page(PoemContent(kPoem));
    QTest::newRow("200") << HttpReply("200 OK", page);
    QTest::newRow("error status with a poem page") << HttpReply("404 Not Found", page);
    QTest::newRow("cut short after the end marker") << ("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + page);
    QTest::newRow("no Content-Length, ended by close") << ("HTTP/1.0 200 OK\r\n\r\n" + page);
    QTest::newRow("declared as another charset")
        << ("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=gbk\r\n\r\n" + page);
  }
  void poemPagesShowTheirPoem() {
    QFETCH(std::string, reply);
    QCOMPARE(GenerateAgainst(reply), Layout(u"王"_qs, kPoem));
  }

  void redirectIsFollowed() {
    const std::string page = Page(PoemContent(kPoem));
    test::RawServer target([page](test::RawServer&, int connection, const std::string&) {
      test::RawServer::Send(connection, HttpReply("200 OK", page));
    });
    const std::string location = target.Url("/poem");
    QCOMPARE(GenerateAgainst("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"),
             Layout(u"王"_qs, kPoem));
    QCOMPARE(target.Connections(), 1);
  }

  // The cuts count GBK bytes: 14 per line from bytes 1, 15, 29 and 43.
  void poemLinesAreCutByBytes_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("lines");
    const QString all = kPoem.join(QString());
    QTest::newRow("42 bytes: line 4 empty")
        << all.left(21) << QStringList{all.mid(0, 7), all.mid(7, 7), all.mid(14, 7), ""};
    QTest::newRow("30 bytes: line 3 of one character")
        << all.left(15) << QStringList{all.mid(0, 7), all.mid(7, 7), all.mid(14, 1), ""};
    QTest::newRow("over 56 bytes: the rest is not shown") << all + u"多余的字"_qs << kPoem;
    // A character GBK lacks becomes "?" and goes with the ASCII; the rest
    // moves up.
    QTest::newRow("a character GBK lacks") << all.left(3) + u"가"_qs + all.mid(3) << kPoem;
    // Given names often hold characters GBK has beyond GB2312 (喆 玥 堃 镕):
    // each is two bytes like any other.
    QTest::newRow("a character beyond GB2312")
        << all.left(3) + u"喆"_qs + all.mid(4)
        << QStringList{all.left(3) + u"喆"_qs + all.mid(4, 3), all.mid(7, 7), all.mid(14, 7), all.mid(21, 7)};
    QTest::newRow("full-width punctuation stays")
        << u"春风得意马蹄，"_qs + all.mid(7)
        << QStringList{u"春风得意马蹄，"_qs, all.mid(7, 7), all.mid(14, 7), all.mid(21, 7)};
  }
  void poemLinesAreCutByBytes() {
    QFETCH(QString, content);
    QFETCH(QStringList, lines);
    QCOMPARE(GenerateAgainst(HttpReply("200 OK", Page(content))), Layout(u"王"_qs, lines));
  }

  // A control character stays in the poem and takes one byte: the lines
  // behind it start one byte later and may split a character, exactly as the
  // byte cuts fall.
  void controlCharacterShiftsTheCuts() {
    const QString all = kPoem.join(QString());
    const QString content = all.left(4) + u'\t' + all.mid(4);
    const QString shown = GenerateAgainst(HttpReply("200 OK", Page(content)));

    const GbkText poem = QStringToGbk(content);  // the tab is one byte
    GbkText expected = "\r\n\r\n         " + QStringToGbk(u"王"_qs);
    const GbkText comma = QStringToGbk(u"，\r\n\r\n     "_qs);
    expected += "\r\n\r\n     " + poem.substr(0, 14) + comma + poem.substr(14, 14) + comma + poem.substr(28, 14) +
                comma + poem.substr(42, 14) + QStringToGbk(u"。"_qs);
    QCOMPARE(shown, CrLfToLf(GbkToQString(expected)));
    QVERIFY(shown.contains(u"\t"_qs));
  }

  // A peer that never answers cannot freeze the window for good: the client's
  // bounds end the click (shortened here) with empty lines.
  void silentPeerEndsWithinTheClientsBounds() {
    HttpLimits limits;
    limits.stall = std::chrono::milliseconds(300);
    limits.total = std::chrono::milliseconds(2000);
    SetHttpLimitsForTesting(limits);
    test::RawServer server([](test::RawServer& self, int connection, const std::string&) {
      self.WaitForPeerToClose(connection, std::chrono::seconds(30));
    });
    UseService(server.Port());
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Generate(u"王"_qs), Layout(u"王"_qs, kNoPoem));
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
  }
};

}  // namespace quorvane

QTEST_MAIN(quorvane::GenerateClickTest)
#include "generate_click_test.moc"
