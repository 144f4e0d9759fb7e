// A run of natural-number bases with the plain sums: what a step shows, how a run
// stops, checkpoints, and continuing a paused run.

#include "support/engine_fixture.h"

namespace qv {
namespace {

class RunSeriesTest : public test::EngineTest {};

// Pattern 3 starts the sum from 0, so the first result is the term 1/2^2 alone; the default
// pattern would show 1.25.
TEST_F(RunSeriesTest, FirstStepOfTheDefaultSeriesShowsTermDenominatorAndResult) {
  c().cbSequence.setListIndex(3);
  runSteps(1);
  EXPECT_EQ(c().txDivisor.Text(), "4");
  EXPECT_EQ(c().txProduct.Text(), "0.25");
  EXPECT_EQ(c().lbSteps.Caption(), "1");
  EXPECT_EQ(c().txEnd.Text(), " 0.25") << "the result keeps its leading blank";
  EXPECT_TRUE(paused());
  EXPECT_TRUE(c().Command2.Enabled()) << "Cancel at the checkpoint enables Iterate";
}

TEST_F(RunSeriesTest, ChangeHandlersOfTheShownBoxesRunAtEveryStepAsTheTextIsSet) {
  // No handler is bound to these boxes by the window; one that is must still see
  // every step's text at once, before the step is counted.
  std::vector<std::string> seen;
  for (tk::TextBox* box : {&c().txDivisor, &c().txProduct, &c().txEnd})
    box->Change = [this, box, &seen] {
      seen.push_back(box->name() + " " + box->Text() + " at " + std::to_string(s().ct));
    };
  c().cbSequence.setListIndex(3);
  runSteps(2);
  // While the boxes are filled, ct still holds the count of finished steps, hence 0 during the
  // first step and 1 during the second. The last result is 1/4 + 1/9.
  EXPECT_EQ(seen, (std::vector<std::string>{"txDivisor 4 at 0", "txProduct 0.25 at 0",
                                            "txEnd  0.25 at 0", "txDivisor 9 at 1",
                                            "txProduct 0.1111111111111111111111111111 at 1",
                                            "txEnd  0.3611111111111111111111111111 at 1"}));
}

// The leading 1 is a start value, not a step: the three steps use the bases 2, 3 and 4, and the
// last term shown is 1/4^2 = 0.0625.
TEST_F(RunSeriesTest, EntryZeroStartsOneHigher) {
  runSteps(3);
  EXPECT_EQ(c().txProduct.Text(), "0.0625");
  EXPECT_EQ(c().txEnd.Text(), " 1.4236111111111111111111111111");  // 1 + 1/4 + 1/9 + 1/16
}

// With nothing added the result is 1 after both steps, so the second repeats the first and the run
// counts as settled, without a box.
TEST_F(RunSeriesTest, NoPatternSelectedKeepsTheStartValueAndEndsAtTheSecondStep) {
  c().cbSequence.setListIndex(-1);
  test();
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(c().lbSteps.Caption(), "2");
  EXPECT_EQ(c().txEnd.Text(), " 1");
  EXPECT_TRUE(paused());
  EXPECT_TRUE(c().Command1.Enabled());
}

TEST_F(RunSeriesTest, ConvergenceEndsTheCallWithTheButtonsEnabled) {
  // A sum cannot settle before its terms pass a threshold; a product falls to 0.
  c().cbSequence.setListIndex(6);
  test();
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(paused());
  EXPECT_TRUE(c().Command1.Enabled());
  EXPECT_EQ(c().lbZero.Caption(), "");
  EXPECT_FALSE(c().lbInfinity.Visible());
  EXPECT_GT(s().ct, 3);
  EXPECT_EQ(s().lastnumber, toDouble(s().onumber));
}

TEST_F(RunSeriesTest, DenominatorPastInfinityStopsWithThePictureAndKeepsTheLastResult) {
  c().cbSequence.setListIndex(3);
  setInputs("0", "2", "30");  // no numerator: the term is n^30; 8^30 passes the threshold
  // Steps 1 to 6 use the bases 2 to 7, and 7^30 is about 2.3E25; step 7 reaches 8^30, about
  // 1.2E27. The checkpoint of 6 would next ask at step 12, so no box comes first.
  runSteps(6);
  const std::string afterStep6 = c().txEnd.Text();
  test();
  EXPECT_EQ(c().lbSteps.Caption(), "7");
  EXPECT_TRUE(c().lbInfinity.Visible());
  EXPECT_EQ(c().txEnd.Text(), afterStep6);
  EXPECT_FALSE(c().Command1.Enabled());
  EXPECT_FALSE(c().Command2.Enabled());
  EXPECT_TRUE(paused());
}

// The stop comes before the term is trimmed and before a result is written, so txProduct keeps its
// leading blank and txEnd stays empty, though the step is counted.
TEST_F(RunSeriesTest, ZeroTermMultiplierStopsAtOnceWithTheUntrimmedTerm) {
  c().txMultP.setText("0");
  test();
  EXPECT_EQ(c().lbZero.Caption(), "~0");
  EXPECT_EQ(c().lbSteps.Caption(), "1");
  EXPECT_EQ(c().txProduct.Text(), " 0");
  EXPECT_EQ(c().txEnd.Text(), "");
  EXPECT_FALSE(c().Command1.Enabled());
  EXPECT_FALSE(c().Command2.Enabled());
  EXPECT_TRUE(paused());
}

TEST_F(RunSeriesTest, CheckpointAsksEveryThirdStepAndTheTooltipCountsDown) {
  checkpointEvery(3);
  std::vector<std::string> tooltips;
  for (int i = 0; i < 2; ++i) {
    iterate();
    tooltips.push_back(c().txSteps.ToolTipText());
  }
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerOk);
  iterate();
  tooltips.push_back(c().txSteps.ToolTipText());
  EXPECT_EQ(tooltips, (std::vector<std::string>{"2", "1", "0"}));

  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerOk);
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();
  EXPECT_EQ(c().lbSteps.Caption(), "9");
  EXPECT_EQ(boxes().size(), 3u);
}

