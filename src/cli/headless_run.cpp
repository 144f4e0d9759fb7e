/*
 * Runs a series by working the window's own controls and click handlers without a display, then
 * turns what they show into row texts and an Outcome. The inputs are entered first, logging is
 * switched on next if wanted, then the run is made and the log closed. During a run an observer
 * attached to the engine receives the steps, hands out rows and pauses the run at a limit or a
 * cancel request. Message boxes are answered at once and their texts collected in messages_, which
 * both entering and running clear first and read afterwards to explain a refusal or failure.
 */
#include "cli/headless_run.h"

#include <algorithm>

#include "engine/commands.h"
#include "engine/run_terms.h"
#include "engine/series_kind.h"
#include "numeric/variant.h"

namespace qv::cli {
namespace {

// Must match the engine's question exactly: a checkpoint box with another text would be recorded
// as a message instead.
constexpr const char* kCheckpointQuestion = "Continue?";

// A result of another kind than decimal as the decimal it converts to; 0 when it
// has none (the analysis never makes a run fail).
Decimal decimalOf(const Variant& v) {
  try {
    Decimal converted;
    return toDecimal(v, converted);
  } catch (const RunError&) {
    return Decimal{};
  }
}

// What the analysis is told of the run (the Insight window tells it the same).
insight::RunDescription runDescription(const RunTerms& t) {
  insight::RunDescription d{std::nullopt, t.numerator,  t.wholePower, t.resultMultiplier,
                            t.squareRoot, t.primePower, std::nullopt};
  if (t.natural)
    d.naturalBase = insight::NaturalBase{t.natural->first, t.natural->interval, t.natural->power};
  if (t.special)
    d.specialBase = insight::SpecialBase{t.special->factorial, t.special->first,
                                         t.special->interval, t.special->power};
  return d;
}

std::string atStep(int32_t step) { return std::string("at step ").append(std::to_string(step)); }

}  // namespace

// Sees every step: feeds the analysis and the progress count, hands out the rows
// asked for, and pauses the run as the Pause button does once it has made its steps.
class HeadlessRun::Observer final : public StepObserver {
 public:
  // A limit of 0 stands for none. The run and the watch are held by reference and must outlive the
  // observer.
  Observer(HeadlessRun& run, std::optional<int32_t> limit, const Watch& watch)
      : run_(run), limit_(limit.value_or(0)), watch_(watch) {
    if (watch.insight) analyzer_ = std::make_unique<insight::Analyzer>();
    // 0 means no row is due, which holds unless both an interval and a receiver are given.
    nextRow_ = watch.every > 0 && watch.row ? watch.every : 0;
  }

  void runStarted() override {
    if (analyzer_) analyzer_->reset();
  }
  void stepMade(const StepView& step) override {
    // The analysis comes first, so it has taken the step at which look may pause the run.
    if (analyzer_) analyze(step);
    if (step.step >= nextLook_) look(step.step);
  }
  // Without the analysis only the looks need a step: the engine skips the rest.
  void lookNext(int32_t step) {
    nextLook_ = step;
    if (!analyzer_) wantStepsFrom(step);
  }
  void callEnded(const CallEnding& ending) override { ending_ = ending; }
  void runCleared() override {}

  bool limitReached() const { return limitReached_; }
  bool cancelled() const { return cancelled_; }
  const std::optional<CallEnding>& ending() const { return ending_; }
  insight::Analyzer* analyzer() const { return analyzer_.get(); }

 private:
  // The progress count and a given-up sweep are looked at every so many steps, a
  // row and the limit at their own steps: most steps cost one comparison in the engine.
  static constexpr int32_t kLookStride = 4096;

  void analyze(const StepView& step) {
    // The count is 0 only before the first step after a reset, so the run is described once, ahead
    // of its steps.
    if (analyzer_->steps() == 0)
      analyzer_->describeRun(runDescription(runTermsOf(run_.engine(), step.step)));
    if (step.result.kind() == Variant::Kind::Decimal)
      analyzer_->addStep(step.step, step.result.asDecimal(), step.term, step.denominator);
    else
      analyzer_->addStep(step.step, decimalOf(step.result), step.term, step.denominator);
  }

