// The form run time as the program sees it: start-up services, the start
// window, the message loop, control texts and message boxes.
//
// Everything here runs on the UI thread, the thread that made the
// application object (see form_host.h, which starts the program).
//
// Texts on the program's side are GBK (the ANSI code page, 936), and line
// breaks are CR LF as in a Windows edit control: a written "\r\n" shows as one
// line break, and reading a box back gives each of its line breaks as "\r\n".
#pragma once

#include <cstdint>

#include "platform/text/text_types.h"

namespace quorvane {

// A routine of the program without arguments or result.
using Routine = void (*)();

enum class HostServiceCode : int {
  // Puts `routine` in the exit-routine slot (a later registration replaces an
  // earlier one). The slot's routine is called once at normal exit and the
  // slot emptied; a fatal error empties it without calling it.
  RegisterExitRoutine = 3,
  // Makes the run time ready for the program: initialises COM on this thread
  // once (the program's own CoInitialize pairs nest inside it until the
  // release at exit), reads the stored windows of the installed program image
  // and takes its event bindings. A stored window that cannot be read is the
  // fatal error "载入窗口模板数据段出错!".
  InitializeHost = 6,
};

// Runs one service of the run time; `routine` is used by RegisterExitRoutine
// only. Returns 0.
int HostService(HostServiceCode code, Routine routine = nullptr);

// Builds the stored window with id `windowId`, places it (centred when its
// startPosition is 1), shows and activates it, puts the focus on its first
// tab stop and returns. A closed window is destroyed. No stored window with
// that id, or one that cannot be built: the fatal error "载入启动窗口失败".
void LoadStartWindow(std::uint32_t windowId);

// Sets the loop-started flag; then, if a loaded window is alive, runs the
// message loop until the last loaded window is destroyed (which ends the loop
// with code 0 only once the flag is set). Returns at once when no loaded
// window is alive. Event handlers bound to units run inside this loop.
void RunMessageLoop();

// Property numbers of an edit box.
inline constexpr int kPropertyText = 8;

// The value of property `property` of unit `unitId` on loaded window
// `windowId`, as a new text. Property 8 (`text`) of an edit box is its whole
// contents; `member` is ignored (-1 means the whole value). "" for an unknown
// window, unit or property.
GbkText ReadControlProperty(std::uint32_t windowId, std::uint32_t unitId, int property, int member = -1);

// Replaces property `property` of the unit with a copy of `value`. Property 8
// (`text`) of an edit box replaces its whole contents and puts the caret at
// the start. `member` and `upperHalf` are ignored. Does nothing for an unknown
// window, unit or property.
void WriteControlProperty(std::uint32_t windowId, std::uint32_t unitId, int property, int member, const GbkText& value,
                          int upperHalf = 0);

// Message-box styles: one button set plus at most one icon.
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_OKCANCEL = 0x01;
inline constexpr int MB_ABORTRETRYIGNORE = 0x02;
inline constexpr int MB_YESNOCANCEL = 0x03;
inline constexpr int MB_YESNO = 0x04;
inline constexpr int MB_RETRYCANCEL = 0x05;
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int MB_ICONINFORMATION = 0x40;

// The button that closed a message box.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a task-modal message box without owner (every window of the program
// is blocked until it closes) and returns the button that closed it; Esc or
// the close command give IDCANCEL where the box has Cancel, else the sole or
// first button. Other style bits are ignored. form_host.h has a hook through
// which a test answers the box instead of a person.
int ShowMessageBox(const GbkText& text, int style, const GbkText& title);

// Ends the program after a failure of the run time. Shows a box without owner
// titled "错误" with the error icon and an OK button, reading "运行时出错!" and
// two line breaks; then, when `errorCode` is not 0, "错误代码：", the code in
// decimal and two line breaks; then, when `message` is not empty, "错误信息："
// , the message and one line break (each break CR LF). Once the box is closed
// it empties the exit-routine slot without calling the routine, releases the
// windows and the application object and ends the process with status -1
// (255 to a parent process). Never returns.
[[noreturn]] void ReportFatalError(int errorCode, const GbkText& message);

}  // namespace quorvane
