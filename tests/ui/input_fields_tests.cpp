// The input fields as the user meets them, by real keys and clicks: the series type,
// the primes and reciprocal toggles, the multiplier buttons, the start value check,
// the zero exponent, arrow-key stepping and the selection a field gets with the focus.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "support/window_engine_fixture.h"

namespace qv {
namespace {

// Checks how the input fields react to typing, arrow keys, clicks and focus, and how their values
// reach a run. Most groups are tables: a case struct holds the input and the expected result,
// PrintTo names the case in failures, and one test body runs them all. Where a message is due,
// expectBox is called before the action that raises it. Choosing a series type or toggling a box
// rewrites other fields, so the bodies set the mode first and the text afterwards. Mid-run actions
// are queued with whileRunning before test() is called.
constexpr const char* kStartValue = "Value must be greater than zero.";
constexpr const char* kMaximum = "The multiple exceeds the Quorvane maximum.";
constexpr const char* kBounds =
    "The expression has exceeded the program's bounds.\r\nPlease try lower values.";

using Field = tk::TextBox WindowControls::*;

class InputFieldsTest : public test::WindowEngineTest {
 protected:
  // Replaces the whole text of a field the way a user does: select it, then type.
  void typeInto(tk::TextBox& box, const std::string& text) {
    // Home followed by Shift+End selects the whole text, so the first typed character replaces it.
    // The field passes through each partial text on the way: "00" is "0" after one key. An empty
    // text has no character to type, hence the Delete key. A failed focus assertion leaves only
    // this helper, and the calling test goes on.
    box.SetFocus();
    ASSERT_TRUE(box.hasFocus()) << box.name();
    pressKey(Qt::Key_Home);
    pressKey(Qt::Key_End, Qt::ShiftModifier);
    if (text.empty())
      pressKey(Qt::Key_Delete);
    else
      typeText(QString::fromStdString(text));
  }
  // Chooses a series type with the arrow keys in the focused list.
  void chooseType(int entry) {
    c().cbType.SetFocus();
    // The direction is worked out anew before each press, and the number of presses is capped at
    // the number of entries, so a locked list fails the check below instead of looping forever.
    // Going from entry 0 to 2 takes two presses and passes through entry 1.
    for (int presses = 0; presses < c().cbType.ListCount() && c().cbType.ListIndex() != entry;
         ++presses)
      pressKey(c().cbType.ListIndex() < entry ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(c().cbType.ListIndex(), entry) << "the arrow keys did not reach the entry";
  }
  // Runs `during` once the loop of the next call is executing.
  void whileRunning(std::function<void()> during) {
    // Nothing runs yet: the zero timer waits until the next call processes events. The widget is
    // the timer's context, so the callback is dropped if the widget is destroyed first.
    QTimer::singleShot(0, form().widget(), std::move(during));
  }
  // Asks both the control and its widget, so a change that reaches only one of them shows up as a
  // failure. The tests use it for labels as well as for fields.
  bool shownEnabled(tk::Control& control) {
    return control.Enabled() && control.widget()->isEnabled();
  }
};

// ---- Arrow-key stepping

enum class Mode { Zeta, Factorial, Primes };

// One arrow-key case. In Zeta mode `from` is written into the field; in the other modes it is the
// text the mode itself must have put there, such as "Ft" or "P". The defaults let a plain case
// stop after `to`.
struct StepCase {
  const char* name;
  Field field;
  const char* from;
  Qt::Key key;
  // The same key is pressed this many times in a row: "1" stepped down twice passes 0 and ends at
  // "-1".
  int presses;
  const char* to;
  Mode mode = Mode::Zeta;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  bool refused = false;  // the start value check answers with its message
};

void PrintTo(const StepCase& k, std::ostream* os) { *os << k.name; }

class StepTest : public InputFieldsTest, public ::testing::WithParamInterface<StepCase> {};

// The mode is set before the text because choosing it rewrites the fields. After the key presses
// both the control's text and the widget's own text are compared, so a step that changes only the
// stored value fails.
TEST_P(StepTest, ArrowKeysStepTheFieldThroughItsTextForm) {
  const StepCase& r = GetParam();
  if (r.mode == Mode::Factorial) chooseType(1);
  if (r.mode == Mode::Primes) click(c().ckPrime);
  tk::TextBox& box = c().*r.field;
  // Under factorials or primes the field is left alone, and the assertion below checks that the
  // mode wrote the expected text.
  if (r.mode == Mode::Zeta) box.setText(r.from);
  ASSERT_EQ(box.Text(), r.from);
  // Registered before the keys are pressed, because the message appears while the key press is
  // being handled.
  if (r.refused) expectBox(kStartValue, tk::kMbExclamation);
  box.SetFocus();
  for (int i = 0; i < r.presses; ++i) pressKey(r.key, r.modifiers);
  EXPECT_EQ(box.Text(), r.to);
  EXPECT_EQ(qobject_cast<QLineEdit*>(box.widget())->text().toStdString(), r.to)
      << "the widget shows the new text";
}

// A step adds or subtracts 1 from the leading number: "2/3" counts as 2 and becomes "3". The
// interval stays at "0" on Down, yet "0.5" goes to "-0.5". Near the top of the range 1 is too
// small to change the value, so only the rewritten form with "E+308" shows that a step took place.
// 1.7976931348623157E308 rounded to the same 15 digits would be 1.79769313486232E308, above the
// largest double, and its text is expected to stay untouched, as is "1E400", which no double can
// hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepTest,
    ::testing::Values(
        StepCase{"EmptyUp", &WindowControls::txNum, "", Qt::Key_Up, 1, "1"},
        StepCase{"NoNumberUp", &WindowControls::txNum, "abc", Qt::Key_Up, 1, "1"},
        StepCase{"OnlyTheLeadingNumberCounts", &WindowControls::txPower, "2/3", Qt::Key_Up, 1, "3"},
        StepCase{"HalfUp", &WindowControls::txMultP, "0.5", Qt::Key_Up, 1, "1.5"},
        StepCase{"ResultMultiplierDownTwice", &WindowControls::txMultE, "1", Qt::Key_Down, 2, "-1"},
        StepCase{"ShiftIsIgnored", &WindowControls::txNum, "1", Qt::Key_Up, 1, "2", Mode::Zeta,
                 Qt::ShiftModifier},
        StepCase{"OtherKeysDoNotStep", &WindowControls::txNum, "7", Qt::Key_PageUp, 1, "7"},
        StepCase{"IntervalDownFromOne", &WindowControls::txInterval, "1", Qt::Key_Down, 1, "0"},
        StepCase{"IntervalDownFromZeroDoesNothing", &WindowControls::txInterval, "0", Qt::Key_Down,
                 1, "0"},
        StepCase{"IntervalDownFromHalf", &WindowControls::txInterval, "0.5", Qt::Key_Down, 1,
                 "-0.5"},
        StepCase{"IntervalUpFromZero", &WindowControls::txInterval, "0", Qt::Key_Up, 1, "1"},
        StepCase{"StartValueUp", &WindowControls::txDenom, "2", Qt::Key_Up, 1, "3"},
        StepCase{"StartValueDownFromOneIsRefused", &WindowControls::txDenom, "1", Qt::Key_Down, 1,
                 "1", Mode::Zeta, Qt::NoModifier, true},
        StepCase{"StartValueUntouchedUnderFactorialUp", &WindowControls::txDenom, "Ft", Qt::Key_Up,
                 1, "Ft", Mode::Factorial},
        StepCase{"StartValueUntouchedUnderFactorialDown", &WindowControls::txDenom, "Ft",
                 Qt::Key_Down, 1, "Ft", Mode::Factorial},
        StepCase{"StartValueUntouchedUnderPrimes", &WindowControls::txDenom, "P", Qt::Key_Up, 1,
                 "P", Mode::Primes},
        StepCase{"NearTheTopOfTheDoubleRange", &WindowControls::txNum, "1.79769313486231E308",
                 Qt::Key_Up, 1, "1.79769313486231E+308"},
        StepCase{"TopOfTheDoubleRangeStaysAsItIs", &WindowControls::txNum, "1.7976931348623157E308",
                 Qt::Key_Up, 1, "1.7976931348623157E308"},
        StepCase{"BottomOfTheDoubleRangeStaysAsItIs", &WindowControls::txMultE,
                 "-1.7976931348623157E308", Qt::Key_Down, 1, "-1.7976931348623157E308"},
        StepCase{"BeyondTheDoubleRangeStaysAsItIs", &WindowControls::txPower, "1E400", Qt::Key_Up,
                 1, "1E400"}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Locking stops typing but not the arrow keys. Each step also has to run the field's change
// handler: the start value check still answers with its message, and an exponent of "0" still
// disables the start value and its label.
TEST_F(InputFieldsTest, LockedFieldsAreStillSteppedAndRunTheirChangeHandlers) {
  // Starts at 1 so that a single Down press brings the exponent to "0".
  c().txPower.setText("1");
  iterate();  // a paused run: the inputs are locked
  ASSERT_TRUE(c().txNum.Locked() && c().txDenom.Locked() && c().txPower.Locked() &&
              c().txInterval.Locked());
  c().txNum.SetFocus();
  pressKey(Qt::Key_Up);
  EXPECT_EQ(c().txNum.Text(), "2");
  c().txInterval.SetFocus();
  pressKey(Qt::Key_Up);
  EXPECT_EQ(c().txInterval.Text(), "2");
  c().txDenom.SetFocus();
  pressKey(Qt::Key_Down);  // "2" to "1"
  // Placed between the two presses because the step from "2" to "1" is valid and only the step to
  // "0" raises the message.
  expectBox(kStartValue, tk::kMbExclamation);
  pressKey(Qt::Key_Down);  // "0", refused
  EXPECT_EQ(c().txDenom.Text(), "1");
  c().txPower.SetFocus();
  pressKey(Qt::Key_Down);
  EXPECT_EQ(c().txPower.Text(), "0");
  EXPECT_FALSE(shownEnabled(c().txDenom)) << "the zero exponent ran on a locked field";
  EXPECT_FALSE(shownEnabled(c().lbDenom));
}

// One step leaves a paused run, where the other inputs are locked. The two multiplier fields must
// still accept keys, since multipliers can be changed before the run goes on.
TEST_F(InputFieldsTest, TheMultiplierFieldsStayOpenToTypingDuringARun) {
  iterate();
  EXPECT_FALSE(c().txMultE.Locked());
  EXPECT_FALSE(c().txMultP.Locked());
  typeInto(c().txMultE, "3");
  typeInto(c().txMultP, "4");
  EXPECT_EQ(c().txMultE.Text(), "3");
  EXPECT_EQ(c().txMultP.Text(), "4");
}

// ---- Zero exponent

struct ZeroExponentCase {
  const char* name;
  const char* typed;
  bool enabled;
};

void PrintTo(const ZeroExponentCase& k, std::ostream* os) { *os << k.name; }

class ZeroExponentTest : public InputFieldsTest,
                         public ::testing::WithParamInterface<ZeroExponentCase> {};

// Begins from a typed "0", so the start value is really disabled and the enabled cases must bring
// it back. Typing "0.0" passes through "0" again before the longer text enables the field, which
// shows that the handler compares the text and not its numeric value.
TEST_P(ZeroExponentTest, OnlyTheOneCharacterZeroDisablesTheStartValue) {
  const ZeroExponentCase& r = GetParam();
  typeInto(c().txPower, "0");
  ASSERT_FALSE(shownEnabled(c().txDenom));
  // Typing replaces the selected "0"; for the empty case the Delete key removes it.
  typeInto(c().txPower, r.typed);
  EXPECT_EQ(c().txPower.Text(), r.typed);
  EXPECT_EQ(shownEnabled(c().txDenom), r.enabled)
      << "txDenom with the exponent \"" << r.typed << "\"";
  EXPECT_EQ(shownEnabled(c().lbDenom), r.enabled)
      << "lbDenom with the exponent \"" << r.typed << "\"";
}

INSTANTIATE_TEST_SUITE_P(Texts, ZeroExponentTest,
                         ::testing::Values(ZeroExponentCase{"Zero", "0", false},
                                           ZeroExponentCase{"TwoZeros", "00", true},
                                           ZeroExponentCase{"BlankZero", " 0", true},
                                           ZeroExponentCase{"ZeroPointZero", "0.0", true},
                                           ZeroExponentCase{"One", "1", true},
                                           ZeroExponentCase{"Empty", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Start value check

struct StartValueCase {
  const char* name;
  const char* text;
  bool refused;
  Mode mode = Mode::Zeta;
};

void PrintTo(const StartValueCase& k, std::ostream* os) { *os << k.name; }

class StartValueTest : public InputFieldsTest,
                       public ::testing::WithParamInterface<StartValueCase> {};

// Sets the text from code, so the change handler sees the complete value at once and not one
// character at a time. A refused value is replaced by "1" with exactly one message; an accepted
// one stays as written and raises none.
TEST_P(StartValueTest, ValuesBelowOneAreRefusedWithTheNaturalNumbers) {
  const StartValueCase& r = GetParam();
  if (r.mode == Mode::Factorial) chooseType(1);
  if (r.mode == Mode::Primes) click(c().ckPrime);
  if (r.refused) expectBox(kStartValue, tk::kMbExclamation);
  c().txDenom.setText(r.text);
  EXPECT_EQ(c().txDenom.Text(), r.refused ? "1" : r.text);
  // Also catches a second message, which could come from the handler running again when it writes
  // the "1".
  EXPECT_EQ(boxes().size(), r.refused ? 1u : 0u);
}

// The leading number decides: "7x" counts as 7 and passes, while "abc" and "-" hold no number and
// are refused. Anything below one is refused, 0.5 included. Empty text passes, or a user could not
// clear the field to type a new value. With factorials or primes the same "0" stays, because the
// check applies to the natural numbers only.
INSTANTIATE_TEST_SUITE_P(
    Texts, StartValueTest,
    ::testing::Values(
        StartValueCase{"Half", "0.5", true}, StartValueCase{"Zero", "0", true},
        StartValueCase{"Negative", "-3", true}, StartValueCase{"NoNumber", "abc", true},
        StartValueCase{"SignOnly", "-", true}, StartValueCase{"EmptyIsLetThrough", "", false},
        StartValueCase{"One", "1", false}, StartValueCase{"LeadingNumberOnly", "7x", false},
        StartValueCase{"NotCheckedUnderFactorial", "0", false, Mode::Factorial},
        StartValueCase{"NotCheckedUnderPrimes", "0", false, Mode::Primes}),
    [](const auto& info) { return std::string(info.param.name); });

// Typing "5" after clearing shows that the empty state in between is tolerated. The typed "0" is
// replaced by "1" in the control and in the widget.
TEST_F(InputFieldsTest, TypingAZeroStartValueIsRefusedAndTheFieldCanBeClearedAndRetyped) {
  typeInto(c().txDenom, "");
  EXPECT_EQ(c().txDenom.Text(), "");
  typeInto(c().txDenom, "5");
  EXPECT_EQ(c().txDenom.Text(), "5");
  expectBox(kStartValue, tk::kMbExclamation);
  typeInto(c().txDenom, "0");
  EXPECT_EQ(c().txDenom.Text(), "1");
  EXPECT_EQ(qobject_cast<QLineEdit*>(c().txDenom.widget())->text(), "1");
}

TEST_F(InputFieldsTest, AStartValueBeyondTheDoubleRangeIsLetThroughAndTheRunRefusesIt) {
  c().txDenom.setText("1E999");
  EXPECT_EQ(c().txDenom.Text(), "1E999");
  EXPECT_TRUE(boxes().empty());
  // Registered only now: the check above shows that setting the text raised nothing, so the
  // message has to come from the run.
  expectBox(kBounds, tk::kMbError);
  test();
  EXPECT_TRUE(paused());
  // The refused run ends up paused without having counted a step.
  EXPECT_EQ(c().lbSteps.Caption(), "");
}

// ---- Series type

struct TypeState {
  // One stop of the walk: the list entry to choose and what the inputs must look like afterwards.
  // `denomLocked` also stands for the italic font, since the start value is italic exactly when
  // the series type has locked it.
  int entry;
  const char* power;
  bool denomLocked;
  const char* denom;
  const char* denomTip;
  const char* function;  // txFunction's text; shown for Factorial and Fibonacci
  bool intervalEnabled;
};

// Order matters in this walk, because Factorial takes over the interval's state from the entry
// before it: enabled after Zeta, disabled after Fibonacci. Neighbouring stops differ by one entry,
// so each needs a single key press and no other entry is passed on the way.
TEST_F(InputFieldsTest, SeriesTypeReconfiguresTheInputsAndFactorialKeepsTheInterval) {
  // Zeta, Factorial, Fibonacci, Factorial, Zeta: Factorial leaves the interval as
  // the entry before it left it; txFunction keeps its text when hidden.
  const std::vector<TypeState> walk = {
      {1, "1", true, "Ft", "Factorial number series", "Ft:", true},
      {2, "1", true, "Fb", "Fibonacci number series", "Fb:", false},
      {1, "1", true, "Ft", "Factorial number series", "Ft:", false},
      {0, "2", false, "2", "Natural number series", "Ft:", true},
      {1, "1", true, "Ft", "Factorial number series", "Ft:", true},
  };
  for (const TypeState& t : walk) {
    SCOPED_TRACE("entry " + std::to_string(t.entry));
    // 5 is none of the expected exponents, so finding "1" or "2" afterwards proves that the
    // handler wrote it.
    c().txPower.setText("5");
    chooseType(t.entry);
    ASSERT_EQ(c().cbType.ListIndex(), t.entry);
    EXPECT_EQ(c().txPower.Text(), t.power);
    EXPECT_EQ(c().txDenom.Locked(), t.denomLocked);
    EXPECT_EQ(c().txDenom.Text(), t.denom);
    EXPECT_EQ(c().txDenom.FontItalic(), t.denomLocked);
    EXPECT_EQ(c().txDenom.widget()->font().italic(), t.denomLocked);
    EXPECT_EQ(c().txDenom.ToolTipText(), t.denomTip);
    EXPECT_EQ(c().txFunction.Text(), t.function);
    // Entry 0 hides the field but leaves its old text, which is why that row still expects "Ft:".
    EXPECT_EQ(c().txFunction.widget()->isVisible(), t.entry != 0);
    EXPECT_EQ(shownEnabled(c().txInterval), t.intervalEnabled);
    EXPECT_EQ(shownEnabled(c().lbInterval), t.intervalEnabled);
    EXPECT_TRUE(shownEnabled(c().txDenom)) << "the exponent is never \"0\" here";
  }
}

// Unchecking the primes by itself would restore "2", unlock the start value and enable the
// interval. Here the Fibonacci settings must have the last word although the primes toggle runs
// along the way.
TEST_F(InputFieldsTest, FactorialOrFibonacciUnchecksThePrimes) {
  click(c().ckPrime);
  ASSERT_EQ(c().ckPrime.Value(), 1);
  c().cbType.setListIndex(2);  // only from code: the list is locked while primes are checked
  EXPECT_EQ(c().ckPrime.Value(), 0);
  EXPECT_FALSE(c().cbType.Locked()) << "the primes toggle ran and unlocked the list";
  EXPECT_EQ(c().txDenom.Text(), "Fb");
  EXPECT_TRUE(c().txDenom.Locked());
  EXPECT_EQ(c().txFunction.Text(), "Fb:");
  EXPECT_FALSE(shownEnabled(c().txInterval));
}

// ---- Primes and reciprocal toggles

TEST_F(InputFieldsTest, PrimesLockTheTypeAndTheStartValueAndUncheckingFreesThem) {
  // Typed so that the exponent's return to "2" is visible when the primes are checked.
  typeInto(c().txPower, "3");
  click(c().ckPrime);
  ASSERT_EQ(c().ckPrime.Value(), 1);
  EXPECT_EQ(c().txPower.Text(), "2")
      << "selecting the Zeta entry again runs the series-type handler";
  EXPECT_EQ(c().cbType.ListIndex(), 0);
  EXPECT_TRUE(c().cbType.Locked());
  EXPECT_EQ(c().txDenom.Text(), "P");
  EXPECT_TRUE(c().txDenom.Locked());
  EXPECT_TRUE(c().txDenom.widget()->font().italic());
  EXPECT_EQ(c().txDenom.ToolTipText(), "Prime number series");
  EXPECT_EQ(c().txFunction.Text(), "P:");
  EXPECT_TRUE(c().txFunction.widget()->isVisible());
  EXPECT_FALSE(shownEnabled(c().txInterval));
  EXPECT_FALSE(shownEnabled(c().lbInterval));
  // An arrow key would normally move to the next entry; here it tests the lock through the
  // keyboard and not just through the property.
  c().cbType.SetFocus();
  pressKey(Qt::Key_Down);
  EXPECT_EQ(c().cbType.ListIndex(), 0) << "a locked list keeps its entry";

  // Differs from the "2" that checking writes, so an unchecking that touched the exponent would be
  // noticed.
  typeInto(c().txPower, "5");
  click(c().ckPrime);
  ASSERT_EQ(c().ckPrime.Value(), 0);
  EXPECT_FALSE(c().cbType.Locked());
  EXPECT_EQ(c().cbType.ListIndex(), 0);
  EXPECT_EQ(c().txPower.Text(), "5") << "unchecking leaves the exponent";
  EXPECT_EQ(c().txDenom.Text(), "2");
  EXPECT_FALSE(c().txDenom.Locked());
  EXPECT_FALSE(c().txDenom.widget()->font().italic());
  EXPECT_EQ(c().txDenom.ToolTipText(), "Natural number series");
  EXPECT_FALSE(c().txFunction.widget()->isVisible());
  EXPECT_TRUE(shownEnabled(c().txInterval));
  EXPECT_TRUE(shownEnabled(c().lbInterval));
  // "P" holds no number and would be refused as a natural start value, so the absence of messages
  // shows that neither writing it nor restoring "2" set off the check.
  EXPECT_TRUE(boxes().empty());
}

// The box starts checked, so the first click unchecks it. That sets the numerator to "0" and the
// exponent to "2" and disables the numerator and divisor with their labels. The second click
// enables them and writes "1"; the typed 7 does not come back.
TEST_F(InputFieldsTest, ReciprocalPutsInTheNumeratorOrRemovesIt) {
  typeInto(c().txNum, "7");
  typeInto(c().txPower, "3");
  click(c().ckReciprocal);
  ASSERT_EQ(c().ckReciprocal.Value(), 0);
  EXPECT_EQ(c().txNum.Text(), "0");
  EXPECT_EQ(c().txPower.Text(), "2");
  EXPECT_EQ(c().txPower.ToolTipText(), "Enter decimal or fractional (for example, 2/3) exponents");
  // The list type is spelled out because text boxes and labels have different pointer types, from
  // which a bare braced list could not deduce a common one.
  for (tk::Control* off :
       std::initializer_list<tk::Control*>{&c().txNum, &c().lbNum, &c().txDivisor, &c().lbDivisor})
    EXPECT_FALSE(shownEnabled(*off)) << off->name();
  typeInto(c().txPower, "3");
  click(c().ckReciprocal);
  ASSERT_EQ(c().ckReciprocal.Value(), 1);
  EXPECT_EQ(c().txNum.Text(), "1");
  EXPECT_EQ(c().txPower.Text(), "3") << "checking leaves the exponent";
  EXPECT_EQ(c().txPower.ToolTipText(), "For harmonic series, set the exponent to 1");
  for (tk::Control* on :
       std::initializer_list<tk::Control*>{&c().txNum, &c().lbNum, &c().txDivisor, &c().lbDivisor})
    EXPECT_TRUE(shownEnabled(*on)) << on->name();
}

// One toggle case. The pointer to member lets the same body work on either check box.
struct FrozenCase {
  const char* name;
  tk::CheckBox WindowControls::*box;
  int valueAtStart;
  bool looping;  // clicked while the loop executes, else while the run is paused
};

void PrintTo(const FrozenCase& k, std::ostream* os) { *os << k.name; }

class FrozenToggleTest : public InputFieldsTest,
                         public ::testing::WithParamInterface<FrozenCase> {};

// A click that arrives while a run is looping or paused must change neither the box nor the fields
// its handler would rewrite. The value is read right after the click and again once the run is
// paused, so a change that is undone later is caught too.
TEST_P(FrozenToggleTest, AClickDuringTheRunLeavesTheBoxAsTheRunStartedIt) {
  const FrozenCase& r = GetParam();
  tk::CheckBox& box = c().*r.box;
  // Toggled by a real click before the run, so the dependent fields already match the starting
  // value when they are recorded below.
  if (box.Value() != r.valueAtStart) click(box);
  ASSERT_EQ(box.Value(), r.valueAtStart);
  const std::string num = c().txNum.Text(), denom = c().txDenom.Text(), power = c().txPower.Text();
  // -1 is no check box value, so a callback that never ran fails the comparison.
  int during = -1;
  if (r.looping) {
    whileRunning([&] {
      click(box);
      during = box.Value();
      // Requests the stop after the click has been tested; without it this callback would leave
      // the run going.
      endClear();
    });
    test();
  } else {
    iterate();
    click(box);
    during = box.Value();
  }
  ASSERT_TRUE(paused());
  EXPECT_EQ(during, r.valueAtStart);
  EXPECT_EQ(box.Value(), r.valueAtStart);
  EXPECT_EQ(qobject_cast<QCheckBox*>(box.widget())->isChecked(), r.valueAtStart == 1);
  EXPECT_EQ(c().txNum.Text(), num);
  EXPECT_EQ(c().txDenom.Text(), denom);
  EXPECT_EQ(c().txPower.Text(), power);
  // Unchecking the primes would unlock the list, so the lock also shows that the toggle's handler
  // did not take effect.
  EXPECT_EQ(c().cbType.Locked(), true) << "still the run's lock, not the primes toggle's";

  // The run is paused by now, so this click clears it, even in the looping cases where the earlier
  // one only requested the stop.
  endClear();
  click(box);
  EXPECT_EQ(box.Value(), 1 - r.valueAtStart) << "after End/Clear the box toggles again";
}

// The two boxes, their two starting values and the two moments of the click give eight
// combinations, and all of them are listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrozenToggleTest,
    ::testing::Values(
        FrozenCase{"PrimesWhilePaused", &WindowControls::ckPrime, 0, false},
        FrozenCase{"PrimesWhileLooping", &WindowControls::ckPrime, 0, true},
        FrozenCase{"PrimesCheckedWhilePaused", &WindowControls::ckPrime, 1, false},
        FrozenCase{"PrimesCheckedWhileLooping", &WindowControls::ckPrime, 1, true},
        FrozenCase{"ReciprocalCheckedWhilePaused", &WindowControls::ckReciprocal, 1, false},
        FrozenCase{"ReciprocalCheckedWhileLooping", &WindowControls::ckReciprocal, 1, true},
        FrozenCase{"ReciprocalUncheckedWhilePaused", &WindowControls::ckReciprocal, 0, false},
        FrozenCase{"ReciprocalUncheckedWhileLooping", &WindowControls::ckReciprocal, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Multiplier buttons

struct MultiplierCase {
  // One button case. `value` is compared with the multiplier in the engine's state, not with the
  // field, since the two can differ: "2.5x" stays in the field while 2.5 is applied.
  const char* name;
  bool result;  // cmdMultE and txMultE, else cmdMultP and txMultP
  const char* typed;
  bool refused;
  const char* value;  // the multiplier afterwards, as text
};

void PrintTo(const MultiplierCase& k, std::ostream* os) { *os << k.name; }

class MultiplierTest : public InputFieldsTest,
                       public ::testing::WithParamInterface<MultiplierCase> {};

// An accepted value is stored as a decimal, and the focus returns to the field with its text
// selected, ready for another entry. A refused one resets both the multiplier and the field to 1
// and leaves the focus on the button.
TEST_P(MultiplierTest, TheButtonAppliesTheLeadingNumberOrRefusesOneBeyondTheMaximum) {
  const MultiplierCase& r = GetParam();
  tk::TextBox& field = r.result ? c().txMultE : c().txMultP;
  tk::CommandButton& button = r.result ? c().cmdMultE : c().cmdMultP;
  // A reference and not a copy, so the checks after the click read the updated state.
  const Variant& multiplier = r.result ? s().MultE : s().MultP;
  typeInto(field, r.typed);
  if (r.refused) expectBox(kMaximum, tk::kMbError);
  click(button);
  EXPECT_EQ(trimmedNumberToText(multiplier), r.value);
  if (r.refused) {
    EXPECT_EQ(field.Text(), "1");
    // The kind tells the two paths apart: a reset stores a small integer, while an applied value
    // becomes a decimal even when it is whole.
    EXPECT_EQ(multiplier.kind(), Variant::Kind::Int16) << "the whole number 1";
    EXPECT_EQ(focusedName(), button.name()) << "the focus stays where the click put it";
  } else {
    EXPECT_EQ(field.Text(), r.typed);
    EXPECT_EQ(multiplier.kind(), Variant::Kind::Decimal);
    EXPECT_EQ(focusedName(), field.name());
    EXPECT_EQ(field.SelStart(), 0) << "the field's whole text is selected";
    EXPECT_EQ(field.SelLength(), static_cast<int>(field.Text().size()));
  }
}

// Text without a number is not refused but applied as 0, and so is an empty field. The maximum
// holds in both directions, so -1E30 is refused like 1E30.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiplierTest,
    ::testing::Values(MultiplierCase{"ResultBeyondTheMaximum", true, "1E30", true, "1"},
                      MultiplierCase{"ResultNegativeBeyondTheMaximum", true, "-1E30", true, "1"},
                      MultiplierCase{"ResultNoNumber", true, "abc", false, "0"},
                      MultiplierCase{"ResultEmpty", true, "", false, "0"},
                      MultiplierCase{"ResultLeadingNumber", true, "2.5x", false, "2.5"},
                      MultiplierCase{"TermBeyondTheMaximum", false, "1E30", true, "1"},
                      MultiplierCase{"TermNoNumber", false, "abc", false, "0"},
                      MultiplierCase{"TermEmpty", false, "", false, "0"},
                      MultiplierCase{"TermNegative", false, "-0.5", false, "-0.5"}),
    [](const auto& info) { return std::string(info.param.name); });

// The callback runs after the first step and requests no stop. What ends the run is the new
// multiplier: the second term becomes 0, and the run pauses with "~0" shown.
TEST_F(InputFieldsTest, ATermMultiplierAppliedMidRunActsAtTheNextStep) {
  int stepsWhenApplied = -1;
  whileRunning([&] {
    stepsWhenApplied = s().ct;
    typeInto(c().txMultP, "0");
    click(c().cmdMultP);
  });
  test();
  // Pins down when the callback ran; the expected count of 2 below is meaningful only if one step
  // had been made.
  ASSERT_EQ(stepsWhenApplied, 1);
  EXPECT_EQ(s().ct, 2) << "the next step's term was 0 and stopped the run";
  EXPECT_EQ(c().lbZero.Caption(), "~0");
  EXPECT_TRUE(paused());
}

// The result multiplier scales the whole sum, including terms added before it was applied. If it
// touched only the new term, the result would be 1.25 + 2/9 = 1.4722... and not 2.7222...
TEST_F(InputFieldsTest, AResultMultiplierAppliedMidRunActsAtTheNextStep) {
  whileRunning([&] {
    typeInto(c().txMultE, "2");
    click(c().cmdMultE);
    endClear();  // the pause takes effect after the next step
  });
  test();
  ASSERT_EQ(s().ct, 2);
  EXPECT_EQ(c().txEnd.Text(), " 2.7222222222222222222222222222") << "2 x (1 + 1/4 + 1/9)";
}

// The term multiplier affects only terms still to come, while the result multiplier covers the
// whole sum: the 1/4 from the first step keeps its weight, 2/9 is added, and the total is tripled.
TEST_F(InputFieldsTest,
       MultipliersAppliedDuringAPauseActWhenTheRunContinuesAndANewRunReadsTheFields) {
  iterate();
  ASSERT_EQ(c().txEnd.Text(), " 1.25");
  typeInto(c().txMultP, "2");
  click(c().cmdMultP);
  typeInto(c().txMultE, "3");
  click(c().cmdMultE);
  iterate();
  EXPECT_EQ(c().txProduct.Text(), "0.2222222222222222222222222222") << "2 x 1/9";
  EXPECT_EQ(c().txEnd.Text(), " 4.4166666666666666666666666666") << "3 x (1.25 + 2/9)";

  endClear();
  typeInto(c().txMultP, "1");
  typeInto(c().txMultE, "5");  // typed, not applied: the start of the run reads it
  // With the field's 5 the first step gives 5 x 1.25 = 6.25; the 3 applied earlier would have
  // given 3.75.
  iterate();
  EXPECT_EQ(c().txEnd.Text(), " 6.25");
}

// ---- Selection on focus and the caret of the series type

struct FocusCase {
  // One focus case. `startBefore` is the selection start left in the field before it loses the
  // focus, and the last two members are the selection expected when Tab brings the focus back.
  const char* name;
  Field field;
  const char* text;
  int startBefore;
  // A function and not a pointer to member, because the preceding controls are of different types
  // and their member pointers would not fit one field.
  tk::Control& (*tabFrom)(WindowControls&);  // the control before the field in tab order
  int selStart;
  int selLength;
};

void PrintTo(const FocusCase& k, std::ostream* os) { *os << k.name; }

// Turns a pointer to any control member into a plain function returning the common base, so the
// table can name a text box, a check box or a button in the same way.
template <auto member>
tk::Control& from(WindowControls& w) {
  return w.*member;
}

class SelectionOnFocusTest : public InputFieldsTest,
                             public ::testing::WithParamInterface<FocusCase> {};

// Most fields select from the remembered start to the end of the text, so "123" with start 1
// selects "23". The multiplier fields select everything whatever the start was, and the steps
// field only puts its caret at the end.
TEST_P(SelectionOnFocusTest, TabbingIntoAFieldSelectsByItsGroup) {
  const FocusCase& r = GetParam();
  tk::TextBox& box = c().*r.field;
  box.setText(r.text);
  // Set after the text, because the position refers to the text the field now holds.
  box.setSelStart(r.startBefore);
  r.tabFrom(c()).SetFocus();
  pressKey(Qt::Key_Tab);
  // Confirms the tab order first; otherwise the selection of a field that never got the focus
  // would be examined.
  ASSERT_EQ(focusedName(), box.name());
  EXPECT_EQ(box.SelStart(), r.selStart);
  EXPECT_EQ(box.SelLength(), r.selLength);
  const QString shown = QString::fromUtf8(r.text).mid(r.selStart, r.selLength);
  // The fields sit on two kinds of widget, a single-line and a multi-line editor, and each reports
  // its selected text in its own way.
  if (auto* e = qobject_cast<QLineEdit*>(box.widget())) {
    EXPECT_EQ(e->selectedText(), shown);
  } else {
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(box.widget())->textCursor().selectedText(), shown);
  }
}

// The result text " 1.25" counts its leading blank, so start 3 leaves the two characters "25". For
// the steps field the caret stands at 7, behind all seven digits of "1000000", with nothing
// selected.
INSTANTIATE_TEST_SUITE_P(
    Fields, SelectionOnFocusTest,
    ::testing::Values(FocusCase{"NumeratorFromItsStart", &WindowControls::txNum, "123", 0,
                                from<&WindowControls::txInterval>, 0, 3},
                      FocusCase{"NumeratorFromElsewhere", &WindowControls::txNum, "123", 1,
                                from<&WindowControls::txInterval>, 1, 2},
                      FocusCase{"StartValue", &WindowControls::txDenom, "25", 0,
                                from<&WindowControls::txNum>, 0, 2},
                      FocusCase{"Exponent", &WindowControls::txPower, "2/3", 0,
                                from<&WindowControls::txDenom>, 0, 3},
                      FocusCase{"ResultFromElsewhere", &WindowControls::txEnd, " 1.25", 3,
                                from<&WindowControls::ckSqrt>, 3, 2},
                      FocusCase{"Divisor", &WindowControls::txDivisor, "4", 0,
                                from<&WindowControls::txEnd>, 0, 1},
                      FocusCase{"Product", &WindowControls::txProduct, "0.25", 0,
                                from<&WindowControls::txDivisor>, 0, 4},
                      FocusCase{"ResultMultiplierSelectsAll", &WindowControls::txMultE, "1.5", 2,
                                from<&WindowControls::Command3>, 0, 3},
                      FocusCase{"TermMultiplierSelectsAll", &WindowControls::txMultP, "12", 1,
                                from<&WindowControls::txProduct>, 0, 2},
                      FocusCase{"StepsPutsTheCaretAtTheEnd", &WindowControls::txSteps, "1000000", 0,
                                from<&WindowControls::txPower>, 7, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputFieldsTest, TheSeriesTypeGetsItsCaretAtTheEndOfItsText) {
  // The text part of the list is a line edit of its own, so caret and selection are checked there
  // as well as on the control.
  auto* edit = qobject_cast<QComboBox*>(c().cbType.widget())->lineEdit();
  EXPECT_EQ(c().cbType.SelStart(), 4) << "at the window's first focus";
  EXPECT_EQ(c().cbType.SelLength(), 0);
  EXPECT_EQ(edit->cursorPosition(), 4);
  EXPECT_FALSE(edit->hasSelectedText());

  chooseType(2);
  // This button is last in the tab order, so the next Tab wraps around to the list.
  c().cmdMultP.SetFocus();
  pressKey(Qt::Key_Tab);  // round to the first control
  ASSERT_EQ(focusedName(), "cbType");
  // The caret position follows the length of the chosen entry, so it moves from 4 to 9 with the
  // longer name.
  EXPECT_EQ(c().cbType.SelStart(), 9) << "after \"Fibonacci\"";
  EXPECT_EQ(c().cbType.SelLength(), 0);
  EXPECT_FALSE(edit->hasSelectedText());
}

}  // namespace
}  // namespace qv
