// Saves a PNG of the main window as the run time draws it, built from the
// embedded layout exactly as the program builds it. Needs no display:
//
//   QT_QPA_PLATFORM=offscreen quorvane-window-snapshot window.png
//   QT_QPA_PLATFORM=offscreen quorvane-window-snapshot window.png --name 王 --output "第一行\n第二行"
//
// --name and --output put a text (UTF-8; "\n" written as backslash-n breaks
// the line) into the name box and the output box first. The corners outside
// the window's rounded outline are left transparent.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "platform/form_host.h"
#include "platform/qt_text.h"
#include "poem_window/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2 || args.size() % 2 != 0) {
    std::fprintf(stderr, "usage: quorvane-window-snapshot <file.png> [--name TEXT] [--output TEXT]\n");
    return 2;
  }

  using namespace quorvane;
  InstallProgramImage(PoemProgramImage());
  HostService(HostServiceCode::InitializeHost);
  LoadStartWindow(kMainWindowId);
  for (int i = 2; i + 1 < args.size(); i += 2) {
    const QString text = QString(args[i + 1]).replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    std::uint32_t unit = 0;
    if (args[i] == u"--name") {
      unit = kNameBoxId;
    } else if (args[i] == u"--output") {
      unit = kOutputBoxId;
    } else {
      std::fprintf(stderr, "quorvane-window-snapshot: unknown option %s\n", qPrintable(args[i]));
      ReleaseHost();
      return 2;
    }
    WriteControlProperty(kMainWindowId, unit, kPropertyText, -1, QStringToGbk(text));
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
