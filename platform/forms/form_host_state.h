// The form run time's own state, shared by its source files. Not for the
// program: it goes through form_runtime.h and form_host.h.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/forms/form_host.h"

namespace quorvane::detail {

struct HostState {
  // The application object, when the run time made it.
  std::unique_ptr<QApplication> ownApplication;
  ProgramImage image;
  // The stored windows read by InitializeHost, by window id.
  std::map<std::uint32_t, QByteArray> storedWindows;
  Routine exitRoutine = nullptr;
  // The run time's own COM initialisation of the UI thread, which the
  // program's pairs nest inside.
  bool comInitialized = false;
  bool loopStarted = false;
  // Set while the release step destroys windows, so that no quit follows.
  bool releasing = false;
  // The loaded windows; an entry goes when its window is destroyed.
  std::vector<std::pair<std::uint32_t, QPointer<QWidget>>> loadedWindows;
  // The code that ended the message loop.
  int quitCode = 0;
  MessageBoxHook messageBoxHook;
};

HostState& Host();

// The id a stored window carries in its top widget's `windowId` property;
// nothing when the layout cannot be read or carries no id.
std::optional<std::uint32_t> StoredWindowId(const QByteArray& layout);

// Builds a stored window with its units, applies the run time's settings and
// attaches the kit; hidden and not yet placed. Null when it cannot be built.
QWidget* BuildStoredWindow(const QByteArray& layout);

// Places the window as its startPosition says, shows and activates it and
// puts the focus on its first tab stop.
void PlaceAndShowWindow(QWidget* window);

}  // namespace quorvane::detail
