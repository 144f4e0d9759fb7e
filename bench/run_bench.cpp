// The speed of a run as a user meets it, against the loops a user would otherwise
// write:
//   - the window: the default series (entry 0, checkpoint = steps, answered Cancel)
//     in the real window, in steps and frames painted per second, with a hash of the
//     texts every step showed (two builds that print the same hash showed the same
//     results);
//   - the arithmetic of the same step without any window work, in ns per step;
//   - the Python decimal loop (bench/peer_series.py) doing the per-step work of a run;
//   - the PARI/GP loop (bench/peer_series.gp) making the same sum, when gp is installed;
//   - the C loops of the same sum (bench/peer_series.c) in GCC's _Decimal128, in
//     __float128 and in MPFR at 94 bits, built beside this program.
// These are the median of nine timed samples after a warm-up, each counting the
// steps it really made; their samples interleave in rounds, and a ratio to a peer
// is the median of the ratios within a round.
// Then the same run logged to its results file (as Ctrl + Test starts it) beside
// the unlogged one, seven alternated pairs after a warm-up of each, the medians and
// the median of the pairs' ratios, with the file's size, beside what building a line
// alone costs and what writing the file's bytes in 1 MiB writes costs per line (the
// two bound the ratio from above).
// And first the prime series (exponent 2, entry 0) beside the natural one, in the
// same window: from the start and from the 10^6-th and 10^7-th prime on (the
// candidate pt set through the run state after a first step), the median of several
// samples after a warm-up; the memory high-water mark of one long prime run; and,
// for the record, what the trial division IsPrime costs per prime at the same points.
//
//   run_bench [steps] [prime-steps] [--window-only | --bare-only | --logged-only
//             | --prime-segment-only [segment [prime | natural]]]
// prime-steps 0 leaves the prime runs out; --window-only times the window alone,
// --bare-only the bare step alone (for a profiler), --logged-only the logged runs
// beside the unlogged ones alone, and --prime-segment-only the primes from the 10^6-th
// beside the natural numbers from 10^6 alone (bench/blackbox's second segment; segment
// k, 2 to 10, starts both at (k - 1) * 10^6 instead; "prime" or "natural" after it
// times that kind alone). Runs on the
// platform QT_QPA_PLATFORM names (offscreen when unset); bench/run_all runs it offscreen and under
// Xvfb.

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bare_step.h"
#include "engine/primes.h"
#include "engine/series.h"
#include "numeric/text.h"
#include "numeric/variant.h"
#include "results/results.h"
#include "ui/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSamples = 9;  // the load of a shared machine comes and goes
constexpr int kLoggedPairs = 7;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Counts the paint events that reach the result box: one per frame that showed a
// new result.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* target) : target_(target) { target->installEventFilter(this); }
  long count() const { return count_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == target_ && event->type() == QEvent::Paint) ++count_;
    return false;
  }

 private:
  QWidget* target_;
  long count_ = 0;
};

struct WindowFigures {
  double stepsPerSecond;
  double framesPerSecond;
  long steps;
  std::string texts;  // what the window shows at the end, for comparing builds
};

