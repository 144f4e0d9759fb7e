// The two failure handlings of a run. The step failure handling ends the call and
// leaves the run paused; the multiplier failure handling covers only the forming and
// showing of the result, resets the result multiplier and lets the step go on.
#include "engine/series.h"

#include <string>

namespace qv {

namespace {
constexpr const char* kInvalidValue = "Expression contains an invalid value.";
constexpr const char* kBounds =
    "The expression has exceeded the program's bounds.\r\nPlease try lower values.";
}  // namespace

void SeriesEngine::reportStepFailure(const RunError& e) {
  c_.Command3.setCaption(kEndClearCaption);
  std::string message = e.description();  // what the user was told, for the observer
  switch (e.number()) {
    case kTypeMismatch:
      message = kInvalidValue;
      desktop_.MsgBox(message, tk::kMbError);
      break;
    case kOverflow: {
      if (isSpecialSeries(seriesKindOf(c_))) {
        if (s_.num > 0)
          c_.lbZero.setCaption("~0");
        else
          c_.lbInfinity.setVisible(true);
        c_.lbZero.ZOrder(1);
      } else {
        message = kBounds;
        desktop_.MsgBox(message, tk::kMbError);
      }
      c_.txPower.SetFocus();
      c_.txPower.setSelStart(0);
      c_.txPower.setSelLength(static_cast<int>(c_.txPower.Text().size()));
      break;
    }
    case 0:
      break;
    default:
      desktop_.MsgBox(e.description(), tk::kMbOk);
      break;
  }
  s_.blStop = false;
  s_.blPaused = true;
  desktop_.repaint();
  lastEnding_ = CallEnding{CallEnd::Failure, s_.ct, message};
  if (observer_) observer_->callEnded(*lastEnding_);
}

void SeriesEngine::reportMultiplierFailure(const RunError&) {
  desktop_.MsgBox(kMultipleMaximum, tk::kMbError);
  c_.txMultE.setText("1");
  s_.MultE = Variant::int16(1);
}

}  // namespace qv
