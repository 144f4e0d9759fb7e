#include "engine/input_fields.h"

#include <string>

#include "engine/patterns.h"
#include "engine/series.h"
#include "numeric/text.h"
#include "numeric/variant.h"

namespace qv {
namespace {

constexpr const char* kStartValueMessage = "Value must be greater than zero.";

bool naturalNumbers(const WindowControls& c) { return seriesKindOf(c) == SeriesKind::Natural; }

int textLength(const tk::TextBox& box) { return static_cast<int>(box.Text().size()); }

// While a run holds the inputs, a toggle returns to the state the run started with;
// the Click this raises finds the run still holding them and changes nothing more.
bool keptByTheRun(const SeriesEngine& engine, tk::CheckBox& box, bool atStart) {
  if (!engine.state().blLocked) return false;
  box.setValue(atStart ? 1 : 0);
  return true;
}

// The multiplier buttons: the leading number of the field becomes the multiplier.
// A value beyond the decimal range is refused with the one message and both field
// and multiplier go back to 1.
void applyMultiplier(SeriesEngine& engine, tk::TextBox& field, Variant& multiplier) {
  try {
    multiplier = Decimal::fromDouble(parseLeadingNumber(field.Text()));
  } catch (const RunError&) {
    engine.desktop().MsgBox(kMultipleMaximum, tk::kMbError);
    field.setText("1");
    multiplier = Variant::int16(1);
    return;
  }
  field.SetFocus();
}

// Up adds 1 and Down subtracts 1, the value passing through its text form once.
// A value with no neighbour that reads back (its text lies beyond the double range,
// or it stands at the very top of it) leaves the field as it is.
void stepField(tk::TextBox& field, int keyCode, bool downOnlyWhilePositive) {
  if (keyCode != tk::kKeyUp && keyCode != tk::kKeyDown) return;
  double w;
  try {
    const double v = parseLeadingNumber(field.Text());
    if (keyCode == tk::kKeyDown && downOnlyWhilePositive && !(v > 0)) return;
    w = textToNumber(numberToText(v));
  } catch (const RunError&) {
    return;
  }
  field.setText(plainNumberToText(keyCode == tk::kKeyUp ? w + 1 : w - 1));
}

// The selection when a field gets the focus, by its group.
void selectToEnd(tk::TextBox& box) { box.setSelLength(textLength(box)); }
void selectAll(tk::TextBox& box) {
  box.setSelStart(0);
  box.setSelLength(textLength(box));
}
void caretAtEnd(tk::TextBox& box) { box.setSelStart(textLength(box)); }

}  // namespace

void cbType_Click(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  // The list's own kind; Primes Only gives way to factorials and Fibonacci numbers.
  const SeriesKind kind = seriesKind(false, c.cbType.ListIndex());
  const bool special = isSpecialSeries(kind);
  if (special) c.ckPrime.setValue(0);
  c.txPower.setText(special ? "1" : "2");
  c.txDenom.setLocked(special);
  c.txDenom.setText(special ? seriesMark(kind) : "2");
  c.txDenom.setFontItalic(special);
  c.txDenom.setToolTipText(baseToolTip(kind));
  if (special) c.txFunction.setText(functionCaption(kind));
  c.txFunction.setVisible(special);
  // The factorial source uses the interval, so factorials leave it as it was.
  if (kind != SeriesKind::Factorial) {
    c.lbInterval.setEnabled(kind != SeriesKind::Fibonacci);
    c.txInterval.setEnabled(kind != SeriesKind::Fibonacci);
  }
}

// The whole text selected on arrival gives way to the caret at its end.
void cbType_GotFocus(SeriesEngine& engine) {
  tk::ComboBox& type = engine.controls().cbType;
  type.setSelStart(type.SelLength());
}

void ckReciprocal_Click(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  if (keptByTheRun(engine, c.ckReciprocal, engine.state().blReciprocal)) return;
  const bool checked = c.ckReciprocal.Value() == 1;
  if (checked) {
    c.txPower.setToolTipText("For harmonic series, set the exponent to 1");
  } else {
    c.txPower.setText("2");
    c.txPower.setToolTipText("Enter decimal or fractional (for example, 2/3) exponents");
  }
  c.txNum.setEnabled(checked);
  c.lbNum.setEnabled(checked);
  c.txDivisor.setEnabled(checked);
  c.lbDivisor.setEnabled(checked);
  c.txNum.setText(checked ? "1" : "0");
}

void ckPrime_Click(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  if (keptByTheRun(engine, c.ckPrime, engine.state().blPrime)) return;
  const bool checked = c.ckPrime.Value() == 1;
  if (checked) {
    // Runs the series-type handler for "Zeta" also when entry 0 is already chosen.
    c.cbType.setListIndex(kZetaEntry);
    c.cbType.setLocked(true);
  } else {
    c.cbType.setLocked(false);
  }
  c.txDenom.setLocked(checked);
  const SeriesKind kind = checked ? SeriesKind::Prime : SeriesKind::Natural;
  c.txDenom.setText(checked ? seriesMark(kind) : "2");
  c.txDenom.setFontItalic(checked);
  c.txDenom.setToolTipText(baseToolTip(kind));
  if (checked) c.txFunction.setText(functionCaption(kind));
  c.txFunction.setVisible(checked);
  c.lbInterval.setEnabled(!checked);
  c.txInterval.setEnabled(!checked);
}

void cmdMultE_Click(SeriesEngine& engine) {
  applyMultiplier(engine, engine.controls().txMultE, engine.state().MultE);
  if (StepObserver* observer = engine.stepObserver()) observer->resultMultiplierChanged();
}

// Only a new value of the term multiplier changes the terms: the same value applied
// again leaves the run (and what watches it) as it was.
void cmdMultP_Click(SeriesEngine& engine) {
  const Variant before = engine.state().MultP;
  applyMultiplier(engine, engine.controls().txMultP, engine.state().MultP);
  if (before.isEmpty() || compare(before, engine.state().MultP) != 0) engine.noteTermMultiplier();
}

// An empty text is let through so the field can be cleared and retyped. A text
// whose leading number lies beyond the double range is let through as well: the
// start of the run refuses it with the bounds message.
void txDenom_Change(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  if (!naturalNumbers(c) || c.txDenom.Text().empty()) return;
  double v;
  try {
    v = parseLeadingNumber(c.txDenom.Text());
  } catch (const RunError&) {
    return;
  }
  if (v < 1) {
    engine.desktop().MsgBox(kStartValueMessage, tk::kMbExclamation);
    c.txDenom.setText("1");
  }
}

// Only the one-character text "0" disables the start value; "00" or "0.0" do not.
void txPower_Change(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  const bool enabled = c.txPower.Text() != "0";
  c.lbDenom.setEnabled(enabled);
  c.txDenom.setEnabled(enabled);
}

void bindInputFields(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  c.cbType.Click = [&engine] { cbType_Click(engine); };
  c.cbType.GotFocus = [&engine] { cbType_GotFocus(engine); };
  c.ckReciprocal.Click = [&engine] { ckReciprocal_Click(engine); };
  c.ckPrime.Click = [&engine] { ckPrime_Click(engine); };
  c.cmdMultE.Click = [&engine] { cmdMultE_Click(engine); };
  c.cmdMultP.Click = [&engine] { cmdMultP_Click(engine); };
  c.txDenom.Change = [&engine] { txDenom_Change(engine); };
  c.txPower.Change = [&engine] { txPower_Change(engine); };

  for (tk::TextBox* field : {&c.txNum, &c.txPower, &c.txMultE, &c.txMultP})
    field->KeyDown = [field](int keyCode, int) { stepField(*field, keyCode, false); };
  c.txInterval.KeyDown = [&c](int keyCode, int) { stepField(c.txInterval, keyCode, true); };
  c.txDenom.KeyDown = [&c](int keyCode, int) {
    if (naturalNumbers(c)) stepField(c.txDenom, keyCode, true);
  };

  for (tk::TextBox* field : {&c.txEnd, &c.txInterval, &c.txNum, &c.txPower, &c.txDenom,
                             &c.txFunction, &c.txDivisor, &c.txProduct})
    field->GotFocus = [field] { selectToEnd(*field); };
  for (tk::TextBox* field : {&c.txMultE, &c.txMultP})
    field->GotFocus = [field] { selectAll(*field); };
  c.txSteps.GotFocus = [&c] { caretAtEnd(c.txSteps); };
}

void Form1_Load(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  c.ckReciprocal.setValue(1);
  for (std::string_view t : kSeriesTypes) c.cbType.AddItem(t);
  c.cbType.setListIndex(kZetaEntry);
  for (std::string_view p : kSequencePatterns) c.cbSequence.AddItem(p);
  c.cbSequence.setListIndex(0);
}

}  // namespace qv