// The window shown with its default inputs and a checkpoint after `steps` steps,
// which is answered Cancel. With a folder, the run is logged there: the program
// folder points at it and logging is on as the Ctrl key leaves it, so the start
// block creates the file and every step writes its line.
class DefaultRun {
 public:
  explicit DefaultRun(long steps, const std::string& loggedFolder = {}) {
    form.show();
    form.controls().txSteps.setText(std::to_string(steps));
    form.desktop().setMessageBoxHandler(
        [](const std::string&, int) { return qv::tk::kAnswerCancel; });
    if (!loggedFolder.empty()) {
      form.desktop().setProgramFolder(loggedFolder);
      form.engine().state().blPrint = true;
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  qv::Form1 form;
};

// One default run of `steps` steps in a fresh window, logged when a folder is given.
WindowFigures runInWindow(long steps, const std::string& loggedFolder = {}) {
  DefaultRun run(steps, loggedFolder);
  qv::Form1& form = run.form;
  auto& c = form.controls();
  PaintCounter paints(c.txEnd.widget());
  const auto start = Clock::now();
  c.Command1.click();
  const double seconds = secondsSince(start);
  const long made = form.engine().state().ct;
  const std::string texts = "txEnd \"" + c.txEnd.Text() + "\" txProduct \"" + c.txProduct.Text() +
                            "\" txDivisor \"" + c.txDivisor.Text() + "\" lbSteps \"" +
                            c.lbSteps.Caption() + "\" txSteps tooltip \"" +
                            c.txSteps.ToolTipText() + "\"";
  return {made / seconds, paints.count() / seconds, made, texts};
}

// An untimed run that hashes the texts of txDivisor, txProduct and txEnd at every
// step, through Change handlers (which take every text at once): two builds that
// print the same hash showed the same texts at every step.
uint64_t hashOfEveryStepsTexts(long steps) {
  DefaultRun run(steps);
  auto& c = run.form.controls();
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (qv::tk::TextBox* box : {&c.txDivisor, &c.txProduct, &c.txEnd}) {
    box->Change = [box, &hash] {
      for (char ch : box->Text() + '|')
        hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    };
  }
  c.Command1.click();
  return hash;
}

struct LoggingFigures {
  double unlogged;  // steps per second, median
  double logged;
  double ratio;  // the median of the ratios within a pair
  double lowestRatio, highestRatio;
  long loggedSteps;
  std::uintmax_t fileBytes;
  double lineNs;   // building one line of the default run, median
  double writeNs;  // writing the file's bytes as the run does, in 1 MiB writes, per line
};

// What building the lines alone costs: the values of the default run's first
// thousand steps written into a buffer as the results file does, over and over, in
// ns per line.
double nanosecondsPerLineBuilt(long lines) {
  using namespace qv;
  struct Values {
    Variant den, onumber, rec;
  };
  std::vector<Values> values;
  Decimal sum = Decimal::fromInt(1);
  for (int32_t n = 2; n < 1002; ++n) {
    const Decimal d = Decimal::fromInt(n) * Decimal::fromInt(n);
    const Decimal term = Decimal::fromInt(1) / d;
    sum = sum + term;
    values.push_back({d, sum, term});
  }
  std::vector<char> buffer(ResultsFile::kBufferBytes + kMaxResultsLine);
  const Variant none;
  size_t used = 0, total = 0;
  const auto start = Clock::now();
  for (long i = 0; i < lines; ++i) {
    const Values& v = values[size_t(i % 1000)];
    if (used >= ResultsFile::kBufferBytes) {
      total += used;
      used = 0;
    }
    used += writeResultsLine(buffer.data() + used, SeriesKind::Natural,
                             {0, none, v.den, v.onumber, v.rec});
  }
  const double seconds = secondsSince(start);
  return total + used > 0 ? seconds * 1e9 / double(lines) : 0;
}

// What the system alone asks for the lines: `bytes` written in 1 MiB writes to a
// fresh file in the folder, opened as the results file is, in ns per line of
// `length` bytes.
double nanosecondsPerLineWritten(const std::string& folder, std::uintmax_t bytes, size_t length) {
  const std::string path = folder + "/write-peer.txt";
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  const std::string chunk(qv::ResultsFile::kBufferBytes, 'x');
  const auto start = Clock::now();
  std::uintmax_t written = 0;
  while (written < bytes) {
    const ssize_t n =
        ::write(fd, chunk.data(), size_t(std::min<std::uintmax_t>(chunk.size(), bytes - written)));
    if (n <= 0) break;
    written += std::uintmax_t(n);
  }
  const double seconds = secondsSince(start);
  ::close(fd);
  ::unlink(path.c_str());
  return written == bytes && length > 0 ? seconds * 1e9 / (double(bytes) / double(length)) : 0;
}

// Unlogged and logged runs alternate in pairs after a warm-up of each, so both meet
// the same machine load; the ratio is the median of the ratios within a pair.
LoggingFigures loggedAgainstUnlogged(long steps, int pairs) {
  QTemporaryDir folder;
  const std::string path = folder.path().toStdString();
  runInWindow(steps);  // warm-up
  runInWindow(steps, path);
  std::error_code ec;
  const std::string file = path + "/R(1 + x + x + x + ...)N1D2P2.txt";
  const auto bytes = std::filesystem::file_size(file, ec);
  const size_t lineLength = ec || steps == 0 ? 80 : size_t(bytes / std::uintmax_t(steps));
  std::vector<double> unlogged, logged, ratios, built, writes;
  long loggedSteps = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    unlogged.push_back(runInWindow(steps).stepsPerSecond);
    // The earlier sample's file goes untimed: freeing its pages is no work of a run.
    std::filesystem::remove(file, ec);
    const WindowFigures w = runInWindow(steps, path);
    logged.push_back(w.stepsPerSecond);
    ratios.push_back(logged.back() / unlogged.back());
    loggedSteps = w.steps;
    built.push_back(nanosecondsPerLineBuilt(steps));
    writes.push_back(nanosecondsPerLineWritten(path, ec ? 0 : bytes, lineLength));
  }
  return {median(unlogged),
          median(logged),
          median(ratios),
          *std::min_element(ratios.begin(), ratios.end()),
          *std::max_element(ratios.begin(), ratios.end()),
          loggedSteps,
          ec ? 0 : bytes,
          median(built),
          median(writes)};
}

void printLogging(const LoggingFigures& log, int pairs) {
  std::printf("unlogged_steps_per_second     %.0f\n", log.unlogged);
  std::printf("logged_steps_per_second       %.0f\n", log.logged);
  std::printf("logged_vs_unlogged_ratio      %.2f (median of %d pairs, %.2f to %.2f)\n", log.ratio,
              pairs, log.lowestRatio, log.highestRatio);
  std::printf("logged_steps                  %ld\n", log.loggedSteps);
  std::printf("results_file_bytes            %ju\n", log.fileBytes);
  std::printf("line_built_ns                 %.1f\n", log.lineNs);
  std::printf("line_written_ns               %.1f (1 MiB writes)\n", log.writeNs);
  if (log.lineNs + log.writeNs > 0)
    std::printf("logged_ratio_ceiling          %.2f\n",
                (1e9 / log.unlogged) / (1e9 / log.unlogged + log.lineNs + log.writeNs));
}

// The first run's candidate at the k-th prime: the 10^6-th and 10^7-th primes.
constexpr double kPrime1e6 = 15485863, kPrime1e7 = 179424673;
// The (k * 10^6)-th primes, k = 1..9: where the black box's segments k + 1 start.
constexpr double kPrimeMillions[] = {kPrime1e6, 32452843,  49979687,  67867967, 86028121,
                                     104395301, 122949823, 141650939, 160481183};

// One timed stretch of a run: a fresh window makes its first step (checkpoint 1,
// answered Cancel), the run is moved to `startAt` when one is given (the prime
// candidate pt, or the natural number dn), and then Test continues the run for
// `steps` steps up to the next checkpoint.
double stepsPerSecondOfStretch(bool primes, double startAt, long steps) {
  qv::Form1 form;
  form.show();
  qv::WindowControls& c = form.controls();
  if (primes) c.ckPrime.setValue(1);
  c.txSteps.setText("1");
  form.desktop().setMessageBoxHandler(
      [](const std::string&, int) { return qv::tk::kAnswerCancel; });
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  c.Command1.click();
  qv::RunState& s = form.engine().state();
  if (startAt > 0 && primes) s.pt = startAt;
  if (startAt > 0 && !primes) s.dn = static_cast<int32_t>(startAt);
  s.step = double(steps);
  s.cs = 0;
  const int32_t before = s.ct;
  const auto start = Clock::now();
  c.Command1.click();
  const double seconds = secondsSince(start);
  return (s.ct - before) / seconds;
}

struct PairFigures {
  double natural;  // steps per second, median
  double prime;    // steps per second, median
  double ratio;    // median of the prime / natural ratios of the pairs
};

// A natural and a prime stretch from the same base on, alternated so that both meet
// the same load of the machine: a warm-up pair, then the medians of `samples` pairs.
PairFigures primeBesideNatural(double startAt, long steps, int samples = 7) {
  stepsPerSecondOfStretch(false, startAt, steps / 4);
  stepsPerSecondOfStretch(true, startAt, steps / 4);
  std::vector<double> natural, prime, ratio;
  for (int i = 0; i < samples; ++i) {
    natural.push_back(stepsPerSecondOfStretch(false, startAt, steps));
    prime.push_back(stepsPerSecondOfStretch(true, startAt, steps));
    ratio.push_back(prime.back() / natural.back());
  }
  return {median(natural), median(prime), median(ratio)};
}

// The process's memory high-water mark in kB (VmHWM of /proc/self/status).
long highWaterKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

struct MemoryFigures {
  long atStart = 0;
  std::vector<long> atCheckpoints;  // after 10^6, 2 * 10^6, ..., 10^7 steps
};

// One prime run from 2 with a checkpoint every 10^6 steps, answered OK up to the
// 10th: the high-water mark before it and at every checkpoint.
MemoryFigures primeRunMemory() {
  qv::Form1 form;
  form.show();
  qv::WindowControls& c = form.controls();
  c.ckPrime.setValue(1);
  c.txSteps.setText("1000000");
  MemoryFigures m;
  m.atStart = highWaterKb();
  form.desktop().setMessageBoxHandler([&](const std::string&, int) {
    m.atCheckpoints.push_back(highWaterKb());
    return m.atCheckpoints.size() == 10 ? qv::tk::kAnswerCancel : qv::tk::kAnswerOk;
  });
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  c.Command1.click();
  return m;
}

struct TrialDivisionFigures {
  double microsecondsPerPrime;
  double divisionsPerPrime;
};

// The decimal divisions IsPrime makes for x: one by 2, three more above 10, then the
// trial divisors up to the first that divides or past the square root.
long divisionsOf(double x) {
  if (x == 2) return 0;
  long n = 1;
  if (std::fmod(x, 2) == 0) return n;
  if (x > 10) {
    n += 3;
    if (std::fmod(x, 3) == 0 || std::fmod(x, 5) == 0 || std::fmod(x, 7) == 0) return n;
  }
  const double s = std::sqrt(x);
  for (double d = 2; d <= s; d = d + 1) {
    ++n;
    if (std::fmod(x, d) == 0) break;
  }
  return n;
}

// The next `primes` primes from `from` on found by the trial division alone, as the
// prime source would find them without the generator.
TrialDivisionFigures trialDivisionCost(double from, int primes) {
  long divisions = 0;
  double pt = from;
  const auto start = Clock::now();
  for (int i = 0; i < primes; ++i) {
    while (!qv::IsPrime(pt)) pt = pt + 1;
    pt = pt + 1;
  }
  const double seconds = secondsSince(start);
  for (double x = from; x < pt; x = x + 1) divisions += divisionsOf(x);
  return {seconds * 1e6 / primes, double(divisions) / primes};
}

// One sample of a peer: the rate it measured over the steps it made.
struct PeerSample {
  double stepsPerSecond = 0;
  long steps = 0;
  std::string note;  // why there is no figure
};

// A peer prints "steps N steps_per_second X".
PeerSample readPeer(QProcess& peer) {
  PeerSample f;
  if (!peer.waitForFinished(900000)) {
    peer.kill();
    f.note = "did not finish";
    return f;
  }
  const QStringList words = QString::fromUtf8(peer.readAllStandardOutput())
                                .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "steps") f.steps = words[i + 1].toLong();
    if (words[i] == "steps_per_second") f.stepsPerSecond = words[i + 1].toDouble();
  }
  if (f.stepsPerSecond <= 0)
    f.note = "gave no figure: " + QString::fromUtf8(peer.readAllStandardError()).toStdString();
  return f;
}

