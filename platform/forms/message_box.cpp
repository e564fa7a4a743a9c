// Message boxes of the run time and its fatal-error end.
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/form_host.h"
#include "platform/forms/form_host_state.h"
#include "platform/forms/qt_text.h"

namespace quorvane {
namespace {

// Each Choice pairs a Qt standard button with the id returned for it, so one list both builds the
// box and maps the clicked button back to an id.
struct Choice {
  QMessageBox::StandardButton button;
  int id;
};

// The buttons of a style's low four bits, in their order on the box.
std::vector<Choice> ChoicesFor(int style) {
  // Only the low four bits pick the button set, and any value without a case (MB_OK, or 6 to 15)
  // gives a lone OK. For example, style 0x24 masks to 0x04 and gives Yes, No.
  switch (style & 0x0F) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
      return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconFor(int style) {
  // Bits 4 to 7 pick the icon: 0x24 & 0xF0 = 0x20 gives Question. A value with no case, such as
  // 0x50, gives no icon.
  switch (style & 0xF0) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { detail::Host().messageBoxHook = std::move(hook); }

int ShowMessageBox(const GbkText& text, int style, const GbkText& title) {
  QMessageBox box;
  box.setWindowTitle(GbkToQString(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(CrLfToLf(GbkToQString(text)));
  box.setIcon(IconFor(style));
  // Application modality blocks input to every window of the program while the box runs.
  box.setWindowModality(Qt::ApplicationModal);
  const std::vector<Choice> choices = ChoicesFor(style);
  QMessageBox::StandardButtons buttons;
  for (const Choice& choice : choices) buttons |= choice.button;
  box.setStandardButtons(buttons);
  // The list is never empty, because every path of ChoicesFor returns at least one choice, so
  // front() is always valid.
  box.setDefaultButton(choices.front().button);
  const bool hasCancel = buttons & QMessageBox::Cancel;
  box.setEscapeButton(hasCancel ? QMessageBox::Cancel : choices.front().button);

  // The hook gets the fully set-up box before it is shown. Its result is returned as the answer,
  // and the box is never executed.
  if (const MessageBoxHook& hook = detail::Host().messageBoxHook) return hook({text, style, title, box});

  box.exec();
  // A clicked button that matches no choice falls through to the same answer Esc would give.
  const auto clicked = box.standardButton(box.clickedButton());
  for (const Choice& choice : choices) {
    if (choice.button == clicked) return choice.id;
  }
  return hasCancel ? IDCANCEL : choices.front().id;
}

void ReportFatalError(int errorCode, const GbkText& message) {
  // Line breaks are built as CR LF here. ShowMessageBox turns them into LF for display.
  GbkText text = Utf16ToGbk(u"运行时出错!") + "\r\n\r\n";
  if (errorCode != 0) text += Utf16ToGbk(u"错误代码：") + std::to_string(errorCode) + "\r\n\r\n";
  if (!message.empty()) text += Utf16ToGbk(u"错误信息：") + message + "\r\n";
  ShowMessageBox(text, MB_OK | MB_ICONERROR, Utf16ToGbk(u"错误"));
  // The host is released before the process ends, so the windows and the application object go
  // first. The exit-routine slot is cleared there without calling the routine.
  ReleaseHost();
  std::exit(-1);
}

}  // namespace quorvane
