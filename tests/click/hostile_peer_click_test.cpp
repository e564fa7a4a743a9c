// The whole click against peers that misbehave: pages with bytes that are not
// UTF-8 (lone surrogates, overlong forms, stray continuation bytes), drips,
// endless replies, redirect loops and redirects off the web, replies that are
// not HTTP, resets in the middle of the page. Each click ends, within the
// client's bounds (shortened here), with the documented output: malformed
// UTF-8 becomes U+FFFD, then "?", and goes with the ASCII, so the poem's
// characters close up; a reply cut short shows what arrived; anything without
// both markers shows the name over four empty lines. No message box is shown.
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <functional>
#include <string>

#include "click/click_window.h"
#include "loopback.h"
#include "offscreen_notices.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using test::kNoPoem;
using test::kPoem;
using test::RawServer;

// The poem's page with `bad` put after every second character of the poem.
std::string PageWithBytesBetween(const std::string& bad) {
  std::string content;
  const QString all = kPoem.join(QString());
  for (int i = 0; i < all.size(); ++i) {
    content += QString(all.at(i)).toStdString();
    if (i % 7 == 6) content += i == all.size() - 1 ? "." : ",<br>";
    if (i % 2 == 1) content += bad;
  }
  return test::PoemPageUtf8(content);
}

// How a peer answers one connection.
using Serve = std::function<void(RawServer& self, int connection, const std::string& request)>;

Serve Answer(const std::string& reply) {
  return [reply](RawServer&, int connection, const std::string&) { RawServer::Send(connection, reply); };
}

// The reply a byte at a time, `gap` apart.
Serve Drip(const std::string& reply, std::chrono::milliseconds gap) {
  return [reply, gap](RawServer& self, int connection, const std::string&) {
    for (const char c : reply) {
      if (!RawServer::Send(connection, std::string(1, c))) return;
      self.Pause(gap);
    }
  };
}

// `head`, then `filler` again and again until the client goes.
Serve Endless(const std::string& head, const std::string& filler) {
  return [head, filler](RawServer&, int connection, const std::string&) {
    if (!RawServer::Send(connection, head)) return;
    for (int i = 0; i < 100'000 && RawServer::Send(connection, filler); ++i) {
    }
  };
}

// `before`, then a reset (RST) once the client has had time to read it.
Serve ResetAfter(const std::string& before) {
  return [before](RawServer& self, int connection, const std::string&) {
    RawServer::Send(connection, before);
    self.Pause(200ms);
    const linger abort{1, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  };
}

Serve RedirectTo(const std::string& location) {
  return Answer("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
}

struct Peer {
  Serve serve;
  HttpLimits limits;
  QStringList lines;  // the poem lines the output box shows
  int withinMs = 0;   // the click's time bound
  int atLeastMs = 0;  // and how long it must have taken
};

}  // namespace
}  // namespace quorvane

Q_DECLARE_METATYPE(quorvane::Peer)

namespace quorvane {

class HostilePeerClickTest : public QObject {
  Q_OBJECT

 private:
  test::ClickWindow window_;
  std::string filePage_;  // a file holding a poem page, for redirects to file://

  QString GenerateAgainst(const Peer& peer, std::chrono::milliseconds* elapsed = nullptr) {
    RawServer server(peer.serve);
    test::ClickWindow::UseService(server.Port());
    SetHttpLimitsForTesting(peer.limits);
    QElapsedTimer timer;
    timer.start();
    const QString shown = window_.Generate(u"王"_qs);
    if (elapsed) *elapsed = std::chrono::milliseconds(timer.elapsed());
    return shown;
  }

 private slots:
  void initTestCase() {
    test::QuietOffscreenNotices();
    char path[] = "/tmp/quorvane-poem-page-XXXXXX";
    const int fd = ::mkstemp(path);
    QVERIFY(fd >= 0);
    const std::string page = test::PoemPageUtf8(test::PoemContentUtf8(kPoem));
    QCOMPARE(::write(fd, page.data(), page.size()), static_cast<ssize_t>(page.size()));
    ::close(fd);
    filePage_ = path;
  }
  void cleanupTestCase() { std::remove(filePage_.c_str()); }
  void init() { QVERIFY(window_.Open()); }
  void cleanup() { window_.Close(); }

