// The form run time: host state, start-up services, the start window, the
// message loop, control texts, the application start and exit.
#include "platform/forms/form_runtime.h"

#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdlib>
#include <utility>

#include "platform/automation/automation.h"
#include "platform/forms/button_ex.h"
#include "platform/forms/form_host.h"
#include "platform/forms/form_host_state.h"
#include "platform/forms/qt_text.h"

namespace quorvane {
namespace detail {

HostState& Host() {
  static HostState state;
  return state;
}

}  // namespace detail

namespace {

using detail::Host;

void InitializeHost() {
  auto& host = Host();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  if (!host.comInitialized) {
    CoInitialize(nullptr);
    host.comInitialized = true;
  }
  host.storedWindows.clear();
  for (const std::string& path : host.image.layouts) {
    QFile file(QString::fromStdString(path));
    std::optional<std::uint32_t> id;
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray layout = file.readAll();
      id = detail::StoredWindowId(layout);
      if (id) host.storedWindows[*id] = layout;
    }
    if (!id) ReportFatalError(0, Utf16ToGbk(u"载入窗口模板数据段出错!"));
  }
}

bool AnyLoadedWindowAlive() {
  for (const auto& [id, window] : Host().loadedWindows) {
    if (window) return true;
  }
  return false;
}

// A loaded window is going: forget it, and end the loop when it was the last
// one and the loop has started.
void OnLoadedWindowDestroyed(QObject* dying) {
  auto& host = Host();
  std::erase_if(host.loadedWindows,
                [dying](const auto& entry) { return !entry.second || entry.second.data() == dying; });
  if (host.loopStarted && !host.releasing && !AnyLoadedWindowAlive()) QCoreApplication::exit(0);
}

// The start-up measurement's seam (form_host.h): once the window has painted
// its first frame, it is closed as the user would close it, so the program
// takes its normal way out.
class CloseAfterFirstPaint : public QObject {
 public:
  explicit CloseAfterFirstPaint(QWidget* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Paint) {
      window_->removeEventFilter(this);
      // Queued, so that the rest of the frame (the units' paint and the flush
      // to the screen) is done first.
      QTimer::singleShot(0, window_, &QWidget::close);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget* window_;
};

bool ExitAfterFirstPaintRequested() {
  const char* value = std::getenv(kExitAfterFirstPaintVariable);
  return value != nullptr && *value != '\0' && *value != '0';
}

void BindEvents(std::uint32_t windowId) {
  for (const EventBinding& binding : Host().image.eventBindings) {
    if (binding.windowId != windowId || !binding.handler) continue;
    auto* button = qobject_cast<ButtonEx*>(FindUnit(windowId, binding.unitId));
    if (!button) continue;
    QObject::connect(button, &ButtonEx::unitEvent, button, [binding](int eventNumber) {
      if (eventNumber == binding.eventNumber) binding.handler();
    });
  }
}

}  // namespace

int HostService(HostServiceCode code, Routine routine) {
  switch (code) {
    case HostServiceCode::InitializeHost:
      InitializeHost();
      break;
    case HostServiceCode::RegisterExitRoutine:
      Host().exitRoutine = routine;
      break;
  }
  return 0;
}

void LoadStartWindow(std::uint32_t windowId) {
  auto& host = Host();
  const auto stored = host.storedWindows.find(windowId);
  QWidget* window = stored == host.storedWindows.end() ? nullptr : detail::BuildStoredWindow(stored->second);
  if (!window) ReportFatalError(0, Utf16ToGbk(u"载入启动窗口失败"));
  host.loadedWindows.emplace_back(windowId, window);
  QObject::connect(window, &QObject::destroyed, OnLoadedWindowDestroyed);
  BindEvents(windowId);
  if (ExitAfterFirstPaintRequested()) window->installEventFilter(new CloseAfterFirstPaint(window));
  detail::PlaceAndShowWindow(window);
}

void RunMessageLoop() {
  auto& host = Host();
  host.loopStarted = true;
  if (!AnyLoadedWindowAlive()) return;
  host.quitCode = QApplication::exec();
}

GbkText ReadControlProperty(std::uint32_t windowId, std::uint32_t unitId, int property, int /*member*/) {
  if (property != kPropertyText) return {};
  QWidget* unit = FindUnit(windowId, unitId);
  if (auto* line = qobject_cast<QLineEdit*>(unit)) return QStringToGbk(line->text());
  if (auto* box = qobject_cast<QPlainTextEdit*>(unit)) return QStringToGbk(LfToCrLf(box->toPlainText()));
  return {};
}

void WriteControlProperty(std::uint32_t windowId, std::uint32_t unitId, int property, int /*member*/,
                          const GbkText& value, int /*upperHalf*/) {
  if (property != kPropertyText) return;
  QWidget* unit = FindUnit(windowId, unitId);
  if (auto* line = qobject_cast<QLineEdit*>(unit)) {
    line->setText(GbkToQString(value));
    line->setCursorPosition(0);
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(unit)) {
    box->setPlainText(CrLfToLf(GbkToQString(value)));
  }
}

int RunApplication(int& argc, char** argv, const ProgramImage& image, int (*programEntry)()) {
  auto& host = Host();
  if (!QCoreApplication::instance()) host.ownApplication = std::make_unique<QApplication>(argc, argv);
  InstallProgramImage(image);
  // The program's entry returns 0 once its own loop has ended; the host then
  // goes straight to the application's exit.
  programEntry();
  if (const Routine routine = std::exchange(host.exitRoutine, nullptr)) routine();
  const int status = host.quitCode;
  ReleaseHost();
  return status;
}

void InstallProgramImage(const ProgramImage& image) { Host().image = image; }

void ReleaseHost() {
  auto& host = Host();
  host.loopStarted = false;
  host.exitRoutine = nullptr;
  host.releasing = true;
  const auto windows = std::move(host.loadedWindows);
  host.loadedWindows.clear();
  for (const auto& [id, window] : windows) delete window.data();
  host.releasing = false;
  host.storedWindows.clear();
  host.image = {};
  host.quitCode = 0;
  if (std::exchange(host.comInitialized, false)) CoUninitialize();
  host.ownApplication.reset();
}

QWidget* FindLoadedWindow(std::uint32_t windowId) {
  for (const auto& [id, window] : Host().loadedWindows) {
    if (id == windowId && window) return window;
  }
  return nullptr;
}

QWidget* FindUnit(std::uint32_t windowId, std::uint32_t unitId) {
  QWidget* window = FindLoadedWindow(windowId);
  if (!window) return nullptr;
  for (QWidget* unit : window->findChildren<QWidget*>()) {
    bool ok = false;
    if (unit->property("unitId").toUInt(&ok) == unitId && ok) return unit;
  }
  return nullptr;
}

}  // namespace quorvane
