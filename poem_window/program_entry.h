// The program's start-up and exit: its entry point, called by the run time's
// application start, and the hooks it runs on the way.
#pragma once

namespace quorvane {

// Has the run time initialise itself, runs StartupInitializer, registers
// ExitRoutine, runs RunStartRoutine, shows the start window 窗口 and runs the
// message loop until no window of the program is left. Always returns 0.
int ProgramEntry();

// Runs once, right after the run time is initialised. Does nothing.
void StartupInitializer();

// Runs once before the start window is built: calls StartRoutine, returns 0.
int RunStartRoutine();

// The program's start routine. Does nothing.
void StartRoutine();

// Called by the run time once at a normal end, after the window is gone.
// Does nothing.
void ExitRoutine();

}  // namespace quorvane
