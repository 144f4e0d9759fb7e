#include "engine/series.h"

#include <bit>
#include <limits>
#include <string>

#include "engine/step_texts.h"
#include "numeric/text.h"

namespace qv {

namespace {

// 32-bit signed addition that fails with overflow like the runtime's.
int32_t checkedAdd(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw RunError(kOverflow);
  return r;
}

// Marks a call of RunSeries as executing for its whole length, also when it leaves
// by an exception that is not the run's own.
class RunningGuard {
 public:
  explicit RunningGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningGuard() { flag_ = false; }
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

const Decimal& zeroThreshold() {
  static const Decimal threshold = Decimal::fromDouble(kZeroThreshold);
  return threshold;
}

const Decimal& infinityThreshold() {
  static const Decimal threshold = Decimal::fromDouble(kInfinityThreshold);
  return threshold;
}

SeriesEngine::SeriesEngine(WindowControls& controls, tk::Desktop& desktop)
    : c_(controls), desktop_(desktop) {
  desktop_.addOutputWriter([this] { writeWaitingLinesQuietly(); });
  desktop_.addCloser([this] { closeResultsFile(); });
}

void SeriesEngine::RunSeries() {
  RunningGuard guard(running_);
  ++calls_;
  tk::Desktop::RunScope deferWidgets(desktop_);
  cause_ = CallEnd::Paused;
  try {
    c_.Command3.setCaption(kPauseCaption);
    c_.lbZero.setCaption("");
    c_.lbInfinity.setVisible(false);
    if (s_.blStart) startBlock();
    for (;;) {
      quietSteps();
      Ending ending = step();
      if (ending != Ending::Continue) writeWaitingLines();  // a failure is the last step's
      if (ending == Ending::Stop) return endCall(false);
      if (ending == Ending::End) return endCall(true);
      if (desktop_.terminated()) return;
    }
  } catch (const RunError& e) {
    reportStepFailure(e);
  }
  // What a failure left waiting; when it cannot be written, the next step's line tells.
  writeWaitingLinesQuietly();
}

void SeriesEngine::startBlock() {
  recording_ = {};
  lastEnding_.reset();
  s_.limit = kLimitStart;                                                 // B1
  s_.step = parseLeadingNumber(c_.txSteps.Text());                        // B2
  s_.num = parseLeadingNumber(c_.txNum.Text());                           // B3
  s_.intv = toInt16(parseLeadingNumber(c_.txInterval.Text()));            // B4
  s_.MultE = Decimal::fromDouble(parseLeadingNumber(c_.txMultE.Text()));  // B5
  s_.MultP = Decimal::fromDouble(parseLeadingNumber(c_.txMultP.Text()));  // B6
  const SeriesKind kind = seriesKindOf(c_);                               // B7
  if (kind == SeriesKind::Prime) {
    s_.pt = 2;
  } else if (isSpecialSeries(kind)) {
    s_.lt = Variant::int16(1);
    s_.dn = 1;
  } else {
    s_.dn = toInt32(parseLeadingNumber(c_.txDenom.Text()));
  }
  switch (c_.cbSequence.ListIndex()) {  // B8
    case 3:
    case 4:
    case 5:
      s_.onumber = Variant::int16(0);
      break;
    default:
      s_.onumber = Variant::int16(1);
      break;
  }
  if (s_.blPrint && !s_.blStop) openResultsFile();  // B9
  s_.blStart = false;                               // B10
  if (observer_) observer_->runStarted();
  const std::string& power = c_.txPower.Text();  // B11
  if (auto slash = power.find('/'); slash != std::string::npos) {
    Decimal dividend = Decimal::fromText(std::string_view(power).substr(0, slash));
    Decimal divisor = Decimal::fromText(std::string_view(power).substr(slash + 1));
    s_.dPower = dividend / divisor;
  } else {
    s_.dPower = Variant::text(power);
  }
  startSignStates();  // B12
  s_.blStop = false;  // B13
  recording_ = {true,
                s_,
                c_.cbType.ListIndex(),
                c_.ckPrime.Value(),
                c_.cbSequence.ListIndex(),
                c_.ckSqrt.Value(),
                {}};
}

SeriesEngine::Ending SeriesEngine::step() {
  switch (seriesKindOf(c_)) {  // S1
    case SeriesKind::Factorial:
      factorialDenominator();
      break;
    case SeriesKind::Fibonacci:
      fibonacciDenominator();
      break;
    case SeriesKind::Prime:
      primeDenominator();
      break;
    case SeriesKind::Natural:
      naturalDenominator();
      break;
  }

  Decimal convertedDen, convertedMultP, convertedTotal;
  const Decimal& den = toDecimal(s_.den, convertedDen);  // S2
  // The term goes straight from each operation into s_.rec: a local copy in between
  // would reach s_.rec through memory, read back in one piece from the two halves
  // just written, which the processor cannot forward.
  if (s_.num > 0)
    s_.rec = numeratorAsDecimal() / den;
  else
    s_.rec = den;
  if (c_.ckReciprocal.Value() == 1) showNumber(c_.txDivisor, s_.den, TextForm::Trimmed);  // S3
  s_.rec = s_.rec.asDecimal() * toDecimal(s_.MultP, convertedMultP);                      // S4
  const Decimal& rec = s_.rec.asDecimal();
  combineTerm();  // S5

  const bool belowZero = Decimal::compare(rec, zeroAt_) < 0;
  if (belowZero) {  // S6
    c_.lbZero.setCaption("~0");
    c_.Command1.setEnabled(false);
    c_.Command2.setEnabled(false);
    s_.blStop = true;
    cause_ = CallEnd::TermBelowZero;
  } else {
    s_.rnumber = toDecimal(s_.rnumber, convertedTotal) - rec;  // S7a
    showNumber(c_.txProduct, s_.rec, TextForm::Trimmed);       // S7b
    try {
      showResult();  // S7c, S7d
    } catch (const RunError& e) {
      reportMultiplierFailure(e);
    }
  }

  s_.cs = checkedAdd(s_.cs, 1);  // S8
  s_.ct = checkedAdd(s_.ct, 1);
  // The count is shown before dn advances: when that overflows, lbSteps still shows
  // the step that ct counted.
  showNumber(c_.lbSteps, s_.ct, TextForm::Trimmed);
  s_.dn = checkedAdd(s_.dn, s_.intv);

  if (s_.blPrint) writeResultsLine();  // S9
  if (observer_ && s_.ct >= observer_->stepsWantedFrom())
    observer_->stepMade({s_.ct, s_.onumber, rec, den, belowZero});

  const bool noTermAccepted = s_.rnumber.kind() == Variant::Kind::Decimal  // S10
                                  ? s_.rnumber.asDecimal().isZero()
                                  : compare(s_.rnumber, Variant::int16(0)) == 0;
  if (noTermAccepted) {
    showNumber(c_.txProduct, s_.rec, TextForm::Untrimmed);
    return Ending::End;
  }

  showNumberAsToolTip(c_.txSteps, s_.step - double(s_.cs), TextForm::Trimmed);  // S11

  if (double(s_.cs) == s_.step) {  // S12
    atCheckpoint_ = true;
    if (observer_) observer_->checkpointReached();
    const int answer = desktop_.MsgBox("Continue?", tk::kMbOkCancelExclamation);
    atCheckpoint_ = false;
    if (answer == tk::kAnswerCancel) {
      s_.blStop = true;
      c_.Command2.setEnabled(true);
      if (cause_ == CallEnd::Paused) cause_ = CallEnd::CheckpointCancel;
    }
    s_.cs = 0;
  }

  if (s_.blStop) return Ending::Stop;  // S13
  const bool decimalResult = s_.onumber.kind() == Variant::Kind::Decimal;
  const double current = decimalResult ? s_.onumber.asDecimal().toDouble() : toDouble(s_.onumber);
  const bool unchanged = decimalResult  // S14
                             ? s_.onumber.asDecimal().equalsDouble(s_.lastnumber, current)
                             : compare(s_.onumber, s_.lastnumber) == 0;
  if (unchanged) {
    cause_ = CallEnd::Settled;
    return Ending::End;
  }
  s_.lastnumber = current;          // S15
  desktop_.processPendingEvents();  // S16
  if (s_.blIterate) {               // S17
    s_.blIterate = false;
    cause_ = CallEnd::SingleStep;
    return Ending::End;
  }
  return Ending::Continue;
}

const Decimal& SeriesEngine::convertNumerator() {
  numAsDecimal_ = Decimal::fromDouble(s_.num);
  convertedNum_ = s_.num;
  numConverted_ = true;
  return numAsDecimal_;
}

void SeriesEngine::showResult() {
  Decimal convertedResult, convertedMultE, convertedDen;
  const Decimal shown =
      toDecimal(s_.onumber, convertedResult) * toDecimal(s_.MultE, convertedMultE);  // S7c
  const bool root = c_.ckSqrt.Value() == 1;
  const double shownRoot = root ? squareRoot(shown.toDouble()) : 0;
  if (Decimal::compare(toDecimal(s_.den, convertedDen), infinityAt_) > 0) {  // S7d
    c_.lbInfinity.setVisible(true);
    c_.Command1.setEnabled(false);
    c_.Command2.setEnabled(false);
    s_.blStop = true;
    cause_ = CallEnd::DenominatorAboveInfinity;
  } else {
    if (root)
      showNumber(c_.txEnd, Variant(shownRoot), TextForm::Untrimmed);
    else
      showNumber(c_.txEnd, shown, TextForm::Untrimmed);
    desktop_.repaint();
  }
}

// E1 (stop, no repaint) and E3 (end, repaint). The widgets follow the controls once
// the call leaves its deferred-drawing scope either way.
void SeriesEngine::endCall(bool repaint) {
  c_.Command3.setCaption(kEndClearCaption);
  s_.blStop = false;
  s_.blPaused = true;
  if (repaint) desktop_.repaint();
  lastEnding_ = CallEnding{cause_, s_.ct, {}};
  if (observer_) observer_->callEnded(*lastEnding_);
}

}  // namespace qv