  // Bytes that are not UTF-8 each become U+FFFD on the way in, "?" in GBK,
  // and go with the ASCII: the poem's characters close up around them.
  void malformedUtf8GoesWithTheAscii_data() {
    QTest::addColumn<std::string>("page");
    QTest::addColumn<QStringList>("lines");
    const std::string good = test::PoemPageUtf8(test::PoemContentUtf8(kPoem));
    QTest::newRow("stray bytes FF, FE, C1") << PageWithBytesBetween("\xFF\xFE\xC1") << kPoem;
    QTest::newRow("a lone continuation byte") << PageWithBytesBetween("\x80") << kPoem;
    QTest::newRow("a sequence cut short") << PageWithBytesBetween("\xE7\x8E") << kPoem;
    QTest::newRow("overlong slash C0 AF") << PageWithBytesBetween("\xC0\xAF") << kPoem;
    // Read as a zero, C0 80 would end the text ahead of the end marker.
    QTest::newRow("overlong zero C0 80 ends nothing") << PageWithBytesBetween("\xC0\x80") << kPoem;
    QTest::newRow("lone high surrogate ED A0 80") << PageWithBytesBetween("\xED\xA0\x80") << kPoem;
    QTest::newRow("lone low surrogate ED B0 80") << PageWithBytesBetween("\xED\xB0\x80") << kPoem;
    QTest::newRow("a surrogate pair as two sequences (CESU-8)")
        << PageWithBytesBetween("\xED\xA0\xBD\xED\xB8\x80") << kPoem;
    QTest::newRow("beyond U+10FFFF") << PageWithBytesBetween("\xF4\x90\x80\x80") << kPoem;
    QTest::newRow("five- and six-byte forms")
        << PageWithBytesBetween("\xF8\x88\x80\x80\x80\xFC\x84\x80\x80\x80\x80") << kPoem;
    QTest::newRow("a character beyond the BMP that GBK lacks") << PageWithBytesBetween("\xF0\x9F\x98\x80") << kPoem;
    QTest::newRow("a byte-order mark ahead of the page") << "\xEF\xBB\xBF" + good << kPoem;
    std::string brokenMarker = good;
    brokenMarker.insert(brokenMarker.find("content"), "\xED\xA0\x80");
    QTest::newRow("a lone surrogate inside the start marker") << brokenMarker << kNoPoem;
    std::string noise;
    for (int i = 0; i < 20'000; ++i) noise += "\xED\xA0\x80\xFF\xC0\x80";
    QTest::newRow("a page of nothing but malformed bytes") << noise << kNoPoem;
  }
  void malformedUtf8GoesWithTheAscii() {
    QFETCH(std::string, page);
    QFETCH(QStringList, lines);
    QCOMPARE(GenerateAgainst({Answer(test::HttpReply("200 OK", page)), {}, {}, 0}), test::Layout(u"王"_qs, lines));
    QVERIFY(window_.boxes.empty());
  }

  void peersThatMisbehave_data() {
    QTest::addColumn<Peer>("peer");
    const std::string page = test::PoemPageUtf8(test::PoemContentUtf8(kPoem));
    const std::string reply = test::HttpReply("200 OK", page);
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    const std::size_t endMarker = reply.find(" <input type=\"hidden\" name=\"title\"");
    const HttpLimits quick{.connect = 5s, .stall = 300ms, .total = 1500ms};
    HttpLimits capped = quick;
    capped.maxBodyBytes = 1 << 20;
    const HttpLimits slow{.connect = 5s, .stall = 300ms, .total = 3s};

    // Each byte well inside the stall bound: the reply, dripped over more
    // than the stall bound, arrives whole before the total bound.
    QTest::newRow("a drip that ends in time") << Peer{Drip(reply, 1ms), slow, kPoem, 3000 + 1000, 400};
    QTest::newRow("a drip the total bound cuts") << Peer{Drip(reply, 20ms), slow, kNoPoem, 3000 + 1000, 2900};
    QTest::newRow("the page, then bytes without end")
        << Peer{Endless(head + page, std::string(4096, 'x')), capped, kPoem, 1500 + 1000};
    QTest::newRow("bytes without end, then never the page")
        << Peer{Endless(head, std::string(4096, 'x')), capped, kNoPoem, 1500 + 1000};
    QTest::newRow("Chinese without end inside the content")
        << Peer{Endless(head + page.substr(0, page.find("value=\"") + 7), (kPoem.join(QString())).toStdString()),
                capped, kNoPoem, 1500 + 3000};
    QTest::newRow("a redirect to itself") << Peer{RedirectTo("/"), quick, kNoPoem, 1500};
    QTest::newRow("a redirect to a file with a poem page")
        << Peer{RedirectTo("file://" + filePage_), quick, kNoPoem, 1500};
    QTest::newRow("a poem page without a status line") << Peer{Answer(page), quick, kNoPoem, 1500};
    QTest::newRow("another protocol's greeting") << Peer{Answer("SSH-2.0-OpenSSH_9.2\r\n"), quick, kNoPoem, 1500};
    QTest::newRow("a reset after the end marker")
        << Peer{ResetAfter(reply.substr(0, endMarker + 40)), quick, kPoem, 1500};
    QTest::newRow("a reset before the end marker")
        << Peer{ResetAfter(reply.substr(0, endMarker)), quick, kNoPoem, 1500};
  }
  void peersThatMisbehave() {
    QFETCH(Peer, peer);
    std::chrono::milliseconds elapsed{};
    QCOMPARE(GenerateAgainst(peer, &elapsed), test::Layout(u"王"_qs, peer.lines));
    QVERIFY2(elapsed.count() < peer.withinMs && elapsed.count() >= peer.atLeastMs,
             qPrintable(QString::number(elapsed.count()) + u" ms"_qs));
    QVERIFY(window_.boxes.empty());
  }
};

}  // namespace quorvane

QTEST_MAIN(quorvane::HostilePeerClickTest)
#include "hostile_peer_click_test.moc"
