// Start-up to the first painted frame: the program against a bare Qt Widgets
// program that shows the same three boxes (bare_window.cpp).
//
// Each pair of runs starts both executables as child processes, offscreen,
// one after the other (which one goes first alternates, so that a machine
// getting busier or quieter does not favour either). The program runs with
// QUORVANE_EXIT_AFTER_FIRST_PAINT=1 (platform/forms/form_host.h), so it closes its
// window right after the first frame and ends the normal way; the bare program
// does the same on its own. A run's figures:
//   wall time  from just before posix_spawn to the return of wait4, that is
//              the whole life of the child: loading, start-up, the first
//              frame and the way out;
//   memory     the child's peak resident set (ru_maxrss from wait4).
// The wall-time ratio is the median over all pairs of program / bare within the
// pair (the two runs of a pair share the machine's mood, which on a busy
// machine swings more than the difference measured); the memory ratio is
// program / bare of the medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_ratio.h"

extern char** environ;

namespace {

struct Run {
  bool ok = false;
  double milliseconds = 0;
  double mebibytes = 0;
};

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The environment of the children: ours, offscreen, with the seam on.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("QUORVANE_EXIT_AFTER_FIRST_PAINT=")) continue;
    env.push_back(entry);
  }
  env.emplace_back("QT_QPA_PLATFORM=offscreen");
  env.emplace_back("QUORVANE_EXIT_AFTER_FIRST_PAINT=1");
  return env;
}

Run Start(const char* path) {
  static const std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(path), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  Run run;
  const double start = Now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, path, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.milliseconds = Now() - start;
  run.mebibytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

struct Samples {
  std::vector<double> milliseconds;
  std::vector<double> mebibytes;
};
Samples g_bare;
Samples g_program;
std::vector<double> g_wallRatios;  // program / bare, pair by pair

void BM_StartupToFirstFrame(benchmark::State& state) {
  // Warm the page cache and the font cache once, unmeasured.
  if (!Start(BARE_WINDOW_PATH).ok || !Start(QUORVANE_POEM_PATH).ok) {
    state.SkipWithError("a child did not end with status 0");
    return;
  }
  Samples bare;
  Samples program;
  bool programFirst = false;
  for (auto _ : state) {
    Run b;
    Run p;
    if (programFirst) {
      p = Start(QUORVANE_POEM_PATH);
      b = Start(BARE_WINDOW_PATH);
    } else {
      b = Start(BARE_WINDOW_PATH);
      p = Start(QUORVANE_POEM_PATH);
    }
    programFirst = !programFirst;
    if (!b.ok || !p.ok) {
      state.SkipWithError("a child did not end with status 0");
      return;
    }
    state.SetIterationTime(p.milliseconds / 1e3);
    g_wallRatios.push_back(p.milliseconds / b.milliseconds);
    bare.milliseconds.push_back(b.milliseconds);
    bare.mebibytes.push_back(b.mebibytes);
    program.milliseconds.push_back(p.milliseconds);
    program.mebibytes.push_back(p.mebibytes);
  }
  using quorvane::bench::Median;
  state.counters["bare_ms"] = Median(bare.milliseconds);
  state.counters["program_ms"] = Median(program.milliseconds);
  state.counters["bare_MiB"] = Median(bare.mebibytes);
  state.counters["program_MiB"] = Median(program.mebibytes);
  for (Samples* into : {&g_bare, &g_program}) {
    const Samples& from = into == &g_bare ? bare : program;
    into->milliseconds.insert(into->milliseconds.end(), from.milliseconds.begin(), from.milliseconds.end());
    into->mebibytes.insert(into->mebibytes.end(), from.mebibytes.begin(), from.mebibytes.end());
  }
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_bare.milliseconds.empty()) return 1;
  using quorvane::bench::Median;
  using quorvane::bench::PrintRatio;
  using quorvane::bench::Quantile;
  std::printf("start-up over %zu pairs: program %.1f ms %.1f MiB, bare %.1f ms %.1f MiB (medians)\n",
              g_bare.milliseconds.size(), Median(g_program.milliseconds), Median(g_program.mebibytes),
              Median(g_bare.milliseconds), Median(g_bare.mebibytes));
  std::printf("start-up wall ratio pair by pair: quartiles %.2f %.2f %.2f\n", Quantile(g_wallRatios, 0.25),
              Median(g_wallRatios), Quantile(g_wallRatios, 0.75));
  PrintRatio("startup_wall", Median(g_wallRatios), 1.2);
  PrintRatio("startup_peak_memory", Median(g_program.mebibytes) / Median(g_bare.mebibytes), 1.3);
  return 0;
}
