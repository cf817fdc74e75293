// What the benchmark programs share: timing of repeated work, the programs of the build root they
// measure beside the engine in the same run (pdftotext, qpdf, pdftoppm), and the ratio of the
// engine's time to its peer's, the figure that stays comparable from run to run on a shared
// machine where absolute times move.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace PelBench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best time of `rounds` runs of `work`, in seconds.
template <typename Work>
double best_seconds(int rounds, Work work) {
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    work();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

struct ProgramRun {
  double seconds = -1.0;  // negative when the program is missing or failed
  long peak_kib = 0;
};

// One run of a program of the build root, its output discarded; the best of `rounds` runs.
inline ProgramRun run_program(const std::vector<std::string>& argv, int rounds = 1) {
  ProgramRun best;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    if (child < 0) return {};
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    const double seconds = seconds_since(start);
    if (best.seconds < 0 || seconds < best.seconds) best.seconds = seconds;
    best.peak_kib = std::max(best.peak_kib, usage.ru_maxrss);
  }
  return best;
}

// "1.23x qpdf": the engine's time over its peer's (below 1: faster than the peer); "-" when the
// peer could not be measured.
inline std::string ratio_to(double ours, double peer, const char* peer_name) {
  if (peer <= 0.0 || ours < 0.0) return std::string("- (no ") + peer_name + ")";
  char text[64];
  std::snprintf(text, sizeof text, "%.2fx %s", ours / peer, peer_name);
  return text;
}

}  // namespace PelBench
