// The speed of a run as a user meets it, against the loops a user would otherwise
// write, all measured in one round:
//   - the window: the default series (entry 0, checkpoint = steps, answered Cancel)
//     in the real window, in steps and frames painted per second;
//   - the arithmetic of the same step without any window work, in ns per step;
//   - the Python decimal loop (bench/peer_series.py) doing the per-step work of a run;
//   - the PARI/GP loop (bench/peer_series.gp) making the same sum, when gp is installed.
// Each figure is the median of kSamples timed samples after a warm-up, each
// counting the steps it really made; the samples of all of them interleave in
// rounds, and the ratios are the median of the ratios within a round. The window's final texts are printed so that two
// builds can be compared for identical results.
//
//   run_bench [steps] [--window-only]
// --window-only times the window alone (for a profiler). Runs on the platform QT_QPA_PLATFORM names (offscreen when unset); bench/run_all
// runs it offscreen and under Xvfb.

#include <QApplication>
#include <QEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/series.h"
#include "numeric/text.h"
#include "numeric/variant.h"
#include "ui/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSamples = 5;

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

struct WindowSample {
  double stepsPerSecond;
  double framesPerSecond;
  long steps;
  std::string texts;  // what the window shows at the end, for comparing builds
};

// The window shown with its default inputs and a checkpoint after `steps` steps,
// which is answered Cancel.
class DefaultRun {
 public:
  explicit DefaultRun(long steps) {
    form.show();
    form.controls().txSteps.setText(std::to_string(steps));
    form.desktop().setMessageBoxHandler([](const std::string&, int) { return qv::tk::kAnswerCancel; });
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  qv::Form1 form;
};

WindowSample runInWindow(long steps) {
  DefaultRun run(steps);
  qv::Form1& form = run.form;
  auto& c = form.controls();
  PaintCounter paints(c.txEnd.widget());
  const auto start = Clock::now();
  c.Command1.click();
  const double seconds = secondsSince(start);
  const long made = form.engine().state().ct;
  const std::string texts = "txEnd \"" + c.txEnd.Text() + "\" txProduct \"" + c.txProduct.Text() +
                            "\" txDivisor \"" + c.txDivisor.Text() + "\" lbSteps \"" + c.lbSteps.Caption() +
                            "\" txSteps tooltip \"" + c.txSteps.ToolTipText() + "\"";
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
      for (char ch : box->Text() + '|') hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    };
  }
  c.Command1.click();
  return hash;
}

// The arithmetic of one default step with nothing shown: power in double, converted
// to decimal, the term, the multipliers, the sum, the two thresholds, the negated
// total and the convergence test.
double nanosecondsPerBareStep(long steps) {
  using namespace qv;
  const Variant dPower = Variant::text("2");
  const Decimal multP = Decimal::fromInt(1), multE = Decimal::fromInt(1);
  const Decimal numerator = Decimal::fromDouble(1.0);  // converted once per value
  Decimal onumber = Decimal::fromInt(1), rnumber;
  double lastnumber = 0;
  int32_t dn = 2;
  long guard = 0;
  const auto start = Clock::now();
  for (long i = 0; i < steps; ++i) {
    const Decimal den = Decimal::fromDouble(power(Variant::int32(dn), dPower));
    const Decimal rec = numerator / den * multP;
    onumber = onumber + rec;
    if (Decimal::compare(rec, zeroThreshold()) < 0) break;
    rnumber = rnumber - rec;
    const Decimal shown = onumber * multE;
    if (Decimal::compare(den, infinityThreshold()) > 0) break;
    guard += shown.scale();
    const double current = onumber.toDouble();
    if (onumber.equalsDouble(lastnumber, current)) break;
    lastnumber = current;
    ++dn;
  }
  const double seconds = secondsSince(start);
  if (guard == 42) std::puts("");
  return seconds * 1e9 / double(steps);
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
  const QStringList words = QString::fromUtf8(peer.readAllStandardOutput()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "steps") f.steps = words[i + 1].toLong();
    if (words[i] == "steps_per_second") f.stepsPerSecond = words[i + 1].toDouble();
  }
  if (f.stepsPerSecond <= 0) f.note = "gave no figure: " + QString::fromUtf8(peer.readAllStandardError()).toStdString();
  return f;
}

// Each call starts the peer afresh, which warms up and then times one sample.
PeerSample pythonPeer(long steps) {
  QProcess python;
  python.start("python3", {QStringLiteral(QV_SOURCE_DIR "/bench/peer_series.py"), QString::number(steps), "1"});
  return readPeer(python);
}

PeerSample gpPeer(long steps) {
  if (QStandardPaths::findExecutable("gp").isEmpty()) return {0, 0, "gp not installed (Debian package pari-gp)"};
  QProcess gp;
  gp.start("gp", {"-q", "-f", "--default", "colors=no"});
  const std::string input = "read(\"" QV_SOURCE_DIR "/bench/peer_series.gp\");\npeer(" + std::to_string(steps) + ", 1);\nquit\n";
  gp.write(input.c_str());
  gp.closeWriteChannel();
  return readPeer(gp);
}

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
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const long steps = argc > 1 ? std::atol(argv[1]) : 1000000;
  const bool windowOnly = argc > 2 && std::string(argv[2]) == "--window-only";

  runInWindow(steps);  // warm-up
  std::vector<double> rates, fps, bare;
  WindowSample last{};
  if (windowOnly) {
    for (int i = 0; i < kSamples; ++i) rates.push_back(runInWindow(steps).stepsPerSecond);
    std::printf("window                         %.0f steps/s, %.0f ns a step\n", median(rates), 1e9 / median(rates));
    return 0;
  }
  // The rounds interleave the samples: each times the window, the bare step and
  // every peer once, so a load that comes and goes meets them all alike; the ratio
  // to a peer is taken within each round.
  nanosecondsPerBareStep(steps);  // warm-up
  PeerFigures python{"python_decimal", pythonPeer};
  PeerFigures gp{"pari_gp", gpPeer};
  for (int i = 0; i < kSamples; ++i) {
    last = runInWindow(steps);
    rates.push_back(last.stepsPerSecond);
    fps.push_back(last.framesPerSecond);
    bare.push_back(nanosecondsPerBareStep(steps));
    python.add(steps, last.stepsPerSecond);
    gp.add(steps, last.stepsPerSecond);
  }

  const double window = median(rates);
  std::printf("platform                       %s\n", qPrintable(QApplication::platformName()));
  std::printf("window                         %.0f steps/s (%ld steps a sample), %.0f ns a step\n", window, last.steps,
              1e9 / window);
  std::printf("window frames painted          %.1f per second\n", median(fps));
  std::printf("window shows at the end        %s\n", last.texts.c_str());
  std::printf("window texts of every step     FNV-1a %016llx\n", static_cast<unsigned long long>(hashOfEveryStepsTexts(steps)));
  std::printf("bare step (no window)          %.1f ns\n", median(bare));
  python.print();
  gp.print();
  return 0;
}
