// sample-poem-service [--port N]: serves acrostic poems on 127.0.0.1 (port
// 8765 unless given; 0 takes a free port) until it is stopped.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/sample_poem_service/poem_service.h"

namespace {

constexpr const char* kUsage = "usage: sample-poem-service [--port N]   (N from 0 to 65535; default 8765)\n";

// Accepts only one to five decimal digits, so no sign or space gets through and the value stays
// below 100000 before the 65535 check; on failure `port` is left unchanged.
bool ParsePort(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8765;
  // Arguments are read left to right, so a later --port overrides an earlier one, and --help takes
  // effect only if no bad argument comes before it.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::string_view value;
    if (arg == "--port") {
      if (i + 1 == argc) {
        std::fprintf(stderr, "sample-poem-service: --port needs a value\n%s", kUsage);
        return 2;
      }
      value = argv[++i];
    } else if (arg.substr(0, 7) == "--port=") {
      value = arg.substr(7);
    } else {
      std::fprintf(stderr, "sample-poem-service: unknown argument \"%s\"\n%s", argv[i], kUsage);
      return 2;
    }
    if (!ParsePort(value, port)) {
      std::fprintf(stderr, "sample-poem-service: bad port \"%.*s\"\n%s", static_cast<int>(value.size()), value.data(),
                   kUsage);
      return 2;
    }
  }

  quorvane::sample::SamplePoemService service(stderr);
  // A negative result means failure; otherwise the result, not `port`, is printed, so with port 0
  // the port shown comes from Bind.
  const int bound = service.Bind("127.0.0.1", port);
  if (bound < 0) {
    std::fprintf(stderr, "sample-poem-service: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::fprintf(stderr, "sample-poem-service: listening on http://127.0.0.1:%d\n", bound);
  return service.Serve() ? 0 : 1;
}
