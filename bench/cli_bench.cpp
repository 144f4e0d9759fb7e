// The command line's speed:
//   - `quorvane run` on the default series (the step limit = steps, 10^6 unless
//     given) against the bare step (the same arithmetic with nothing shown), in
//     steps per second: alternated samples after a warm-up of each, medians, and
//     the median of the ratios within a round;
//   - `quorvane sweep` of `runs` short runs (1000 unless given, each of `short`
//     steps, 10000 unless given, over the start values 2, 3, ...) on one thread
//     and on one per core: wall time, the CPU time the process used, the cores it
//     kept busy on average (CPU time / wall time), the threads that were ready to
//     run on average (time running plus time waiting for a core, from the
//     scheduler's per-thread counts, against the threads the sweep had), and the
//     speed-up over one thread. On a machine shared with other work the first is
//     what the scheduler gave; the second says whether the sweep itself kept
//     every thread working.
// Both go through runSubcommand exactly as the program's main does, rows written
// to memory.
//
//   cli_bench [steps] [runs] [short]

#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bare_step.h"
#include "cli/command_line.h"
#include "cli/headless_run.h"
#include "engine/commands.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int subcommand(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = qv::cli::runSubcommand(args, out, err, false);
  if (status != 0) {
    std::fprintf(stderr, "cli_bench: %s", err.str().c_str());
    std::exit(1);
  }
  return status;
}

double runStepsPerSecond(long steps) {
  const auto start = Clock::now();
  subcommand({"run", "--steps", std::to_string(steps), "--checkpoint", std::to_string(steps)});
  return double(steps) / std::chrono::duration<double>(Clock::now() - start).count();
}

// The scheduler's counts of every thread of the process, sampled while a sweep
// runs (a thread's counts go with it when it ends): nanoseconds on a core and
// waiting for one.
class ReadyThreads {
 public:
  ReadyThreads()
      : sampler_([this] {
          while (!done_) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  // Seconds all threads but this sampler were ready to run since it started.
  double stop() {
    done_ = true;
    sampler_.join();
    sample();
    double ns = 0;
    for (const auto& [tid, c] : counts_)
      if (tid != samplerTid_) ns += double(c.last - c.first);
    return ns / 1e9;
  }

 private:
  struct Count {
    long long first = -1, last = 0;
  };
  void sample() {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::ifstream in(task.path() / "schedstat");
      long long running = 0, waiting = 0;
      if (!(in >> running >> waiting)) continue;
      Count& c = counts_[std::stol(task.path().filename().string())];
      if (c.first < 0) c.first = running + waiting;
      c.last = running + waiting;
    }
    if (samplerTid_ == 0) samplerTid_ = gettid();
  }
  std::map<long, Count> counts_;
  std::atomic<bool> done_{false};
  long samplerTid_ = 0;
  std::thread sampler_;
};

// The engine alone on the same inputs: Test clicked with no observer and the
// checkpoint after `steps` steps answered Cancel; what the command line adds is the
// difference to runStepsPerSecond.
double engineStepsPerSecond(long steps) {
  qv::cli::HeadlessRun run;
  qv::cli::RunInputs in;
  in.checkpoint = std::to_string(steps);
  run.enter(in);
  run.desktop().setMessageBoxHandler([](const std::string&, int) { return 2; });
  const auto start = Clock::now();
  Command1_Click(run.engine());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return double(run.engine().state().ct) / seconds;
}

struct SweepFigures {
  double wall, cpu, ready;
};

SweepFigures sweep(long runs, long steps, unsigned jobs) {
  ReadyThreads ready;
  const double cpu = cpuSeconds();
  const auto start = Clock::now();
  subcommand({"sweep", "--start", "2:" + std::to_string(runs + 1) + ":1", "--steps",
              std::to_string(steps), "--format", "csv", "--jobs", std::to_string(jobs)});
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  return {wall, cpuSeconds() - cpu, ready.stop()};
}

}  // namespace

int main(int argc, char** argv) {
  const long steps = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long runs = argc > 2 ? std::atol(argv[2]) : 1000;
  const long shortSteps = argc > 3 ? std::atol(argv[3]) : 10000;

  runStepsPerSecond(steps);  // warm-up
  qv::bench::nanosecondsPerBareStep(steps);
  engineStepsPerSecond(steps);
  std::vector<double> run, bare, engine, ratios, engineRatios;
  for (int i = 0; i < kRounds; ++i) {
    // The order within a round turns, so that a load that comes and goes meets all.
    double r = 0, b = 0, e = 0;
    for (int k = 0; k < 3; ++k) {
      switch ((k + i) % 3) {
        case 0:
          r = runStepsPerSecond(steps);
          break;
        case 1:
          b = 1e9 / qv::bench::nanosecondsPerBareStep(steps);
          break;
        default:
          e = engineStepsPerSecond(steps);
          break;
      }
    }
    run.push_back(r);
    bare.push_back(b);
    engine.push_back(e);
    ratios.push_back(r / b);
    engineRatios.push_back(r / e);
  }
  std::printf("quorvane run                   %.0f steps/s (%ld steps a sample), %.1f ns a step\n",
              median(run), steps, 1e9 / median(run));
  std::printf("bare step (no window)          %.0f steps/s, %.1f ns a step\n", median(bare),
              1e9 / median(bare));
  std::printf("engine alone (no observer)     %.0f steps/s, %.1f ns a step\n", median(engine),
              1e9 / median(engine));
  std::printf("run / bare step                %.3f (median of %d alternated rounds)\n",
              median(ratios), kRounds);
  std::printf("run / engine alone             %.3f\n", median(engineRatios));

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  sweep(runs / 10 + 1, shortSteps, cores);  // warm-up
  const SweepFigures one = sweep(runs, shortSteps, 1);
  const SweepFigures all = sweep(runs, shortSteps, cores);
  std::printf("sweep of %ld runs of %ld steps\n", runs, shortSteps);
  auto print = [](const char* name, const SweepFigures& f, unsigned threads) {
    std::printf("  %-28s %.3f s wall, %.3f s CPU, %.2f cores busy, %.2f of %u threads ready\n",
                name, f.wall, f.cpu, f.cpu / f.wall, f.ready / f.wall, threads);
  };
  print("1 thread", one, 1);
  print((std::to_string(cores) + " threads").c_str(), all, cores);
  std::printf("  speed-up                     %.2f\n", one.wall / all.wall);
  return 0;
}
