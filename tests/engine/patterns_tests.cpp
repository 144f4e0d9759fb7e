// The seven operator patterns of cbSequence: start values, alternating signs in both
// orders, the product, and what pausing, clearing and an overflow do to them.

#include "support/engine_fixture.h"

namespace qv {
namespace {

// Each test picks its pattern through the cbSequence list index and reads the window's result
// text, so the small terms set below can be checked by hand.
class PatternTest : public test::EngineTest {
 protected:
  // Numerator 1, first denominator 2, interval 3, exponent 1: terms 0.5, 0.2, 0.125.
  void SetUp() override {
    EngineTest::SetUp();
    // The arguments go numerator, first denominator, exponent, interval. The denominators are
    // therefore 2, 5 and 8.
    setInputs("1", "2", "1", "3");
  }
  std::string result() { return trim(c().txEnd.Text()); }
};

struct WorkedExample {
  int entry;
  std::vector<std::string> results;  // after steps 1, 2, 3
};

void PrintTo(const WorkedExample& w, std::ostream* os) { *os << "entry " << w.entry; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class WorkedExampleTest : public PatternTest,
                          public ::testing::WithParamInterface<WorkedExample> {};

TEST_P(WorkedExampleTest, PartialResultsOfTheFirstThreeSteps) {
  c().cbSequence.setListIndex(GetParam().entry);
  std::vector<std::string> results;
  for (int i = 0; i < 3; ++i) {
    iterate();
    results.push_back(result());
  }
  EXPECT_EQ(results, GetParam().results);
}

// Three steps are needed to tell the entries apart: 1 and 3 both show 0.5 and 0.7, and only the
// third term separates them, 0.7 - 0.125 = 0.575 against 0.7 + 0.125 = 0.825.
INSTANTIATE_TEST_SUITE_P(AllEntries, WorkedExampleTest,
                         ::testing::Values(WorkedExample{0, {"1.5", "1.7", "1.825"}},
                                           WorkedExample{1, {"0.5", "0.7", "0.575"}},
                                           WorkedExample{2, {"1.5", "1.3", "1.425"}},
                                           WorkedExample{3, {"0.5", "0.7", "0.825"}},
                                           WorkedExample{4, {"-0.5", "-0.3", "-0.425"}},
                                           WorkedExample{5, {"0.5", "0.3", "0.425"}},
                                           WorkedExample{6, {"0.5", "0.1", "0.0125"}}),
                         [](const ::testing::TestParamInfo<WorkedExample>& info) {
                           return "Entry" + std::to_string(info.param.entry);
                         });

// The third term has to be subtracted, 0.7 - 0.125 = 0.575. Repeating the last plus would give
// 0.825.
TEST_F(PatternTest, PausingAfterTheSecondStepKeepsTheSignsGoing) {
  c().cbSequence.setListIndex(1);
  runSteps(2);
  EXPECT_EQ(result(), "0.7");
  iterate();
  EXPECT_EQ(result(), "0.575");
}

// The odd count matters: after minus, plus, minus the flag stands at plus, so only a reset by the
// clearing can make the next run start with -0.5.
TEST_F(PatternTest, ARunClearedAfterAnOddNumberOfStepsBeginsBySubtractingAgain) {
  c().cbSequence.setListIndex(4);
  for (int i = 0; i < 3; ++i) iterate();
  EXPECT_TRUE(s().blPlus) << "the fourth term would be added";
  endClear();
  EXPECT_FALSE(s().blPlus);
  iterate();
  EXPECT_EQ(result(), "-0.5");
}

TEST_F(PatternTest, AnOverflowingCombinationStoresNothing) {
  c().cbSequence.setListIndex(2);
  c().txMultP.setText("10");  // terms 5, 2, 1.25
  iterate();
  ASSERT_TRUE(s().blMinus) << "the next term is subtracted";
  const Decimal lowest = Decimal::fromParts(Decimal::kMaxMantissa, 0, true);
  // Planted after a real first step, so the pattern itself has chosen subtraction. Taking 2 from
  // the lowest decimal must overflow, and result, sign flag and step count must all stay as they
  // were.
  engine().state().onumber = lowest;
  expectBox("The expression has exceeded the program's bounds.\r\nPlease try lower values.",
            tk::kMbError);
  iterate();
  EXPECT_TRUE(s().onumber.asDecimal().identical(lowest));
  EXPECT_TRUE(s().blMinus);
  EXPECT_EQ(s().ct, 1) << "the failed step is not counted";
}

TEST_F(PatternTest, AnOverflowingProductKeepsTheProductOfTheStepBefore) {
  c().cbSequence.setListIndex(6);
  // Numerator 0 makes the terms whole powers instead of fractions. The third product is 24^20,
  // about 4.0E+27, and the fourth would be 120^20, about 3.8E+41.
  setInputs("0", "2", "20", "1");  // terms n^20: the fourth product leaves the range
  for (int i = 0; i < 3; ++i) iterate();
  const Variant before = s().onumber;
  expectBox("The expression has exceeded the program's bounds.\r\nPlease try lower values.",
            tk::kMbError);
  iterate();
  EXPECT_TRUE(s().onumber.asDecimal().identical(before.asDecimal()));
  EXPECT_EQ(c().lbSteps.Caption(), "3");
}

}  // namespace
}  // namespace qv