// Each call starts the peer afresh, which warms up and then times one sample.
PeerSample pythonPeer(long steps) {
  QProcess python;
  python.start("python3", {QStringLiteral(QV_SOURCE_DIR "/bench/peer_series.py"),
                           QString::number(steps), "1"});
  return readPeer(python);
}

PeerSample gpPeer(long steps) {
  if (QStandardPaths::findExecutable("gp").isEmpty())
    return {0, 0, "gp not installed (Debian package pari-gp)"};
  QProcess gp;
  gp.start("gp", {"-q", "-f", "--default", "colors=no"});
  const std::string input = "read(\"" QV_SOURCE_DIR "/bench/peer_series.gp\");\npeer(" +
                            std::to_string(steps) + ", 1);\nquit\n";
  gp.write(input.c_str());
  gp.closeWriteChannel();
  return readPeer(gp);
}

// The C loops, built beside this program (bench/CMakeLists.txt).
PeerSample cPeer(const char* program, const char* type, long steps) {
  const QString path = QCoreApplication::applicationDirPath() + "/" + program;
  if (!QFileInfo(path).isExecutable())
    return {0, 0, std::string(program) + " not built (MPFR needs libmpfr-dev)"};
  QProcess peer;
  peer.start(path, {type, QString::number(steps), "1"});
  return readPeer(peer);
}
PeerSample decimal128Peer(long steps) { return cPeer("peer_series_c", "decimal128", steps); }
PeerSample float128Peer(long steps) { return cPeer("peer_series_c", "float128", steps); }
PeerSample mpfrPeer(long steps) { return cPeer("peer_series_mpfr", "mpfr", steps); }

