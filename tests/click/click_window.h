// The main window loaded offscreen for click tests: the name box, the button
// and the output box, a message-box hook that answers OK and records, and the
// output layout the handler writes.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

#include "platform/forms/form_host.h"
#include "platform/net/http_client.h"
#include "platform/net/random.h"
#include "poem_window/main_window.h"
#include "sample_poem_service/poem_service.h"

namespace quorvane::test {

// The output box as the handler lays it out, with LF line breaks as the box
// shows them.
inline QString Layout(const QString& heading, const QStringList& lines) {
  const QString gap = QStringLiteral("\n\n     ");
  return QStringLiteral("\n\n         ") + heading + gap + lines.value(0) + u'，' + gap + lines.value(1) + u'，' + gap +
         lines.value(2) + u'，' + gap + lines.value(3) + u'。';
}

inline const QStringList kNoPoem = {"", "", "", ""};

// A poem of four seven-character lines, and the service's page for it: the
// lines joined by ASCII as the service joins them.
inline const QStringList kPoem = {u"春风得意马蹄疾"_qs, u"一日看尽长安花"_qs, u"白日依山尽黄河"_qs,
                                  u"入海流欲穷千里"_qs};
inline std::string PoemContentUtf8(const QStringList& lines) {
  return (lines.join(QStringLiteral(",<br>")) + u'.').toStdString();
}
inline std::string PoemPageUtf8(const std::string& content) { return sample::PoemPage(content, "t"); }

inline std::string HttpReply(const std::string& status, const std::string& body) {
  return "HTTP/1.0 " + status +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

// One field of /proc/self/status ("VmRSS", "VmHWM") in KiB; -1 when missing.
inline long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Starts a new peak: VmHWM falls back to the present RSS.
inline bool ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// The window of a fresh start (pick sequence from its beginning, the client's
// default bounds); Open() in a test's init(), Close() in its cleanup().
class ClickWindow {
 public:
  bool Open() {
    SetRandomStateForTesting(1);
    SetHttpLimitsForTesting(HttpLimits{});
    boxes.clear();
    SetMessageBoxHook([this](const MessageBoxCall& call) {
      boxes.push_back({call.text, call.title, call.style});
      return IDOK;
    });
    InstallProgramImage(PoemProgramImage());
    HostService(HostServiceCode::InitializeHost);
    LoadStartWindow(kMainWindowId);
    name = qobject_cast<QLineEdit*>(FindUnit(kMainWindowId, kNameBoxId));
    output = qobject_cast<QPlainTextEdit*>(FindUnit(kMainWindowId, kOutputBoxId));
    button = FindUnit(kMainWindowId, kGenerateButtonId);
    return FindLoadedWindow(kMainWindowId) && name && output && button;
  }

  void Close() {
    ReleaseHost();
    SetMessageBoxHook({});
    SetHttpLimitsForTesting(HttpLimits{});
    qunsetenv("QUORVANE_POEM_SERVICE");
  }

  static void UseService(int port) {
    qputenv("QUORVANE_POEM_SERVICE", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
  }

  // Types `text` into the emptied name box, key by key as an input method
  // hands characters over, and clicks the button; the output box's text.
  QString Generate(const QString& text) {
    name->clear();
    name->setFocus();
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::mouseClick(button, Qt::LeftButton);
    return output->toPlainText();
  }

  QLineEdit* name = nullptr;
  QPlainTextEdit* output = nullptr;
  QWidget* button = nullptr;
  struct Box {
    GbkText text, title;
    int style = 0;
  };
  std::vector<Box> boxes;  // the message boxes shown
};

}  // namespace quorvane::test