  void look(int32_t step) {
    // Relaxed order is enough: the count is for display and no other data is published through it.
    if (watch_.progress) watch_.progress->store(step, std::memory_order_relaxed);
    // The row comes before the limit test, so a limit that falls on a row step still gets its row.
    if (step == nextRow_) {
      watch_.row(run_.texts());
      // When adding the interval would overflow, the next row becomes 0 and no more are handed
      // out.
      nextRow_ = step <= INT32_MAX - watch_.every ? step + watch_.every : 0;
    }
    // The limit wins when a cancel request is seen at the same step, so the run ends as limited,
    // not interrupted. The cancelled_ test keeps a later look from clicking pause again.
    if (step == limit_) {
      limitReached_ = true;
      Command3_Click(run_.engine());
    } else if (watch_.cancel && watch_.cancel->load(std::memory_order_relaxed) && !cancelled_) {
      cancelled_ = true;
      Command3_Click(run_.engine());
    }
    // Picks the nearest of stride, row and limit; a row or limit of 0 or already passed drops out.
    // With rows every 1000 and a limit of 2500, the look at step 1 leads to 1000, then 2000, then
    // 2500.
    int32_t next = step <= INT32_MAX - kLookStride ? step + kLookStride : INT32_MAX;
    if (nextRow_ > step) next = std::min(next, nextRow_);
    if (limit_ > step) next = std::min(next, limit_);
    lookNext(next);
  }

