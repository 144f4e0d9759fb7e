#pragma once
// The series engine: the run state and the procedures that run a series on the
// window's controls. RunSeries makes one term per step and shows it; the Test
// handler (Command1_Click, engine/commands.h) starts or continues a run; ClearRun
// resets after End/Clear.
//
// Flow of a call: Command1_Click -> LockInputs -> RunSeries -> [start block B1..B13]
// -> steps S1..S17 (denominator, term, combination, zero test, shown result,
// counters, results line, checkpoint, stop and convergence tests, pending events)
// -> one of the endings E1..E3. Failures are caught inside the call (failures.cpp).

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/primes.h"
#include "engine/run_state.h"
#include "engine/series_kind.h"
#include "engine/step_observer.h"
#include "form/window_controls.h"
#include "numeric/error.h"
#include "results/results.h"
#include "toolkit/desktop.h"

namespace qv {

// A term below it counts as zero ("~0"); a denominator above it as infinite.
inline constexpr double kZeroThreshold = 1.08888694504184E-27;
inline constexpr double kInfinityThreshold = 1.08888694504184E+27;
inline constexpr double kLimitStart = 1E+300;

// The answer to a multiplier beyond the decimal range, from a run's shown result and
// from the multiplier buttons alike.
inline constexpr const char* kMultipleMaximum = "The multiple exceeds the Quorvane maximum.";

// The thresholds as the decimals they compare as (a double meets a decimal as the
// decimal it converts to), converted once.
const Decimal& zeroThreshold();
const Decimal& infinityThreshold();

// What makes a run's results, kept so that the run can be made again elsewhere: the
// run state its start block left, the controls its steps read, and every change of
// the term multiplier with the step after which it took effect. The result
// multiplier, the square root and the Reciprocal box change only what is shown (the
// analysis is told of them as they are; the watcher hears of a new result multiplier).
struct RunRecording {
  bool started = false;  // a start block completed since the last clear
  RunState start;
  int seriesType = 0;  // cbType.ListIndex
  int primesOnly = 0;  // ckPrime.Value
  int sequence = 0;    // cbSequence.ListIndex
  int squareRoot = 0;  // ckSqrt.Value, which the analysis is told of
  struct Multiplier {
    int32_t afterStep;
    Variant value;
  };
  std::vector<Multiplier> termMultipliers;
};

class SeriesEngine {
 public:
  SeriesEngine(WindowControls& controls, tk::Desktop& desktop);

  RunState& state() { return s_; }
  const RunState& state() const { return s_; }
  WindowControls& controls() { return c_; }
  const WindowControls& controls() const { return c_; }
  tk::Desktop& desktop() { return desktop_; }

  void RunSeries();
  void ClearRun();
  void LockInputs();
  void UnlockInputs();

  // True while a call of RunSeries executes. Clicks on Test and Iterate are then
  // ignored and End/Clear only requests the stop: a nested start would restart the
  // series under the running loop, and a clear under a running step would leave a
  // half-filled state.
  bool running() const { return running_; }
  // True while the checkpoint's "Continue?" awaits its answer.
  bool atCheckpoint() const { return atCheckpoint_; }
  // How many calls of RunSeries have begun; tells one call from the next.
  long calls() const { return calls_; }
  // How many of the steps made since the engine was made were quiet steps (see
  // quietSteps below): for tests and benchmarks.
  long quietStepsMade() const { return quietStepsMade_; }

  // The name of the results file the window's inputs give now; kTypeMismatch when
  // the numerator or the start value is no number.
  std::string resultsFileNameOfInputs() const;
  // The name of the results file the run writes to; empty while none is open.
  std::string_view resultsFileOpen() const {
    return resultsFile_.isOpen() ? std::string_view(resultsName_) : "";
  }
  // The full path of the results file the run writes to; empty while none is open.
  std::string resultsFilePath() const {
    if (!resultsFile_.isOpen()) return {};
    return resultsFolder_.empty() ? resultsName_ : resultsFolder_ + "/" + resultsName_;
  }
  // How many of its lines wait in the program, not yet written (at most about a
  // millisecond's worth, and only while a call of RunSeries executes), once the
  // write under way has ended.
  long resultsLinesWaiting() { return resultsFile_.linesWaiting(); }

  // How the last call of the run ended; none after a clear or while a new series
  // makes its first call.
  const std::optional<CallEnding>& lastEnding() const { return lastEnding_; }

  // The run since its start, as RunRecording says; not started after a clear.
  const RunRecording& recording() const { return recording_; }
  // The term multiplier (MultP) took a new value: it counts from the next step on.
  // The watcher hears of it too.
  void noteTermMultiplier() {
    if (recording_.started) recording_.termMultipliers.push_back({s_.ct, s_.MultP});
    if (observer_) observer_->termMultiplierChanged();
  }

  // A logged run writes its lines into `fd` (a pipe or a device; -1: none, the
  // default) in place of a file of the results folder; `path` names it. Each
  // opening of the results file takes a duplicate of it.
  void setResultsDescriptor(int fd, std::string path) {
    resultsDescriptor_ = fd;
    resultsDescriptorPath_ = std::move(path);
  }