// A peer's samples and the window's ratio to it in each round.
struct PeerFigures {
  PeerFigures(const char* n, PeerSample (*s)(long)) : name(n), sample(s) {}
  const char* name;
  PeerSample (*sample)(long steps);
  std::vector<double> rates, ratios;
  long steps = 0;
  std::string note;

  void add(long windowSteps, double window) {
    if (!note.empty()) return;
    const PeerSample s = sample(windowSteps);
    if (s.stepsPerSecond <= 0) {
      note = s.note;
      return;
    }
    steps = s.steps;
    rates.push_back(s.stepsPerSecond);
    ratios.push_back(window / s.stepsPerSecond);
  }

  void print() const {
    if (rates.empty()) {
      std::printf("%-30s skipped: %s\n", name, note.c_str());
      return;
    }
    std::printf("%-30s %.0f steps/s (%ld steps a sample)\n", name, median(rates), steps);
    std::printf("  window / %-20s %.2f (rounds %.2f to %.2f)\n", name, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
  }
};

}  // namespace

void primeRuns(long steps) {
  const MemoryFigures m = primeRunMemory();  // first, so the high-water mark is its own
  // Beside each prime stretch a natural one from the same base on (from 2, and from
  // the number of the prime). Past 10^15 the squares take the slower way through pow
  // and the 15-digit rounding, for both kinds alike.
  const struct {
    const char* name;
    double startAt;
  } starts[] = {
      {"from 2", 0}, {"from the 1e6th prime", kPrime1e6}, {"from the 1e7th prime", kPrime1e7}};
  std::printf("prime_stretch_steps           %ld (medians of 7 alternated pairs after a warm-up)\n",
              steps);
  for (const auto& start : starts) {
    const PairFigures f = primeBesideNatural(start.startAt, steps);
    std::printf("prime_run %-22s %.0f steps/s, natural %.0f steps/s, prime/natural %.2f\n",
                start.name, f.prime, f.natural, f.ratio);
  }
  if (!m.atCheckpoints.empty()) {
    const auto [low, high] = std::minmax_element(m.atCheckpoints.begin(), m.atCheckpoints.end());
    std::printf(
        "prime_run_vmhwm_kb            start %ld, after 1e6 steps %ld, after %zue6 steps %ld\n",
        m.atStart, m.atCheckpoints.front(), m.atCheckpoints.size(), m.atCheckpoints.back());
    std::printf("prime_run_vmhwm_spread        %.2f %% over the %zu checkpoints (highest %ld kB)\n",
                100.0 * double(*high - *low) / double(*low), m.atCheckpoints.size(), *high);
  }
  const struct {
    const char* name;
    double from;
    int primes;
  } points[] = {{"from 2", 2, 100000},
                {"from the 1e6th prime", kPrime1e6, 2000},
                {"from the 1e7th prime", kPrime1e7, 300}};
  for (const auto& p : points) {
    const TrialDivisionFigures t = trialDivisionCost(p.from, p.primes);
    std::printf("trial_division %-22s %.2f us per prime (%.0f decimal divisions; %d primes)\n",
                p.name, t.microsecondsPerPrime, t.divisionsPerPrime, p.primes);
  }
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const long steps = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long primeSteps = argc > 2 ? std::atol(argv[2]) : 1000000;
  const bool windowOnly = argc > 3 && std::string(argv[3]) == "--window-only";
  if (argc > 3 && std::string(argv[3]) == "--bare-only") {
    std::vector<double> ns;
    for (int i = 0; i <= kSamples; ++i) ns.push_back(qv::bench::nanosecondsPerBareStep(steps));
    std::printf("bare step (no window)          %.1f ns\n", median(ns));
    return 0;
  }

  if (argc > 3 && std::string(argv[3]) == "--prime-segment-only") {
    // A black-box benchmark's segment offscreen (the second unless given): the primes
    // from the (k - 1) * 10^6-th beside the natural numbers from (k - 1) * 10^6,
    // alternated.
    const int segment = std::clamp(argc > 4 ? std::atoi(argv[4]) : 2, 2, 10);
    const double naturalAt = (segment - 1) * 1e6, primeAt = kPrimeMillions[segment - 2];
    if (argc > 5) {  // one kind alone, for a profiler
      const bool primes = std::string(argv[5]) == "prime";
      std::vector<double> rates;
      for (int i = 0; i < kSamples; ++i)
        rates.push_back(stepsPerSecondOfStretch(primes, primes ? primeAt : naturalAt, steps));
      std::printf("%s alone                  %.1f ns a step\n", primes ? "prime  " : "natural",
                  1e9 / median(rates));
      return 0;
    }
    stepsPerSecondOfStretch(false, naturalAt, steps / 4);
    stepsPerSecondOfStretch(true, primeAt, steps / 4);
    std::vector<double> natural, prime, ratio;
    for (int i = 0; i < kSamples; ++i) {
      natural.push_back(stepsPerSecondOfStretch(false, naturalAt, steps));
      prime.push_back(stepsPerSecondOfStretch(true, primeAt, steps));
      ratio.push_back(prime.back() / natural.back());
    }
    std::printf("natural from %d * 10^6          %.1f ns a step\n", segment - 1,
                1e9 / median(natural));
    std::printf("prime from the %d * 10^6-th     %.1f ns a step\n", segment - 1,
                1e9 / median(prime));
    std::printf("  prime / natural              %.3f (%.3f to %.3f)\n", median(ratio),
                *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()));
    return 0;
  }

  if (argc > 3 && std::string(argv[3]) == "--logged-only") {
    printLogging(loggedAgainstUnlogged(steps, kLoggedPairs), kLoggedPairs);
    return 0;
  }

  runInWindow(steps);  // warm-up
  std::vector<double> rates, fps, bare, windowToBare;
  WindowFigures last{};
  if (windowOnly) {
    for (int i = 0; i < kSamples; ++i) rates.push_back(runInWindow(steps).stepsPerSecond);
    std::printf("window                         %.0f steps/s, %.0f ns a step\n", median(rates),
                1e9 / median(rates));
    return 0;
  }
  if (primeSteps > 0) primeRuns(primeSteps);

  // The rounds interleave the samples: each times the window, the bare step and
  // every peer once, so a load that comes and goes meets them all alike; the ratio
  // to a peer is taken within each round.
  qv::bench::nanosecondsPerBareStep(steps);  // warm-up
  PeerFigures python{"python_decimal", pythonPeer};
  PeerFigures gp{"pari_gp", gpPeer};
  PeerFigures decimal128{"c_decimal128", decimal128Peer};
  PeerFigures float128{"c_float128", float128Peer};
  PeerFigures mpfr{"c_mpfr_94_bits", mpfrPeer};
  for (int i = 0; i < kSamples; ++i) {
    last = runInWindow(steps);
    rates.push_back(last.stepsPerSecond);
    fps.push_back(last.framesPerSecond);
    bare.push_back(qv::bench::nanosecondsPerBareStep(steps));
    windowToBare.push_back(last.stepsPerSecond * bare.back() * 1e-9);
    python.add(steps, last.stepsPerSecond);
    gp.add(steps, last.stepsPerSecond);
    decimal128.add(steps, last.stepsPerSecond);
    float128.add(steps, last.stepsPerSecond);
    mpfr.add(steps, last.stepsPerSecond);
  }
  const LoggingFigures log = loggedAgainstUnlogged(steps, kLoggedPairs);

  const double window = median(rates);
  std::printf("platform                       %s\n", qPrintable(QApplication::platformName()));
  std::printf("window                         %.0f steps/s (%ld steps a sample), %.0f ns a step\n",
              window, last.steps, 1e9 / window);
  std::printf("window frames painted          %.1f per second\n", median(fps));
  std::printf("window shows at the end        %s\n", last.texts.c_str());
  std::printf("window texts of every step     FNV-1a %016llx\n",
              static_cast<unsigned long long>(hashOfEveryStepsTexts(steps)));
  std::printf("bare step (no window)          %.1f ns\n", median(bare));
  std::printf("  window / bare step           %.2f (rounds %.2f to %.2f)\n", median(windowToBare),
              *std::min_element(windowToBare.begin(), windowToBare.end()),
              *std::max_element(windowToBare.begin(), windowToBare.end()));
  python.print();
  gp.print();
  decimal128.print();
  float128.print();
  mpfr.print();
  printLogging(log, kLoggedPairs);
  return 0;
}
