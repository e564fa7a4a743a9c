#include "poem_window/main_window.h"
#include "poem_window/program_entry.h"

int main(int argc, char** argv) {
  return quorvane::RunApplication(argc, argv, quorvane::PoemProgramImage(), quorvane::ProgramEntry);
}
