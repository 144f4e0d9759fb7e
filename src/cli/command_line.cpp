#include "cli/command_line.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <stdlib.h>
#include <unistd.h>

#include "cli/headless_run.h"
#include "cli/options.h"
#include "cli/output.h"

namespace qv::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Set by SIGINT, SIGTERM or SIGHUP (a handler may only store to lock-free atomics),
// and by a sweep that gives up: the runs in progress pause and end as interrupted,
// their rows and a log's lines so far kept. The one process-wide state here, as
// signals are.
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void requestStop(int signal) {
  stopSignal.store(signal);
  stopRequested.store(true);
}

// The stop signals handled for the length of a subcommand, the earlier handlers back
// afterwards.
class StopOnSignals {
 public:
  StopOnSignals() {
    stopRequested = false;
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &earlier_[i]);
  }
  ~StopOnSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &earlier_[i], nullptr);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  // The exit status of a subcommand that a signal stopped: 128 + its number.
  static std::optional<int> status() {
    const int signal = stopSignal.load();
    return signal ? std::optional<int>(128 + signal) : std::nullopt;
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction earlier_[3]{};
};

// A line on a terminal that says how far the work is, rewritten a few times a
// second once the work has taken a second; erased when it ends. Messages pass
// through it so that they do not run into the line.
class Progress {
 public:
  Progress(std::ostream& err, bool terminal, std::function<std::string(double seconds)> line)
      : err_(err) {
    if (!terminal) return;
    thread_ = std::thread([this, line = std::move(line)] {
      const auto start = Clock::now();
      std::unique_lock lock(mutex_);
      while (!done_) {
        wake_.wait_for(lock, std::chrono::milliseconds(250));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (done_ || seconds < 1) continue;
        err_ << "\r" << line(seconds) << "\033[K" << std::flush;
        shown_ = true;
      }
    });
  }
  ~Progress() { stop(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void say(const std::string& message) {
    std::lock_guard lock(mutex_);
    if (shown_) err_ << "\r\033[K";
    err_ << message << std::flush;
  }
  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (shown_) err_ << "\r\033[K" << std::flush;
  }

 private:
  std::ostream& err_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool shown_ = false;
};

std::string rate(double perSecond) {
  char text[32];
  if (perSecond >= 1e6)
    std::snprintf(text, sizeof text, "%.2f M", perSecond / 1e6);
  else
    std::snprintf(text, sizeof text, "%.0f ", perSecond);
  return text;
}

// The outcome of a run the window refused to start: nothing was shown.
Outcome refused(const HeadlessRun::Refusal& r) {
  Outcome o;
  o.stop = Stop::Failed;
  o.reason = "input refused: --" + r.option;
  o.message = r.message;
  return o;
}

// A results file is made in a private folder beside FILE under the window's name
// for it, and moved to FILE once the run ends: the bytes are the window's own.
class LogFile {
 public:
  explicit LogFile(std::string target) : target_(std::move(target)) {
    std::filesystem::path parent = std::filesystem::path(target_).parent_path();
    if (parent.empty()) parent = ".";
    std::string pattern = (parent / ".quorvane-log-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw UsageError("--log: cannot write into the folder of " + target_);
    folder_ = pattern;
  }
  ~LogFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  const std::string& folder() const { return folder_; }
  // Moves the file the run wrote to FILE; gives the system's reason when that fails.
  std::optional<std::string> keep(const std::string& name) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(folder_) / name, target_, ec);
    if (ec) return "cannot write " + target_ + ": " + ec.message();
    return std::nullopt;
  }

 private:
  std::string target_;
  std::string folder_;
};

int runCommand(const Options& o, std::ostream& out, std::ostream& err, bool terminal) {
  HeadlessRun run;
  const RowWriter writer(o.format, {}, o.insight, o.fields);
  const bool table = o.every > 0 || o.format != Format::Text;
  auto print = [&](const Outcome& outcome) {
    out << (table ? writer.endRow({}, outcome) : writer.endRecord(outcome)) << std::flush;
  };
  const auto refusal = run.enter(o.inputs);
  if (table) out << writer.header();
  if (refusal) {
    print(refused(*refusal));
    err << "quorvane: " << refusal->message << "\n";
    return kExitFailed;
  }
  std::optional<LogFile> log;
  if (!o.log.empty()) {
    // A write past a file size limit fails and the run reports it, as in the window,
    // instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    log.emplace(o.log);
    run.logInto(log->folder());
  }

  std::atomic<int64_t> steps{0};
  Progress progress(err, terminal, [&steps](double seconds) {
    const int64_t n = steps.load(std::memory_order_relaxed);
    return "quorvane run: " + std::to_string(n) + " steps, " + rate(double(n) / seconds) +
           "steps/s";
  });
  Watch watch;
  watch.every = o.every;
  watch.row = [&](const StepTexts& t) { out << writer.stepRow({}, t); };
  watch.insight = o.insight;
  watch.progress = &steps;
  watch.cancel = &stopRequested;
  Outcome outcome = run.run(o.inputs.steps, watch);
  progress.stop();

  std::optional<std::string> logFailure;
  if (log) {
    const std::string name = run.closeLog();
    if (!name.empty()) logFailure = log->keep(name);
  }
  print(outcome);
  if (outcome.stop == Stop::Failed) {
    err << "quorvane: " << outcome.message << "\n";
    return kExitFailed;
  }
  if (logFailure) {
    err << "quorvane: " << *logFailure << "\n";
    return kExitFailed;
  }
  return StopOnSignals::status().value_or(kExitNormal);
}

