/*
 * Validates the poem service address before start-up: a refused one is reported on standard error
 * and ends the process with status 2, before any window exists.
 */
#include <cstdio>

#include "poem_window/main_window.h"
#include "poem_window/program_entry.h"
#include "poem_window/service_address.h"

int main(int argc, char** argv) {
  const quorvane::ServiceAddress service = quorvane::PoemServiceAddress();
  if (!service.error.empty()) {
    std::fprintf(stderr, "quorvane-poem: %s\n", service.error.c_str());
    return quorvane::kBadServiceAddressExitStatus;
  }
  return quorvane::RunApplication(argc, argv, quorvane::PoemProgramImage(), quorvane::ProgramEntry);
}
