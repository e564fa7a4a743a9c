// Saves a PNG of the main window as the run time draws it, built from the
// embedded layout exactly as the program builds it. Needs no display:
//
//   QT_QPA_PLATFORM=offscreen quorvane-window-snapshot window.png
//   QT_QPA_PLATFORM=offscreen quorvane-window-snapshot window.png --name 王 --output "第一行\n第二行"
//   QT_QPA_PLATFORM=offscreen QUORVANE_POEM_SERVICE=http://127.0.0.1:8765
//       quorvane-window-snapshot window.png --name 王 --click   (one line)
//
// --name and --output put a text (UTF-8; "\n" written as backslash-n breaks
// the line) into the name box and the output box first. --click then clicks
// the generate button, so that the program's own handler asks the poem
// service (QUORVANE_POEM_SERVICE, as for the program) and fills the output
// box. The corners outside the window's rounded outline are left transparent.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "platform/forms/form_host.h"
#include "platform/forms/qt_text.h"
#include "poem_window/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2 || args[1].startsWith(u"--")) {
    std::fprintf(stderr, "usage: quorvane-window-snapshot <file.png> [--name TEXT] [--output TEXT] [--click]\n");
    return 2;
  }

  using namespace quorvane;
  InstallProgramImage(PoemProgramImage());
  HostService(HostServiceCode::InitializeHost);
  LoadStartWindow(kMainWindowId);
  bool click = false;
  for (int i = 2; i < args.size(); ++i) {
    std::uint32_t unit = 0;
    if (args[i] == u"--click") {
      click = true;
      continue;
    }
    if (args[i] == u"--name") {
      unit = kNameBoxId;
    } else if (args[i] == u"--output") {
      unit = kOutputBoxId;
    }
    if (unit == 0 || i + 1 == args.size()) {
      std::fprintf(stderr, "quorvane-window-snapshot: %s %s\n", unit == 0 ? "unknown option" : "no text after",
                   qPrintable(args[i]));
      ReleaseHost();
      return 2;
    }
    const QString text = QString(args[++i]).replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    WriteControlProperty(kMainWindowId, unit, kPropertyText, -1, QStringToGbk(text));
  }
  if (click) {
    if (auto* button = qobject_cast<QAbstractButton*>(FindUnit(kMainWindowId, kGenerateButtonId))) button->click();
  }
  QApplication::processEvents();

  QWidget* window = FindLoadedWindow(kMainWindowId);
  QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  if (!window->mask().isEmpty()) {
    QImage cut(drawn.size(), QImage::Format_ARGB32);
    cut.fill(Qt::transparent);
    QPainter painter(&cut);
    painter.setClipRegion(window->mask());
    painter.drawImage(0, 0, drawn);
    painter.end();
    drawn = cut;
  }
  const bool saved = drawn.save(args[1], "PNG");
  ReleaseHost();
  if (!saved) {
    std::fprintf(stderr, "quorvane-window-snapshot: could not write %s\n", qPrintable(args[1]));
    return 1;
  }
  return 0;
}