// Since no checkpoint asks, the run must end by itself: 1/2^40 is about 9E-13 and 1/3^40 about
// 8E-20, so the terms vanish quickly. Clearing makes the next pass read txSteps afresh.
TEST_F(RunSeriesTest, CheckpointsThatAreNoWholePositiveCountNeverAsk) {
  for (const char* steps : {"0", "-3", "2.5", "abc"}) {
    c().txSteps.setText(steps);
    c().txPower.setText("40");  // a short run: the terms fall below the zero threshold
    test();
    EXPECT_TRUE(boxes().empty()) << steps;
    EXPECT_EQ(c().lbZero.Caption(), "~0") << steps;
    endClear();
  }
}

// Pauses at steps 4 and 8 must leave no trace in the sum, so the full text of the result is
// compared with that of one run of 12 steps.
TEST_F(RunSeriesTest, APausedAndContinuedRunEqualsAnUninterruptedOne) {
  runSteps(12);
  const std::string uninterrupted = c().txEnd.Text();
  endClear();

  runSteps(4);
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();  // continues: the next checkpoint is 4 steps on
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  c().txSteps.setText("999");  // read only at the start of a run
  test();
  EXPECT_EQ(c().lbSteps.Caption(), "12");
  EXPECT_EQ(c().txEnd.Text(), uninterrupted);
}

TEST_F(RunSeriesTest, ContinuingDoesNotReadTheInputsAgain) {
  runSteps(2);
  c().txDenom.setText("50");
  c().txPower.setText("1");
  // The interval of 2 puts the next question at step 4, whose base is 5, and 5^2 = 25 shows that
  // neither the new denominator nor the exponent 1 was used.
  runSteps(1);  // the checkpoint text is not read again either: it stays 2
  EXPECT_EQ(c().lbSteps.Caption(), "4");
  EXPECT_EQ(c().txDivisor.Text(), "25");
}

