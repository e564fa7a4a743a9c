// The host side of the form run time: the program image it runs, the
// application start and exit, and what tests and tools need to look at a
// loaded window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/form_runtime.h"

class QMessageBox;
class QWidget;

namespace quorvane {

// Event `eventNumber` of unit `unitId` on window `windowId` runs `handler`.
struct EventBinding {
  std::uint32_t windowId = 0;
  std::uint32_t unitId = 0;
  int eventNumber = 0;
  Routine handler = nullptr;
};

// What the run time needs of a program: its stored windows (Qt Designer .ui
// files, by path; ":/..." names a Qt resource) and its event bindings.
//
// A stored window is a top-level widget carrying its id in the dynamic
// property `windowId` (unsigned); each unit carries `unitId`. The run time
// also reads these dynamic properties:
//   window: startPosition (1 = centred on the primary screen, else the stored
//           place), escCloses, enterMovesFocus, dragAnywhere, topMost,
//           showInTaskbar, borderStyle (0 none, 1 single, 2 fixed dialog,
//           3 sizable), controlBox, minButton, maxButton, iconPictures (the
//           window icon: its pictures, one per size, read with LoadPicture of
//           platform/forms/picture_pixels.h, so that pixel files serve);
//   any unit: fontPixelSize (the character height in pixels),
//           fontFallbackFamilies (faces tried after the stored family),
//           hideSelection (the selection is not shown while the unit has no
//           focus).
// The kit units WindowEx and ButtonEx (window_ex.h, button_ex.h) are built as
// custom widgets of those class names.
struct ProgramImage {
  std::vector<std::string> layouts;
  std::vector<EventBinding> eventBindings;
};

// The start-up measurement's seam. When this environment variable is set to
// anything but "" or "0", every start window that LoadStartWindow shows is
// closed, as by the user, right after it has painted its first frame; the
// program then ends the normal way (its exit routine runs, status 0). The
// start-up benchmark and the install test run the real program with it;
// nothing else is changed by it.
inline constexpr const char* kExitAfterFirstPaintVariable = "QUORVANE_EXIT_AFTER_FIRST_PAINT";

// The application start: makes the application object (unless one exists),
// installs `image`, calls `programEntry`, then runs the application's exit:
// the exit-routine slot's routine once, the release of every window and of
// the application object. Returns the exit status: the code that ended the
// message loop, 0 when none ran. A fatal error never comes back here.
int RunApplication(int& argc, char** argv, const ProgramImage& image, int (*programEntry)());

// Installs the program image that HostService(InitializeHost) reads. Use with
// an application object that already exists (tests); RunApplication does it
// itself.
void InstallProgramImage(const ProgramImage& image);

// The release step of the exit: clears the loop-started flag and the
// exit-routine slot (without calling it), destroys every loaded window (no
// quit follows), forgets the stored windows, undoes the run time's COM
// initialisation and deletes the application object if the run time made it.
// Tests call it to start afresh.
void ReleaseHost();

// The loaded window with id `windowId` while it is alive, else null.
QWidget* FindLoadedWindow(std::uint32_t windowId);

// The unit `unitId` of a loaded window, else null.
QWidget* FindUnit(std::uint32_t windowId, std::uint32_t unitId);

// One message box about to be shown. `text` and `title` are as the caller
// passed them (GBK, CR LF); `box` is the built box (text, title, icon,
// buttons, modality), not yet shown.
struct MessageBoxCall {
  const GbkText& text;
  int style;
  const GbkText& title;
  QMessageBox& box;
};

// The message-box hook: while one is set, ShowMessageBox and
// ReportFatalError hand each box to it instead of showing it, and the
// hook's result (IDOK, IDCANCEL, ...) is the answer. An empty hook (the
// default) shows boxes for real. Lets tests answer boxes without a person.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace quorvane
