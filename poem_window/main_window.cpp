/*
 * Builds the program image from the window's stored layout and its single click binding.
 */
#include "poem_window/main_window.h"

#include "poem_window/generate_click.h"

namespace quorvane {

ProgramImage PoemProgramImage() {
  return {{kMainWindowLayout}, {{kMainWindowId, kGenerateButtonId, 0, OnGenerateClick}}};
}

}  // namespace quorvane
