// Steering a run by the buttons and the keyboard: the transitions between Idle,
// Running, Paused and Cleared, driven by real clicks and key presses; and what
// typing into the result box and closing the window do to a run.

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/window_engine_fixture.h"

namespace qv {
namespace {

// Drives the window through real clicks and key presses and checks which state a run ends up in.
// The fixture helpers test() and iterate() block while a run or step executes, so anything that
// must happen mid-run is queued first with whileRunning and fires inside that call. Callbacks only
// record what they see in local flags; the assertions follow once the call has returned. The
// parameterized Escape cases share one body and differ in how they reach their state, and the last
// test follows the log file through the closing of the window.
class CommandsTest : public test::WindowEngineTest {
 protected:
  // Runs `during` once the loop of the next call is executing (at its first
  // processing of pending events).
  void whileRunning(std::function<void()> during) {
    // The timer is only queued here, so this must come before the call that starts the run.
    // Callbacks may capture a test's locals by reference because they fire before that call
    // returns.
    QTimer::singleShot(0, form().widget(), std::move(during));
  }
  void pressEscape() { pressKey(Qt::Key_Escape); }
  // Requires the engine's flag and the button caption to agree, so a window that still shows
  // another caption does not count as running.
  bool running() { return engine().running() && c().Command3.Caption() == "&Pause"; }
};

enum class Reached { Idle, Paused, EndedByItself, Cleared };

std::string reachedName(Reached r) {
  switch (r) {
    case Reached::Idle:
      return "Idle";
    case Reached::Paused:
      return "Paused";
    case Reached::EndedByItself:
      return "EndedByItself";
    case Reached::Cleared:
      return "Cleared";
  }
  // Each enumerator returns above; only a value outside the enumeration gets here.
  return "";
}
// GoogleTest finds this by argument-dependent lookup and prints the name in place of raw bytes, so
// it has to stay in the enum's namespace.
void PrintTo(Reached r, std::ostream* os) { *os << reachedName(r); }

class EscapeTerminatesTest : public CommandsTest, public ::testing::WithParamInterface<Reached> {};

TEST_P(EscapeTerminatesTest, EscapeWhileNoRunExecutesEndsTheProgram) {
  switch (GetParam()) {
    case Reached::Idle:
      break;
    case Reached::Paused:
      iterate();
      break;
    case Reached::EndedByItself:
      c().txMultP.setText("0");  // "~0" at the first step
      test();
      break;
    case Reached::Cleared:
      iterate();
      endClear();
      break;
  }
  // Rules out that reaching the state already ended the program, which would make the check after
  // the key press meaningless.
  ASSERT_FALSE(terminated());
  pressEscape();
  EXPECT_TRUE(terminated());
}

INSTANTIATE_TEST_SUITE_P(States, EscapeTerminatesTest,
                         ::testing::Values(Reached::Idle, Reached::Paused, Reached::EndedByItself,
                                           Reached::Cleared),
                         [](const ::testing::TestParamInfo<Reached>& info) {
                           // GoogleTest needs unique names of letters, digits and underscores
                           // here, which the enumerator names satisfy.
                           return reachedName(info.param);
                         });

// The first Escape lands inside test() and only pauses, which lets test() return; the second finds
// no run executing and ends the program.
TEST_F(CommandsTest, EscapeDuringARunPausesItAndASecondEscapeEndsTheProgram) {
  bool wasRunning = false;
  whileRunning([&] {
    wasRunning = running();
    pressEscape();
  });
  test();
  EXPECT_TRUE(wasRunning);
  EXPECT_FALSE(terminated());
  EXPECT_TRUE(paused());
  pressEscape();
  EXPECT_TRUE(terminated());
}

TEST_F(CommandsTest, EndClearTwiceDuringARunPausesThenClears) {
  bool iterateEnabledAtOnce = false;
  whileRunning([&] {
    endClear();
    // Read inside the callback, before test() has returned, to show that Iterate is enabled by the
    // click itself and not by the later pause.
    iterateEnabledAtOnce = c().Command2.Enabled();
  });
  test();
  EXPECT_TRUE(iterateEnabledAtOnce);
  EXPECT_TRUE(paused());
  // A step count still on display shows that the first click kept the run; the second click
  // empties it and sets the counter to 0.
  EXPECT_NE(c().lbSteps.Caption(), "");
  endClear();
  EXPECT_FALSE(s().blPaused);
  EXPECT_EQ(c().lbSteps.Caption(), "");
  EXPECT_EQ(s().ct, 0);
  EXPECT_FALSE(s().blLocked);
}

TEST_F(CommandsTest, IterateMakesSingleStepsAndTestContinuesWithIterateDisabled) {
  iterate();
  EXPECT_EQ(c().lbSteps.Caption(), "1");
  EXPECT_TRUE(paused());
  EXPECT_TRUE(c().Command2.Enabled());

  bool iterateDisabledWhileRunning = false;
  whileRunning([&] {
    iterateDisabledWhileRunning = !c().Command2.Enabled();
    endClear();
  });
  test();
  EXPECT_TRUE(iterateDisabledWhileRunning);
  // Later counts are compared with this value, so the test does not depend on how many steps the
  // loop made before it stopped.
  const int afterTest = s().ct;

  iterate();
  EXPECT_EQ(s().ct, afterTest + 1);
  iterate();
  EXPECT_EQ(s().ct, afterTest + 2);
  EXPECT_TRUE(paused());
}

// Two steps are cleared, so the next one must be step 1 again with the sum 1 + 1/4 = 1.25. Had the
// old run continued, the caption would read "3".
TEST_F(CommandsTest, IterateFromAClearedWindowStartsANewRun) {
  iterate();
  iterate();
  endClear();
  iterate();
  EXPECT_EQ(c().lbSteps.Caption(), "1");
  EXPECT_EQ(c().txEnd.Text(), " 1.25");
}

// A single step also processes pending events, so the queued click arrives inside the second
// iterate(). It must not clear the run there: the count reaches 2 and the inputs stay locked.
TEST_F(CommandsTest, EndClearDuringASingleStepOnAPausedRunOnlyRequestsTheStop) {
  iterate();
  bool clicked = false;
  whileRunning([&] {
    clicked = true;
    endClear();
  });
  iterate();
  // Without this the test would pass even if the click never happened during the step.
  ASSERT_TRUE(clicked) << "the single step processed no pending events";
  EXPECT_EQ(c().lbSteps.Caption(), "2") << "the step was made and the run not cleared under it";
  EXPECT_TRUE(paused());
  EXPECT_TRUE(s().blLocked);
}

TEST_F(CommandsTest, EscapeDuringASingleStepPausesInsteadOfEndingTheProgram) {
  iterate();
  bool pressed = false;
  whileRunning([&] {
    pressed = true;
    pressEscape();
  });
  iterate();
  ASSERT_TRUE(pressed) << "the single step processed no pending events";
  EXPECT_FALSE(terminated());
  EXPECT_EQ(c().lbSteps.Caption(), "2");
  EXPECT_TRUE(paused());
}

TEST_F(CommandsTest, EndClearBeforeAnyRunOnlyMovesTheFocusToTest) {
  // Focus starts elsewhere so that its move to Command1 can be seen.
  c().txNum.SetFocus();
  endClear();
  EXPECT_EQ(focusedName(), "Command1");
  EXPECT_TRUE(s().blStop) << "the request waits for the next run's start block";
  EXPECT_FALSE(s().blPaused);
  EXPECT_EQ(s().limit, 0);
  EXPECT_EQ(c().lbSteps.Caption(), "");
  EXPECT_TRUE(c().Command2.Enabled());
  runSteps(1);  // the start block clears the old request after it is read
  EXPECT_EQ(c().lbSteps.Caption(), "1");
}

TEST_F(CommandsTest, ClearingPutsTheFocusInTheExponentWithItsTextSelected) {
  c().txPower.setText("2.25");
  iterate();
  endClear();
  EXPECT_EQ(focusedName(), "txPower");
  EXPECT_EQ(c().txPower.SelStart(), 0);
  // "2.25" has four characters, so this is the whole text.
  EXPECT_EQ(c().txPower.SelLength(), 4);
}

TEST_F(CommandsTest, ClearingAPrimeRunPutsTheFocusInTheStartValue) {
  c().ckPrime.setValue(1);
  c().txDenom.setText("P");
  iterate();
  endClear();
  EXPECT_EQ(focusedName(), "txDenom");
  EXPECT_EQ(c().txDenom.SelStart(), 0);
  EXPECT_EQ(c().txDenom.SelLength(), 1);
}

TEST_F(CommandsTest, ClearingAPrimeRunWithTheStartValueDisabledFocusesTheExponent) {
  c().ckPrime.setValue(1);
  // Disabled directly, so the exponent keeps its text and only the focus target changes: the start
  // value cannot take the focus and the exponent gets it.
  c().txDenom.setEnabled(false);  // as an exponent of "0" leaves it
  iterate();
  endClear();
  EXPECT_EQ(focusedName(), "txPower");
  EXPECT_TRUE(c().Command2.Enabled());
}

TEST_F(CommandsTest, CtrlTurnsLoggingOnAtAnyTimeAndOnlyAClearTurnsItOff) {
  c().txNum.SetFocus();
  // A key combination with Ctrl is enough; the bare Ctrl key is tried further down, after the
  // clear has switched logging off.
  pressKey(Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(s().blPrint) << "Ctrl+C in a text box";
  iterate();
  EXPECT_TRUE(s().blPrint);
  endClear();
  EXPECT_FALSE(s().blPrint);
  pressKey(Qt::Key_Control);
  EXPECT_TRUE(s().blPrint);
}

TEST_F(CommandsTest, ClearUnlocksTheInputsButTheResultBoxStaysReadOnly) {
  runSteps(3);
  endClear();
  for (tk::TextBox* input : {&c().txNum, &c().txDenom, &c().txPower, &c().txSteps, &c().txInterval})
    EXPECT_FALSE(input->Locked()) << input->name();
  EXPECT_FALSE(c().cbSequence.Locked() || c().cbType.Locked());
  EXPECT_TRUE(c().txEnd.Locked());
  c().txEnd.SetFocus();
  ASSERT_TRUE(c().txEnd.hasFocus());
  typeText("12");
  EXPECT_EQ(c().txEnd.Text(), "") << "nobody can type into the result box";
}

// How many descriptors of this process lead to the file.
int descriptorsOpenOn(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The links under /proc/self/fd hold resolved paths, so the file's path has to be resolved
  // before the two can be compared.
  const fs::path target = fs::canonical(file, ec);
  int count = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    // Pipes and sockets read as names such as "pipe:[123]" and so compare unequal. The error code
    // overload keeps an unreadable link from throwing.
    if (fs::read_symlink(fd.path(), linkError) == target) ++count;
  }
  return count;
}

// Reads in binary so that line ends are counted as stored. A file that cannot be opened gives an
// empty string.
std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(CommandsTest, ClosingTheWindowClosesTheFileAndItsLinesRemain) {
  const std::filesystem::path loggedFile =
      std::filesystem::path(programFolder()) / "R(1 + x + x + x + ...)N1D2P2.txt";
  // Logging is switched on before the first step, so each of the three steps leaves one line in
  // the file.
  pressKey(Qt::Key_Control);
  runSteps(3);
  // The file is still open after the steps, so the later count of 0 is the work of closing the
  // window.
  ASSERT_EQ(descriptorsOpenOn(loggedFile), 1);
  form().widget()->close();
  EXPECT_TRUE(terminated());
  EXPECT_EQ(descriptorsOpenOn(loggedFile), 0);
  const std::string lines = contents(loggedFile);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
}

}  // namespace
}  // namespace qv
