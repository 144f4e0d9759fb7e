// Failures inside a run: each ends with its message or marker, leaves the run
// paused and continuable, and a failing result multiplier is reset while the run
// goes on.

#include "support/engine_fixture.h"

namespace qv {
namespace {

constexpr const char* kInvalidValue = "Expression contains an invalid value.";
constexpr const char* kBounds =
    "The expression has exceeded the program's bounds.\r\nPlease try lower values.";
constexpr const char* kMultiple = "The multiple exceeds the Quorvane maximum.";

// A row holds the text typed into the boxes and the state the failure must leave. A failure inside
// the start block leaves blStart set; one in the exponent comes after it was cleared.
struct FailingInput {
  const char* name;
  const char* power;
  const char* interval;
  const char* multE;
  const char* message;
  int kind;
  bool startBlockRunsAgain;  // failed before the start block cleared blStart
  bool focusToPower;
  bool failsAgainOnContinue;  // false where the failed exponent was never stored
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailingInput; without it a failing case would be printed as raw bytes.
void PrintTo(const FailingInput& f, std::ostream* os) { *os << f.name; }

class RunFailureTest : public test::EngineTest {};

class FailureTableTest : public test::EngineTest,
                         public ::testing::WithParamInterface<FailingInput> {};

TEST_P(FailureTableTest, EndsWithItsMessageAndLeavesTheRunPaused) {
  const FailingInput& f = GetParam();
  setInputs("1", "2", f.power, f.interval);
  c().txMultE.setText(f.multE);
  expectBox(f.message, f.kind);
  test();
  EXPECT_EQ(c().lbSteps.Caption(), "") << "no step was counted";
  EXPECT_EQ(s().ct, 0);
  EXPECT_EQ(s().blStart, f.startBlockRunsAgain);
  EXPECT_TRUE(paused());
  EXPECT_TRUE(c().Command1.Enabled()) << "a failure disables no button";
  EXPECT_FALSE(c().Command2.Enabled()) << "Iterate stays as Test left it";
  EXPECT_EQ(c().txEnd.Text(), "");
  if (f.focusToPower) {
    EXPECT_EQ(focusedName(), "txPower");
    EXPECT_EQ(c().txPower.SelStart(), 0);
    EXPECT_EQ(c().txPower.SelLength(), static_cast<int>(c().txPower.Text().size()));
  } else {
    EXPECT_EQ(focusedName(), "Command1") << "the focus does not move";
  }
  // Continuing meets the same failure again: the failed step is made again, or the
  // start block runs again.
  if (!f.failsAgainOnContinue) return;
  expectBox(f.message, f.kind);
  test();
  EXPECT_EQ(s().ct, 0);
}

// 40000 is above 32767, the highest signed 16-bit value, and 1E30 is above the Decimal maximum of
// about 7.9E28. Both give the bounds message and move the focus, while the two exponent rows leave
// the focus alone.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FailureTableTest,
    ::testing::Values(FailingInput{"ExponentNoNumber", "x", "1", "1", kInvalidValue, tk::kMbError,
                                   false, false, true},
                      FailingInput{"ExponentDivisionByZero", "2/0", "1", "1", "Division by zero",
                                   tk::kMbOk, false, false, false},
                      FailingInput{"IntervalBeyond16Bits", "2", "40000", "1", kBounds, tk::kMbError,
                                   true, true, true},
                      FailingInput{"ResultMultiplierBeyondDecimal", "2", "1", "1E30", kBounds,
                                   tk::kMbError, true, true, true}),
    [](const ::testing::TestParamInfo<FailingInput>& info) {
      return std::string(info.param.name);
    });

// Clearing keeps the stored exponent, and text that fails to convert does not replace it. The
// continued run therefore shows 2^3 = 8 for its first base; an exponent of 2 would show 4.
TEST_F(RunFailureTest, ExponentFractionThatIsNoNumberKeepsTheEarlierExponent) {
  c().txPower.setText("3");
  runSteps(1);
  endClear();
  c().txPower.setText("a/2");
  expectBox(kInvalidValue, tk::kMbError);
  test();
  EXPECT_FALSE(s().blStart) << "the exponent is read after the start block cleared blStart";
  runSteps(1);  // continues with the exponent 3 of the run before
  EXPECT_EQ(c().txDivisor.Text(), "8");
}

// The exponent 1/2 is stored as the Decimal 0.5. The first base is 2, and its root
// 1.41421356237309... rounds to 1.4142135623731 at 15 significant digits, the last of them a
// dropped zero.
TEST_F(RunFailureTest, FractionalExponentIsTheDecimalQuotient) {
  c().txPower.setText("1/2");
  runSteps(1);
  EXPECT_EQ(s().dPower.kind(), Variant::Kind::Decimal);
  EXPECT_EQ(s().dPower.asDecimal().toText(), "0.5");
  EXPECT_EQ(c().txDivisor.Text(), "1.4142135623731");
}

// The results are -0.25, about -0.139 and about -0.201, so the root fails at each of the three
// steps, even after the multiplier has become 1.
TEST_F(RunFailureTest, SquareRootOfANegativeResultResetsTheMultiplierAtEveryStep) {
  c().cbSequence.setListIndex(4);  // - x + x - x ...: every result is negative
  c().ckSqrt.setValue(1);
  c().txMultE.setText("5");
  checkpointEvery(3);
  for (int i = 0; i < 3; ++i) expectBox(kMultiple, tk::kMbError);
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();
  EXPECT_EQ(c().lbSteps.Caption(), "3") << "the run goes on after each multiplier failure";
  EXPECT_EQ(c().txMultE.Text(), "1");
  EXPECT_EQ(s().MultE.kind(), Variant::Kind::Int16);
  EXPECT_EQ(c().txEnd.Text(), "");
  EXPECT_EQ(c().txProduct.Text(), "0.0625");
}

// The first result is 1 + 1/4 = 1.25, and 1.25 * 7E28 = 8.75E28 is above the Decimal maximum of
// about 7.9E28. With the multiplier reset to 1, step 2 shows 1.25 + 1/9 and brings no second
// message.
TEST_F(RunFailureTest, ResultMultiplierOverflowFailsOnceThenTheRunUsesOne) {
  c().txMultE.setText("7E28");  // converts, but 1.25 times it does not
  checkpointEvery(2);
  expectBox(kMultiple, tk::kMbError);
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();
  EXPECT_EQ(c().txMultE.Text(), "1");
  EXPECT_EQ(c().txEnd.Text(), " 1.3611111111111111111111111111");
  EXPECT_EQ(c().lbSteps.Caption(), "2");
}

// Two failures of different weight meet in one step: the multiplier failure is reported and passed
// over, then counting the step overflows and ends the call.
TEST_F(RunFailureTest, MultiplierFailureThenStepFailureInOneCall) {
  c().txMultE.setText("7E28");
  engine().state().ct = INT_MAX;  // the start block leaves the step count alone
  expectBox(kMultiple, tk::kMbError);
  expectBox(kBounds, tk::kMbError);
  test();
  EXPECT_EQ(s().cs, 1) << "the counters increased before the overflow stay increased";
  EXPECT_EQ(s().ct, INT_MAX);
  EXPECT_EQ(c().txProduct.Text(), "0.25");
  EXPECT_EQ(focusedName(), "txPower");
  EXPECT_TRUE(paused());
}

TEST_F(RunFailureTest, NaturalNumberOverflowFailsWithTheCountedStepShown) {
  // The first base is already the highest signed 32-bit value: step 1 is made and counted, then
  // moving dn on overflows. Continuing uses the same base again, so ct reaches 2 and the failure
  // returns.
  setInputs("1", "2147483647", "1");
  expectBox(kBounds, tk::kMbError);
  test();
  EXPECT_EQ(s().ct, 1);
  EXPECT_EQ(s().dn, 2147483647) << "dn does not advance past its range";
  EXPECT_EQ(c().lbSteps.Caption(), "1") << "lbSteps shows the step ct counted";
  expectBox(kBounds, tk::kMbError);
  test();
  EXPECT_EQ(c().lbSteps.Caption(), "2");
}

TEST_F(RunFailureTest, StartBlockFailureRunsTheStartBlockAgainUntilCleared) {
  c().txInterval.setText("40000");
  expectBox(kBounds, tk::kMbError);
  test();
  EXPECT_TRUE(s().blStart);
  EXPECT_TRUE(c().txInterval.Locked()) << "the field can be corrected only after End/Clear";
  endClear();
  c().txInterval.setText("1");
  runSteps(1);
  EXPECT_EQ(c().txEnd.Text(), " 1.25");
}

TEST_F(RunFailureTest, OverflowWithFactorialOrFibonacciShowsAMarkerInsteadOfAMessage) {
  struct Case {
    int type;
    const char* num;
    bool zeroMarker;
  };
  // With a numerator of 1 an overflowing denominator means a term near zero, so "~0" appears; with
  // numerator 0 the term is the growing value itself, so the infinity picture appears.
  for (const Case& k : {Case{1, "1", true}, Case{2, "1", true}, Case{1, "0", false}}) {
    c().cbType.setListIndex(k.type);
    c().txNum.setText(k.num);
    c().txInterval.setText("40000");
    test();  // no message box
    EXPECT_EQ(c().lbZero.Caption(), k.zeroMarker ? "~0" : "") << k.type << k.num;
    EXPECT_EQ(c().lbInfinity.Visible(), !k.zeroMarker) << k.type << k.num;
    EXPECT_EQ(focusedName(), "txPower");
    EXPECT_EQ(c().txPower.SelLength(), static_cast<int>(c().txPower.Text().size()));
    EXPECT_TRUE(c().Command1.Enabled()) << "the marker of a failure disables nothing";
    EXPECT_TRUE(paused());
    // The next pass needs a cleared run: the third case expects lbZero to be empty directly after
    // a case that set it to "~0".
    endClear();
  }
}

}  // namespace
}  // namespace qv