  HeadlessRun& run_;
  int32_t limit_;
  const Watch& watch_;
  int32_t nextRow_ = 0;
  // Starting at 1 makes the first step a look, which then schedules the others.
  int32_t nextLook_ = 1;
  bool limitReached_ = false;
  bool cancelled_ = false;
  std::optional<CallEnding> ending_;
  std::unique_ptr<insight::Analyzer> analyzer_;
};

HeadlessRun::HeadlessRun() {
  // Set before the session loads, so that a box raised while loading is answered too. The handler
  // captures this, so the object has to stay at its address.
  desktop().setMessageBoxHandler(
      [this](const std::string& text, int kind) { return answer(text, kind); });
  session_.load();
}

// The observer is a local of run. Should an exception leave run before it detaches the observer,
// the engine lets go of the pointer here.
HeadlessRun::~HeadlessRun() { engine().setStepObserver(nullptr); }

// Every box is answered with OK, so a checkpoint lets the run go on after the optional callback,
// and any other text is kept as a message.
int HeadlessRun::answer(const std::string& text, int kind) {
  if (kind == tk::kMbOkCancelExclamation && text == kCheckpointQuestion) {
    if (atCheckpoint) atCheckpoint();
  } else {
    messages_.push_back(text);
  }
  return tk::kAnswerOk;
}

// Sets the series choices first, because they decide which boxes accept input, then types the
// texts in table order. The first refusal ends the entry with the later inputs not typed; a closed
// box or an overlong text throws UsageError instead.
std::optional<HeadlessRun::Refusal> HeadlessRun::enter(const RunInputs& in) {
  WindowControls& c = controls();
  messages_.clear();
  if (in.source == Source::Factorial) c.cbType.setListIndex(kFactorialEntry);
  if (in.source == Source::Fibonacci) c.cbType.setListIndex(kFibonacciEntry);
  if (in.source == Source::Prime) c.ckPrime.setValue(1);
  if (in.reciprocal) c.ckReciprocal.setValue(*in.reciprocal ? 1 : 0);
  if (in.pattern) c.cbSequence.setListIndex(*in.pattern);

  struct Typed {
    const char* option;
    const std::optional<std::string>& text;
    tk::TextBox& box;
    const char* closed;  // why the window does not let one type into the box
  };
  // The start value goes before the exponent, whose "0" disables it.
  const Typed typed[] = {
      {"num", in.num, c.txNum, "the numerator is an input of a reciprocal series only"},
      {"start", in.start, c.txDenom, "the start value is an input of the natural numbers only"},
      {"interval", in.interval, c.txInterval,
       "the interval is no input of a Fibonacci or prime series"},
      {"exp", in.exp, c.txPower, "the exponent takes no input here"},
      {"checkpoint", in.checkpoint, c.txSteps, "the checkpoint takes no input here"},
      {"term-multiplier", in.termMultiplier, c.txMultP, "the term multiplier takes no input here"},
      {"result-multiplier", in.resultMultiplier, c.txMultE,
       "the result multiplier takes no input here"},
  };
  for (const Typed& t : typed) {
    if (!t.text) continue;
    // Tested at each box's turn rather than up front, since an earlier entry can close a later
    // box.
    if (!t.box.Enabled() || t.box.Locked())
      throw UsageError(std::string("--") + t.option + ": " + t.closed);
    if (t.box.MaxLength() > 0 && t.text->size() > size_t(t.box.MaxLength()))
      throw UsageError(std::string("--") + t.option + ": at most " +
                       std::to_string(t.box.MaxLength()) + " characters fit the field");
    t.box.setText(*t.text);
    // A box raised by setText has reached messages_ by the time it returns, so a message here is
    // taken as the refusal of this text.
    if (!messages_.empty()) return Refusal{t.option, messages_.front(), *t.text};
  }
  if (in.sqrt) c.ckSqrt.setValue(1);
  return std::nullopt;
}

void HeadlessRun::logInto(const std::string& folder) {
  desktop().setProgramFolder(folder);
  // The probe is replaced by one that accepts any folder, so the caller must pass a folder that
  // can be written.
  desktop().setFolderWritableProbe([](const std::string&) { return true; });
  engine().state().blPrint = true;
}

void HeadlessRun::logTo(int fd, const std::string& path) {
  engine().setResultsDescriptor(fd, path);
  engine().state().blPrint = true;
}

std::string HeadlessRun::closeLog() {
  // The name is copied before ClearRun ends the run; an empty name tells the caller that there is
  // no file to keep.
  std::string name(engine().resultsFileOpen());
  engine().ClearRun();
  return name;
}

StepTexts HeadlessRun::texts() const {
  const WindowControls& c = controls();
  // A hidden function box gives an empty text, whatever it still holds.
  return {c.lbSteps.Caption(), c.txEnd.Text(), c.txProduct.Text(), c.txDivisor.Text(),
          c.txFunction.Visible() ? c.txFunction.Text() : std::string()};
}

Outcome HeadlessRun::run(std::optional<int32_t> steps, const Watch& watch) {
  messages_.clear();
  Observer observer(*this, steps, watch);
  // Attached only for the click, which returns once the run has ended or paused, so the controls
  // and the observer can be read right after it.
  engine().setStepObserver(&observer);
  Command1_Click(engine());
  engine().setStepObserver(nullptr);

  Outcome o;
  o.texts = texts();
  // If no ending was reported, the run counts as a failure at step 0.
  const CallEnding ending = observer.ending().value_or(CallEnding{CallEnd::Failure, 0, {}});
  o.step = ending.step;
  const WindowControls& c = controls();
  // A factorial or Fibonacci number beyond the decimal range shows a mark, no box.
  const bool marked = ending.cause == CallEnd::Failure &&
                      (messages_.empty() || messages_.back() != ending.message) &&
                      (c.lbZero.Caption() == "~0" || c.lbInfinity.Visible());
  switch (ending.cause) {
    case CallEnd::Settled:
      o.stop = Stop::Settled;
      o.reason = std::string("settled ") + atStep(o.step) + " (the result did not change)";
      break;
    case CallEnd::TermBelowZero:
      o.stop = Stop::Zero;
      o.reason = std::string("term below the zero threshold ") + atStep(o.step);
      break;
    case CallEnd::DenominatorAboveInfinity:
      o.stop = Stop::Infinity;
      o.reason = std::string("denominator above the infinity threshold ") + atStep(o.step);
      break;
    case CallEnd::Paused:
      if (observer.limitReached()) {
        o.stop = Stop::Limit;
        o.reason = std::string("step limit reached ") + atStep(o.step);
        break;
      }
      if (observer.cancelled()) {
        o.stop = Stop::Interrupted;
        o.reason = std::string("interrupted ") + atStep(o.step);
        break;
      }
      // A pause that neither the limit nor a cancel caused ends as failed, since marked is true
      // only for the Failure cause.
      [[fallthrough]];
    default:
      if (marked) {
        o.stop = c.lbZero.Caption() == "~0" ? Stop::Zero : Stop::Infinity;
        o.reason = std::string(seriesKindOf(c) == SeriesKind::Factorial ? "factorial"
                                                                        : "Fibonacci number") +
                   " beyond the decimal range " + atStep(o.step) +
                   (o.stop == Stop::Zero ? " (~0)" : " (infinity)");
      } else {
        o.stop = Stop::Failed;
        o.reason = std::string("failed ") + atStep(o.step);
      }
      break;
  }
  for (const std::string& m : messages_) o.message.append(o.message.empty() ? "" : "\n").append(m);
  // A failure that raised no box takes the message of the ending, so that its reason is not lost.
  if (o.stop == Stop::Failed && o.message.empty()) o.message = ending.message;
  if (observer.analyzer()) o.insight = observer.analyzer()->report();
  return o;
}

}  // namespace qv::cli
