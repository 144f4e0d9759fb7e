// Two figures of the command line that depend on the machine, so no test asserts
// them:
//   - a sweep's peak memory: `quorvane sweep --start 1:N:1 --steps 1` for N = 10^4,
//     10^5, 10^6 (the rows to /dev/null), the child's peak resident set (ru_maxrss);
//   - the results file's loss bound: `quorvane run --steps S --log FILE` on the
//     default series with a probe preloaded that notes every write of whole lines
//     (bench/write_probe.c). A line waits in the program from its step until the
//     write that takes it has ended. The steps go on from the end of a write the
//     run's thread made itself, and from the begin of one its writer thread made (the
//     lines were handed over shortly before: the thread's wake-up is not seen here),
//     so the time from then to the end of the next write holds what a SIGKILL at the
//     worst moment loses: as the program's own running time (the CPU time of the
//     run's thread, in which the steps are made; a machine busier than its cores does
//     not stretch it) and as wall-clock time.
//     Printed: the writes, the median, 99.9th percentile and longest of both, a
//     write's own time (median, longest) and the most lines one write carried.
//
//   cli_faults_bench PROBE PROGRAM... [--steps N] [--rounds N] [--no-sweep]
// PROBE is the write probe (libqv_write_probe.so, bench/write_probe.c); several
// programs (builds to compare) take turns in each round. The sweep uses the first.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Starts PROGRAM with `args`, standard output to /dev/null; gives its pid.
pid_t start(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), program);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

void sweepMemory(const std::string& program) {
  std::printf("sweep of N runs of one step each: peak resident set\n");
  for (long n : {10'000L, 100'000L, 1'000'000L}) {
    const auto begin = Clock::now();
    const pid_t pid = start(program, {"sweep", "--start", "1:" + std::to_string(n) + ":1",
                                      "--steps", "1", "--format", "csv"});
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("  N = %8ld: %7.1f MB (%.1f s, status %d)\n", n, double(usage.ru_maxrss) / 1024,
                seconds, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct Gaps {
  long writes = 0, mostLines = 0;
  std::vector<double> wall, cpu, duration;  // us
};

// One logged run of PROGRAM with the write probe preloaded. A line waits in the
// program from its step until the write that takes it has ended: at most the time
// from the end of the write before (the begin, of a write of the writer thread) to
// the end of its own.
Gaps loggedRun(const std::string& program, const std::string& probe, long steps,
               const std::filesystem::path& folder) {
  const std::string notes = (folder / "notes").string();
  const std::string log = (folder / "log.txt").string();
  ::setenv("QV_WRITE_PROBE", notes.c_str(), 1);
  ::setenv("LD_PRELOAD", probe.c_str(), 1);
  const pid_t pid = start(program, {"run", "--steps", std::to_string(steps), "--log", log});
  ::unsetenv("LD_PRELOAD");
  int status = 0;
  ::waitpid(pid, &status, 0);
  Gaps g;
  FILE* f = std::fopen(notes.c_str(), "r");
  long long wall, cpu, wallEnd, cpuEnd, lastWall = 0, lastCpu = 0;
  long lines;
  int first;
  while (f && std::fscanf(f, "%lld %lld %lld %lld %ld %d", &wall, &cpu, &wallEnd, &cpuEnd, &lines,
                          &first) == 6) {
    if (g.writes++ > 0) {
      g.wall.push_back(double(wallEnd - lastWall) / 1e3);
      g.cpu.push_back(double(cpuEnd - lastCpu) / 1e3);
    }
    g.duration.push_back(double(wallEnd - wall) / 1e3);
    g.mostLines = std::max(g.mostLines, lines);
    lastWall = first ? wallEnd : wall;
    lastCpu = first ? cpuEnd : cpu;
  }
  if (f) std::fclose(f);
  return g;
}

double longest(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The programs given take turns, round by round.
void logGaps(const std::vector<std::string>& programs, const std::string& probe, long steps,
             int rounds) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quorvane-gaps-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::printf(
      "run --steps %ld --log FILE: how long lines wait in the program, from the end of one\n"
      "write of the results file (the begin, of one of the writer thread) to the end of\n"
      "the next, as the program's own running\n"
      "time (CPU time of the run's thread: what a SIGKILL at the worst moment loses) and\n"
      "as wall-clock time; and how long a write itself takes (us)\n",
      steps);
  std::printf("  %-16s %6s | %6s %6s %6s | %6s %6s %7s | %6s %7s | %6s\n", "program", "writes",
              "cpu", "p99.9", "max", "wall", "p99.9", "max", "write", "max", "lines");
  for (int round = 0; round < rounds; ++round)
    for (const std::string& program : programs) {
      const Gaps g = loggedRun(program, probe, steps, folder);
      std::printf("  %-16s %6ld | %6.0f %6.0f %6.0f | %6.0f %6.0f %7.0f | %6.0f %7.0f | %6ld\n",
                  std::filesystem::path(program).filename().c_str(), g.writes,
                  percentile(g.cpu, 0.5), percentile(g.cpu, 0.999), longest(g.cpu),
                  percentile(g.wall, 0.5), percentile(g.wall, 0.999), longest(g.wall),
                  percentile(g.duration, 0.5), longest(g.duration), g.mostLines);
    }
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: cli_faults_bench PROBE PROGRAM... [--steps N] [--rounds N] "
                 "[--no-sweep]\n");
    return 2;
  }
  const std::string probe = std::filesystem::absolute(argv[1]).string();
  std::vector<std::string> programs;
  long steps = 20'000'000;
  int rounds = 5;
  bool sweep = true;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--steps" && i + 1 < argc)
      steps = std::atol(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
    else if (a == "--no-sweep")
      sweep = false;
    else
      programs.push_back(a);
  }
  if (rounds > 0) logGaps(programs, probe, steps, rounds);
  if (sweep) sweepMemory(programs.front());
}
