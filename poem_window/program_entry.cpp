/*
 * Runs the start-up steps in a fixed order, then blocks in the message loop until it ends; the
 * start and exit hooks are empty.
 */
#include "poem_window/program_entry.h"

#include "platform/forms/form_runtime.h"
#include "poem_window/main_window.h"

namespace quorvane {

int ProgramEntry() {
  HostService(HostServiceCode::InitializeHost);
  StartupInitializer();
  HostService(HostServiceCode::RegisterExitRoutine, ExitRoutine);
  RunStartRoutine();
  LoadStartWindow(kMainWindowId);
  RunMessageLoop();
  return 0;
}

void StartupInitializer() {}

int RunStartRoutine() {
  StartRoutine();
  return 0;
}

void StartRoutine() {}

void ExitRoutine() {}

}  // namespace quorvane