  // The one watcher told of every step, every call's ending and every clear; null
  // (the default) for none. The engine does not own it.
  void setStepObserver(StepObserver* observer) { observer_ = observer; }
  StepObserver* stepObserver() const { return observer_; }

 private:
  enum class Ending { Continue, Stop, End };  // E1 stop, E3 end; failures are E2

  void startBlock();
  Ending step();
  // Steps that only compute (engine/series_quiet.cpp): those before the next one that
  // a watcher, a checkpoint, the event pump or an ending needs, each made as step()
  // makes it, with the numbers they carry in locals and the controls set once, to the
  // last step's texts. Nothing reads the controls or the state between two steps
  // without events, so this is the same as making them one by one.
  void quietSteps();
  template <bool Prime>
  int32_t quietStepsOf(int32_t room);
  void endCall(bool repaint);

  // A natural number's or a prime's power as the denominator: a whole exponent's
  // power as power() makes it, without the variants between (and past 2^53 without
  // pow where its rounding cannot change the decimal).
  static Decimal powerOfBase(double base, const Variant& exponent) {
    if (exponent.kind() == Variant::Kind::Double) {
      double r;
      if (exactWholePower(base, exponent.asDouble(), r)) return Decimal::fromWholeDouble(r);
      Decimal d;
      if (wholePowerAsDecimal(base, exponent.asDouble(), d)) return d;
    }
    return Decimal::fromDouble(power(Variant(base), exponent));
  }

  // Denominator sources (S1) and the start of their state (B7).
  void naturalDenominator();
  void factorialDenominator();
  void fibonacciDenominator();
  void primeDenominator();

  // Operator patterns: the sign states at the start of a run (B12) and the
  // combination of a term into the result (S5).
  void startSignStates();
  void combineTerm();

  // The results file: opened at the start of a logged run (B9), one line per step
  // (S9), closed by ClearRun and by the end of the program. Its lines wait in the
  // program for a millisecond at most (results_log.cpp).
  void openResultsFile();
  void writeResultsLine();
  void handOffWaitingLines();  // kFileAccess when a write failed
  bool handedLinesOverdue() const;
  void awaitHandedLines();   // kFileAccess when their write failed
  void linesFailed();        // the lines a failed write left wait as due ones
  void writeWaitingLines();  // kFileAccess when the write fails
  void writeWaitingLinesQuietly() noexcept;
  void closeResultsFile();

  // Failure handlings (failures.cpp).
  void reportStepFailure(const RunError& e);        // ends the call (E2)
  void reportMultiplierFailure(const RunError& e);  // lets the step go on at S8
  void showResult();                                // S7c and S7d

  // The exponent dPower as power() takes it in S1. Inline, for the text already read.
  const Variant& exponent() {
    if (exponentRead_ && s_.dPower.kind() == Variant::Kind::Text &&
        sameText(s_.dPower.asText(), exponentText_))
      return exponentAsNumber_;
    return readExponent();
  }
  const Variant& readExponent();
  // Short texts compared without a library call.
  static bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  // The numerator as the decimal a step divides (S2). The conversion of the same
  // double always gives the same decimal, so it is made once per value; inline for
  // the value converted already.
  const Decimal& numeratorAsDecimal() {
    if (numConverted_ && std::bit_cast<uint64_t>(convertedNum_) == std::bit_cast<uint64_t>(s_.num))
      return numAsDecimal_;
    return convertNumerator();
  }
  const Decimal& convertNumerator();

  WindowControls& c_;
  tk::Desktop& desktop_;
  RunState s_;
  bool running_ = false;
  bool atCheckpoint_ = false;
  long calls_ = 0;
  long quietStepsMade_ = 0;
  StepObserver* observer_ = nullptr;
  RunRecording recording_;
  std::optional<CallEnding> lastEnding_;
  // Why the current call is ending: set where a step decides it (S6, S7d, S12, S14,
  // S17); a stop that no step asked for is a pause.
  CallEnd cause_ = CallEnd::Paused;
  double convertedNum_ = 0;
  bool numConverted_ = false;
  Decimal numAsDecimal_;
  bool exponentRead_ = false;
  std::string exponentText_;  // the text of dPower exponentAsNumber_ was read from
  Variant exponentAsNumber_;
  ResultsFile resultsFile_;
  // The pump's look at the clock before the first line waiting, and before the
  // first of those last handed to the writer.
  tk::Desktop::Clock::time_point linesSince_{}, handedSince_{};
  std::string resultsName_;    // of the file last opened
  std::string resultsFolder_;  // where it was opened
  int resultsDescriptor_ = -1;
  std::string resultsDescriptorPath_;
  // The thresholds as a step compares with them, held here rather than behind a
  // function's first-call guard.
  const Decimal zeroAt_ = zeroThreshold();
  const Decimal infinityAt_ = infinityThreshold();
  // The prime source's search: the first prime from pt upward, as IsPrime finds it.
  NextPrime nextPrime_;
};

}  // namespace qv
