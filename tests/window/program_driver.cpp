// A child process for the start-up and exit tests: runs the program, or a
// part of its start-up sequence, on the real run time and reports on standard
// output what a test cannot see from outside:
//   box title=<hex> style=<n> icon=<n> buttons=<n> modal=<n> owner=<0|1> text=<hex>
//       for every message box (answered OK through the run time's hook);
//   exit-routine window-alive=<0|1>   when the exit routine runs;
//   loop-returned                     when RunMessageLoop came back;
//   window x=<n> y=<n> w=<n> h=<n>    the start window's place.
// Texts are GBK bytes in hex. The exit status is the process's own.
//
//   window_program_driver close <esc|button|command>
//   window_program_driver first-paint <value of QUORVANE_EXIT_AFTER_FIRST_PAINT>
//       prints "painted" at the window's first paint and, if the window is
//       still open 300 ms later, "still-open" before closing it itself
//   window_program_driver fatal-init <layout>     (exit routine registered first)
//   window_program_driver fatal-load <layout> <window id>
//   window_program_driver destroy-before-loop
//   window_program_driver placement
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <string>

#include "hex.h"
#include "platform/forms/form_host.h"
#include "platform/forms/window_ex.h"
#include "poem_window/main_window.h"
#include "poem_window/program_entry.h"

namespace {

using namespace quorvane;

QStringList g_args;

void Print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void ReportExitRoutine() {
  Print(std::string("exit-routine window-alive=") + (FindLoadedWindow(kMainWindowId) ? "1" : "0"));
}

int ReportBox(const MessageBoxCall& call) {
  Print("box title=" + test::Hex(call.title) + " style=" + std::to_string(call.style) + " icon=" +
        std::to_string(int(call.box.icon())) + " buttons=" + std::to_string(int(call.box.standardButtons())) +
        " modal=" + std::to_string(int(call.box.windowModality())) + " owner=" + (call.box.parentWidget() ? "1" : "0") +
        " text=" + test::Hex(call.text));
  return IDOK;
}

// The user closes the window once the loop runs; the exit routine that the
// program registered is swapped for one that reports.
int CloseEntry() {
  QTimer::singleShot(0, [] {
    HostService(HostServiceCode::RegisterExitRoutine, ReportExitRoutine);
    QWidget* window = FindLoadedWindow(kMainWindowId);
    const QString how = g_args.value(2);
    if (how == u"esc") {
      QTest::keyClick(FindUnit(kMainWindowId, kNameBoxId), Qt::Key_Escape);
    } else if (how == u"button") {
      const auto* frame = window->findChild<WindowEx*>();
      QTest::mouseClick(window, Qt::LeftButton, {}, frame->controlButtonRect(WindowEx::ControlButton::Close).center());
    } else {
      window->windowHandle()->close();
    }
  });
  return ProgramEntry();
}

// Watches the start window's first paint, then gives the run time's seam time
// to close the window before closing it itself.
class FirstPaintWatch : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_ && watched == FindLoadedWindow(kMainWindowId)) {
      painted_ = true;
      Print("painted");
      QTimer::singleShot(300, [] {
        if (QWidget* window = FindLoadedWindow(kMainWindowId)) {
          Print("still-open");
          window->close();
        }
      });
    }
    return false;
  }

 private:
  bool painted_ = false;
};

int FirstPaintEntry() {
  HostService(HostServiceCode::InitializeHost);
  HostService(HostServiceCode::RegisterExitRoutine, ReportExitRoutine);
  FirstPaintWatch watch;
  qApp->installEventFilter(&watch);
  LoadStartWindow(kMainWindowId);
  RunMessageLoop();
  return 0;
}

int FatalInitEntry() {
  HostService(HostServiceCode::RegisterExitRoutine, ReportExitRoutine);
  return ProgramEntry();
}

int FatalLoadEntry() {
  HostService(HostServiceCode::InitializeHost);
  HostService(HostServiceCode::RegisterExitRoutine, ReportExitRoutine);
  LoadStartWindow(g_args.value(3).toUInt(nullptr, 0));
  Print("load-returned");
  return 0;
}

int DestroyBeforeLoopEntry() {
  HostService(HostServiceCode::InitializeHost);
  HostService(HostServiceCode::RegisterExitRoutine, ReportExitRoutine);
  LoadStartWindow(kMainWindowId);
  delete FindLoadedWindow(kMainWindowId);
  RunMessageLoop();
  Print("loop-returned");
  return 0;
}

int PlacementEntry() {
  HostService(HostServiceCode::InitializeHost);
  LoadStartWindow(kMainWindowId);
  const QWidget* window = FindLoadedWindow(kMainWindowId);
  Print("window x=" + std::to_string(window->x()) + " y=" + std::to_string(window->y()) +
        " w=" + std::to_string(window->width()) + " h=" + std::to_string(window->height()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) g_args << QString::fromLocal8Bit(argv[i]);
  const QString scenario = g_args.value(1);
  ProgramImage image = PoemProgramImage();
  if (scenario.startsWith(u"fatal-")) image.layouts = {g_args.value(2).toStdString()};
  SetMessageBoxHook(ReportBox);

  int (*entry)() = nullptr;
  if (scenario == u"close") {
    entry = CloseEntry;
  } else if (scenario == u"first-paint") {
    qputenv(kExitAfterFirstPaintVariable, g_args.value(2).toUtf8());
    entry = FirstPaintEntry;
  } else if (scenario == u"fatal-init") {
    entry = FatalInitEntry;
  } else if (scenario == u"fatal-load") {
    entry = FatalLoadEntry;
  } else if (scenario == u"destroy-before-loop") {
    entry = DestroyBeforeLoopEntry;
  } else if (scenario == u"placement") {
    entry = PlacementEntry;
  } else {
    std::fprintf(stderr, "window_program_driver: unknown scenario\n");
    return 100;
  }
  const int status = RunApplication(argc, argv, image, entry);
  SetMessageBoxHook({});
  return status;
}
