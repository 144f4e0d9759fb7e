#include "cli/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <stdlib.h>
#include <unistd.h>

#include "cli/headless_run.h"
#include "cli/log_target.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/progress.h"

namespace qv::cli {
namespace {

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

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

// The outcome of a run the window refused to start: nothing was shown.
Outcome refused(const HeadlessRun::Refusal& r) {
  Outcome o;
  o.stop = Stop::Failed;
  o.reason = "input refused: --" + r.option;
  o.message = r.message;
  return o;
}

// A results file is made in a private folder beside the file it replaces, under the
// window's name for it, and moved there once the run ends: the bytes are the
// window's own, and the file is replaced at once.
class LogFile {
 public:
  LogFile(std::string file, LogTarget target) : file_(std::move(file)), target_(std::move(target)) {
    std::filesystem::path parent = std::filesystem::path(target_.path).parent_path();
    if (parent.empty()) parent = ".";
    std::string pattern = (parent / ".quorvane-log-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw UsageError("--log " + file_ + ": cannot write into " + parent.string() + ": " +
                       std::strerror(errno));
    folder_ = pattern;
  }
  ~LogFile() {
    std::error_code ec;
    if (!keepFolder_) std::filesystem::remove_all(folder_, ec);
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  const std::string& folder() const { return folder_; }
  // Moves the file the run wrote onto the target, with the permissions of the file
  // it replaces; gives the reason when that fails. A target that became anything
  // but a regular file meanwhile is left alone, and so is the run's file.
  std::optional<std::string> keep(const std::string& name) {
    const std::string made = folder_ + "/" + name;
    struct stat st;
    if (::lstat(target_.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      keepFolder_ = true;
      return "cannot write " + file_ + ": " + target_.path +
             " is no regular file any more; it is left alone, and the log is in " + made;
    }
    if (target_.replaces) ::chmod(made.c_str(), target_.mode);
    std::error_code ec;
    std::filesystem::rename(made, target_.path, ec);
    if (ec) return "cannot write " + file_ + ": " + ec.message();
    return std::nullopt;
  }

 private:
  std::string file_;
  LogTarget target_;
  std::string folder_;
  bool keepFolder_ = false;
};

// A descriptor of --log's pipe or device, closed at the end.
class LogStream {
 public:
  explicit LogStream(int fd) : fd_(fd) {}
  ~LogStream() { ::close(fd_); }
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The inputs that the window reads as numbers from their texts, by option.
constexpr std::pair<const char*, std::optional<std::string> RunInputs::*> kNumberTexts[] = {
    {"num", &RunInputs::num},
    {"start", &RunInputs::start},
    {"interval", &RunInputs::interval},
    {"exp", &RunInputs::exp},
    {"checkpoint", &RunInputs::checkpoint},
    {"term-multiplier", &RunInputs::termMultiplier},
    {"result-multiplier", &RunInputs::resultMultiplier}};

std::string refusalText(const HeadlessRun::Refusal& r) {
  return "--" + r.option + " \"" + r.text + "\": " + r.message;
}

// The window's failures name no input. One that comes before the first step comes
// from an input read at the start (an exponent that is no number, an interval
// beyond 16 bits): the first input given without which a single step no longer
// fails is the one to name.
std::optional<HeadlessRun::Refusal> culprit(const RunInputs& in, const Outcome& failed) {
  if (failed.step > 0) return std::nullopt;
  for (const auto& [option, field] : kNumberTexts) {
    if (!(in.*field)) continue;
    RunInputs without = in;
    (without.*field).reset();
    HeadlessRun probe;
    if (probe.enter(without)) continue;
    if (probe.run(1, {}).stop != Stop::Failed)
      return HeadlessRun::Refusal{option, failed.message, *(in.*field)};
  }
  return std::nullopt;
}

int runCommand(const Options& o, std::ostream& out, std::ostream& err, bool terminal) {
  for (const auto& [option, field] : kNumberTexts)
    if (const auto& text = o.inputs.*field; text && text->find(',') != std::string::npos)
      err << "quorvane run: --" << option << " \"" << *text
          << "\": the comma is read as a thousands separator, as the window reads it; "
             "quorvane sweep takes a list of values\n";
  HeadlessRun run;
  const RowWriter writer(o.format, {}, o.insight, o.fields);
  const bool table = o.every > 0 || o.format != Format::Text;
  // Decided before any row, so that a refusal leaves nothing written.
  std::optional<LogFile> log;
  std::optional<LogStream> stream;
  if (!o.log.empty()) {
    LogTarget target = logTarget(o.log);
    if (target.kind == LogTarget::Kind::Stream) stream.emplace(target.fd);
    // A write past a file size limit fails and the run reports it, as in the window,
    // instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!stream) log.emplace(o.log, std::move(target));
  }
  int64_t rows = 0;
  auto print = [&](const Outcome& outcome) {
    out << (table ? writer.endRow({}, outcome) : writer.endRecord(outcome)) << std::flush;
    ++rows;
  };
  const auto refusal = run.enter(o.inputs);
  if (table) out << writer.header();
  if (refusal) {
    print(refused(*refusal));
    err << "quorvane run: " << refusalText(*refusal) << "\n";
    return kExitFailed;
  }
  if (log) run.logInto(log->folder());
  if (stream) run.logTo(stream->fd(), o.log);

  std::atomic<int64_t> steps{0};
  const std::optional<int64_t> total =
      o.inputs.steps ? std::optional<int64_t>(*o.inputs.steps) : std::nullopt;
  Progress progress(err, terminal, [&steps, total](double seconds) {
    return progressText("run", steps.load(std::memory_order_relaxed), total, seconds, "steps");
  });
  Watch watch;
  watch.every = o.every;
  watch.row = [&](const StepTexts& t) {
    out << writer.stepRow({}, t);
    ++rows;
  };
  watch.insight = o.insight;
  watch.progress = &steps;
  watch.cancel = &stopRequested;
  Outcome outcome = run.run(o.inputs.steps, watch);
  progress.stop();

  std::optional<std::string> logFailure;
  if (log || stream) {
    const std::string name = run.closeLog();
    if (log && !name.empty()) logFailure = log->keep(name);
  }
  print(outcome);
  if (outcome.stop == Stop::Interrupted)
    err << "quorvane run: stopped by " << signalName(stopSignal.load()) << " at step "
        << outcome.step << "; " << rows << (rows == 1 ? " row" : " rows") << " written\n";
  if (outcome.stop == Stop::Failed) {
    const auto input = culprit(o.inputs, outcome);
    err << "quorvane run: " << (input ? refusalText(*input) : outcome.message) << "\n";
    return kExitFailed;
  }
  if (logFailure) {
    err << "quorvane run: " << *logFailure << "\n";
    return kExitFailed;
  }
  return StopOnSignals::status().value_or(kExitNormal);
}

// What one run of a sweep gives: its rows, and its message for standard error.
struct SweepResult {
  std::string rows;
  int64_t count = 0;  // rows
  std::string message;
  bool failed = false;
  std::optional<std::string> usage;
};

std::string describe(const RunLabel& label) {
  std::string d;
  for (const auto& [option, value] : label)
    d.append(d.empty() ? "--" : " --").append(option).append(" ").append(value);
  return d;
}

SweepResult sweepOne(const Options& o, const RunInputs& inputs, const RunLabel& label,
                     const RowWriter& writer) {
  SweepResult r;
  try {
    HeadlessRun run;
    if (const auto refusal = run.enter(inputs)) {
      r.rows = writer.endRow(label, refused(*refusal));
      r.count = 1;
      const bool swept = std::any_of(label.begin(), label.end(),
                                     [&](const auto& l) { return l.first == refusal->option; });
      r.message = swept ? refusal->message : refusalText(*refusal);
      r.failed = true;
      return r;
    }
    Watch watch;
    watch.every = o.every;
    watch.row = [&](const StepTexts& t) {
      r.rows += writer.stepRow(label, t);
      ++r.count;
    };
    watch.insight = o.insight;
    watch.cancel = &stopRequested;
    const Outcome outcome = run.run(inputs.steps, watch);
    r.rows += writer.endRow(label, outcome);
    ++r.count;
    r.failed = outcome.stop == Stop::Failed;
    if (r.failed) {
      const auto input = culprit(inputs, outcome);
      const bool swept = input && std::any_of(label.begin(), label.end(), [&](const auto& l) {
                           return l.first == input->option;
                         });
      r.message = input && !swept ? refusalText(*input) : outcome.message;
    }
  } catch (const UsageError& e) {
    r.usage = e.what();
  }
  return r;
}

// The runs of a sweep, taken by worker threads in input order and written in that
// order: a run may finish at most kWindowPerJob runs per thread ahead of the
// oldest one not yet written, so the rows waiting take the same memory however
// many runs the sweep makes. Without any thread (a process limit), the calling
// thread makes the runs itself.
class SweepRunner {
 public:
  static constexpr size_t kWindowPerJob = 16;

  SweepRunner(const Options& o, const RowWriter& writer, size_t n, size_t jobs)
      : o_(o), writer_(writer), n_(n), slots_(std::min(n, kWindowPerJob * jobs + 1)) {}

  ~SweepRunner() { finish(); }
  SweepRunner(const SweepRunner&) = delete;
  SweepRunner& operator=(const SweepRunner&) = delete;

  // Starts up to `jobs` threads; gives how many started, and the system's reason
  // when fewer did.
  // The threads take no run before all have started, so that how many start does
  // not depend on how soon the first ones finish.
  size_t start(size_t jobs, std::string& why) {
    std::lock_guard lock(mutex_);
    for (size_t j = 0; j < jobs; ++j) {
      try {
        workers_.emplace_back([this] { work(); });
        ++working_;
      } catch (const std::system_error& e) {
        why = e.code().message();
        break;
      }
    }
    return workers_.size();
  }

  // The result of run i, in order from 0; none when the sweep stopped before it began.
  std::optional<SweepResult> take(size_t i) {
    if (workers_.empty()) {
      if (stopRequested) return std::nullopt;
      return runOf(i);
    }
    std::unique_lock lock(mutex_);
    std::optional<SweepResult>& slot = slots_[i % slots_.size()];
    while (!slot && working_ > 0) ready_.wait(lock);
    if (!slot) return std::nullopt;
    std::optional<SweepResult> r = std::move(slot);
    slot.reset();
    written_ = i + 1;
    lock.unlock();
    room_.notify_all();
    return r;
  }

  // Stops handing out runs; the runs in progress end as interrupted.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    room_.notify_all();
    for (std::thread& w : workers_) w.join();
    workers_.clear();
  }

  size_t started() const { return next_; }

 private:
  SweepResult runOf(size_t i) {
    RunLabel label;
    const std::vector<size_t> place = sweepPlace(o_, i);
    for (size_t k = 0; k < place.size(); ++k)
      label.emplace_back(o_.axes[k].option(), o_.axes[k].value(place[k]));
    SweepResult r;
    try {
      r = sweepOne(o_, sweepRun(o_, i), label, writer_);
    } catch (const UsageError& e) {
      r.usage = e.what();
    }
    ++next_;
    return r;
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // A stop set by a signal wakes no one: the waits look again now and then.
      room_.wait_for(lock, std::chrono::milliseconds(100), [&] {
        return closed_ || stopRequested || taken_ >= n_ || taken_ < written_ + slots_.size();
      });
      if (closed_ || stopRequested || taken_ >= n_) break;
      if (taken_ >= written_ + slots_.size()) continue;
      const size_t i = taken_++;
      lock.unlock();
      SweepResult r = runOf(i);
      lock.lock();
      slots_[i % slots_.size()] = std::move(r);
      ready_.notify_all();
    }
    --working_;
    ready_.notify_all();
  }

  const Options& o_;
  const RowWriter& writer_;
  const size_t n_;
  std::vector<std::optional<SweepResult>> slots_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  size_t taken_ = 0;    // runs handed out; under the mutex
  size_t written_ = 0;  // runs taken by the writer; under the mutex
  size_t working_ = 0;  // threads still taking runs; under the mutex
  bool closed_ = false;
  std::atomic<size_t> next_{0};  // runs begun, for the progress line
};

int sweepCommand(const Options& o, std::ostream& out, std::ostream& err, bool terminal) {
  std::vector<std::string> swept;
  for (const Axis& a : o.axes) swept.push_back(a.option());
  const RowWriter writer(o.format, swept, o.insight, o.fields);
  out << writer.header();

  const size_t n = sweepSize(o);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t jobs = std::min<size_t>(o.jobs > 0 ? size_t(o.jobs) : cores, n);
  SweepRunner runner(o, writer, n, jobs);
  std::string why;
  const size_t started = runner.start(jobs, why);
  if (started < jobs)
    err << "quorvane sweep: " << (o.jobs > 0 ? "--jobs " + std::to_string(o.jobs) + ": " : "")
        << "only " << started << " of " << jobs << " threads could start (" << why << "); "
        << (started ? "the sweep goes on with " + std::to_string(started)
                    : std::string("the sweep goes on in the main thread alone"))
        << "\n";

  std::atomic<size_t> done{0};
  Progress progress(err, terminal, [&](double seconds) {
    return progressText("sweep", int64_t(done.load()), int64_t(n), seconds, "runs");
  });
  int status = kExitNormal;
  int64_t rows = 0;
  auto labelOf = [&](size_t i) {
    RunLabel label;
    const std::vector<size_t> place = sweepPlace(o, i);
    for (size_t k = 0; k < place.size(); ++k)
      label.emplace_back(o.axes[k].option(), o.axes[k].value(place[k]));
    return label;
  };
  for (size_t i = 0; i < n; ++i) {
    std::optional<SweepResult> r = runner.take(i);
    if (!r) break;  // stopped before this run began
    if (r->usage) {
      stopRequested = true;
      progress.say(std::string("quorvane sweep: ") + describe(labelOf(i)) + ": " + *r->usage +
                   "\nTry 'quorvane sweep --help'.\n");
      status = kExitUsage;
      break;
    }
    out << r->rows << std::flush;
    rows += r->count;
    ++done;
    if (r->failed) {
      progress.say(std::string("quorvane sweep: ") + describe(labelOf(i)) + ": " + r->message +
                   "\n");
      status = kExitFailed;
    }
  }
  runner.finish();
  progress.stop();
  if (status == kExitUsage) return status;
  if (const auto signalled = StopOnSignals::status()) {
    err << "quorvane sweep: stopped by " << signalName(stopSignal.load()) << " after "
        << done.load() << " of " << n << " runs; " << rows << (rows == 1 ? " row" : " rows")
        << " written\n";
    return *signalled;
  }
  return status;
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