// Step 2 writes its term 1/9 and its result 1.25 + 1/9 before ct is increased. The overflow
// therefore leaves new values beside the old count of 1.
TEST_F(RunSeriesTest, StepCounterOverflowFailsAfterTheTermIsMade) {
  runSteps(1);
  engine().state().ct = INT_MAX;
  expectBox("The expression has exceeded the program's bounds.\r\nPlease try lower values.",
            tk::kMbError);
  test();
  EXPECT_EQ(c().txProduct.Text(), "0.1111111111111111111111111111");
  EXPECT_EQ(c().txEnd.Text(), " 1.3611111111111111111111111111");
  EXPECT_EQ(s().ct, INT_MAX);
  EXPECT_EQ(c().lbSteps.Caption(), "1");
  EXPECT_TRUE(paused());
}

TEST_F(RunSeriesTest, LimitIsZeroUntilTheFirstRunAndStaysSetAfterAClear) {
  EXPECT_EQ(s().limit, 0);
  runSteps(1);
  EXPECT_EQ(s().limit, 1E+300);
  endClear();
  EXPECT_EQ(s().limit, 1E+300);
}

TEST_F(RunSeriesTest, ClearResetsTheOutputsAndTheNextRunStartsAfresh) {
  runSteps(3);
  endClear();
  EXPECT_EQ(c().lbSteps.Caption(), "");
  EXPECT_EQ(c().txEnd.Text(), "");
  EXPECT_EQ(c().txProduct.Text(), "");
  EXPECT_EQ(c().txDivisor.Text(), "");
  EXPECT_FALSE(s().blLocked);
  EXPECT_FALSE(c().txNum.Locked());
  runSteps(1);
  EXPECT_EQ(c().lbSteps.Caption(), "1");
  EXPECT_EQ(c().txEnd.Text(), " 1.25");
}

TEST_F(RunSeriesTest, InputsStayLockedWhilePausedAndReciprocalSnapsBack) {
  runSteps(1);
  EXPECT_TRUE(c().txNum.Locked());
  EXPECT_TRUE(c().cbType.Locked());
  EXPECT_FALSE(c().txMultE.Locked());
  click(c().ckReciprocal);
  EXPECT_EQ(c().ckReciprocal.Value(), 1);
}

TEST_F(RunSeriesTest, PauseDuringTheLoopEndsTheCallAfterOneMoreStep) {
  int stepsAtClick = -1;
  // The copy has to be taken before Click is replaced; calling Command3.Click from inside the new
  // handler would make it call itself without end.
  tk::Handler pause = c().Command3.Click;
  c().Command3.Click = [&] {
    stepsAtClick = s().ct;
    pause();
  };
  whenEventsRun([&] { click(c().Command3); });
  test();
  ASSERT_GT(stepsAtClick, 0) << "the click never reached the running loop";
  // The click arrives while events run, after stepsAtClick counted steps; the loop ends only after
  // making one more.
  EXPECT_EQ(s().ct, stepsAtClick + 1);
  EXPECT_TRUE(paused());
  EXPECT_TRUE(c().Command2.Enabled());
}

// Test and Iterate are tried from inside the running loop, then Command3 ends it. The count and
// result are saved before the clear wipes them, and a fresh, undisturbed run of that many steps
// supplies the result to compare.
TEST_F(RunSeriesTest, TestAndIterateAreIgnoredWhileACallExecutes) {
  whenEventsRun([&] {
    Command1_Click(engine());  // Test stays enabled while the loop runs
    click(c().Command2);
    click(c().Command3);
  });
  test();
  ASSERT_TRUE(paused());
  const int steps = s().ct;
  const std::string result = c().txEnd.Text();
  endClear();
  runSteps(steps);
  EXPECT_EQ(c().txEnd.Text(), result) << "a nested start would have restarted the series";
}

}  // namespace
}  // namespace qv