// What one run of a sweep gives: its rows, and its message for standard error.
struct SweepResult {
  std::string rows;
  std::string message;
  bool failed = false;
  std::optional<std::string> usage;
};

SweepResult sweepOne(const Options& o, const RunInputs& inputs, const RunLabel& label,
                     const RowWriter& writer) {
  SweepResult r;
  try {
    HeadlessRun run;
    if (const auto refusal = run.enter(inputs)) {
      r.rows = writer.endRow(label, refused(*refusal));
      r.message = refusal->message;
      r.failed = true;
      return r;
    }
    Watch watch;
    watch.every = o.every;
    watch.row = [&](const StepTexts& t) { r.rows += writer.stepRow(label, t); };
    watch.insight = o.insight;
    watch.cancel = &stopRequested;
    const Outcome outcome = run.run(inputs.steps, watch);
    r.rows += writer.endRow(label, outcome);
    r.failed = outcome.stop == Stop::Failed;
    if (r.failed) r.message = outcome.message;
  } catch (const UsageError& e) {
    r.usage = e.what();
  }
  return r;
}

std::string describe(const RunLabel& label) {
  std::string d;
  for (const auto& [option, value] : label)
    d.append(d.empty() ? "--" : " --").append(option).append(" ").append(value);
  return d;
}

int sweepCommand(const Options& o, std::ostream& out, std::ostream& err, bool terminal) {
  const std::vector<RunInputs> runs = sweepRuns(o);
  std::vector<std::string> swept;
  for (const Axis& a : o.axes) swept.push_back(a.option);
  // The label of run i: its value of every axis, the last axis varying fastest.
  auto labelOf = [&](size_t i) {
    RunLabel label(o.axes.size());
    for (size_t k = o.axes.size(); k-- > 0;) {
      const auto& values = o.axes[k].values;
      label[k] = {o.axes[k].option, values[i % values.size()]};
      i /= values.size();
    }
    return label;
  };
  const RowWriter writer(o.format, swept, o.insight, o.fields);
  out << writer.header();

  const size_t n = runs.size();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t jobs = std::min<size_t>(o.jobs > 0 ? size_t(o.jobs) : cores, n);
  std::vector<std::optional<SweepResult>> results(n);
  std::atomic<size_t> next{0}, done{0};
  std::mutex mutex;
  std::condition_variable ready;
  size_t working = jobs;  // workers still taking runs; under the mutex
  std::vector<std::thread> workers;
  for (size_t j = 0; j < jobs; ++j)
    workers.emplace_back([&] {
      for (size_t i; !stopRequested && (i = next++) < n;) {
        SweepResult r = sweepOne(o, runs[i], labelOf(i), writer);
        {
          std::lock_guard lock(mutex);
          results[i] = std::move(r);
        }
        ++done;
        ready.notify_all();
      }
      {
        std::lock_guard lock(mutex);
        --working;
      }
      ready.notify_all();
    });

  Progress progress(err, terminal, [&](double seconds) {
    const size_t d = done.load();
    return "quorvane sweep: " + std::to_string(d) + "/" + std::to_string(n) + " runs, " +
           rate(double(d) / seconds) + "runs/s";
  });
  int status = kExitNormal;
  for (size_t i = 0; i < n; ++i) {
    SweepResult r;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return results[i].has_value() || working == 0; });
      if (!results[i]) break;  // stopped before this run began
      r = std::move(*results[i]);
      results[i].reset();
    }
    if (r.usage) {
      stopRequested = true;
      progress.say(std::string("quorvane sweep: ") + describe(labelOf(i)) + ": " + *r.usage +
                   "\nTry 'quorvane sweep --help'.\n");
      status = kExitUsage;
      break;
    }
    out << r.rows << std::flush;
    if (r.failed) {
      progress.say(std::string("quorvane: ") + describe(labelOf(i)) + ": " + r.message + "\n");
      status = kExitFailed;
    }
  }
  for (std::thread& w : workers) w.join();
  if (status == kExitUsage) return status;
  return StopOnSignals::status().value_or(status);
}

}  // namespace

bool isSubcommand(std::string_view arg) { return arg == "run" || arg == "sweep"; }

int runSubcommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool errIsTerminal) {
  const bool sweep = args.at(0) == "sweep";
  const std::string name = "quorvane " + args[0];
  const StopOnSignals signals;
  try {
    const Options o = parseOptions(sweep, {args.begin() + 1, args.end()});
    if (o.help) {
      out << usage(sweep);
      return kExitNormal;
    }
    return sweep ? sweepCommand(o, out, err, errIsTerminal)
                 : runCommand(o, out, err, errIsTerminal);
  } catch (const UsageError& e) {
    err << name << ": " << e.what() << "\nTry '" << name << " --help'.\n";
    return kExitUsage;
  }
}

}  // namespace qv::cli
