// The steps a run makes back to back between two that do more than compute (the
// quiet steps, engine/series_quiet.cpp) leave everything as the same steps made one
// by one: the same run in two sessions, one watched at every step (which makes every
// step on its own) and one watched only at its endings, shows the same texts and
// holds the same state at every checkpoint, every message box and every ending.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/session.h"
#include "engine/step_observer.h"
#include "numeric/variant.h"
#include "support/temporary_folder.h"

namespace qv {
namespace {

struct Inputs {
  const char* name;
  int typeEntry = 0;
  bool prime = false;
  int pattern = 0;
  std::optional<std::string> num = {}, start = {}, interval = {}, exponent = {},
                             termMultiplier = {}, resultMultiplier = {};
  bool sqrt = false;
  bool reciprocalOff = false;
  int checkpoint = 4000;
  bool logged = false;        // as Ctrl held while Test is clicked: every step's line
  double primeCandidate = 0;  // where the second call's primes go on, when given
};

// Sees every step, or none but the endings.
class Watcher final : public StepObserver {
 public:
  explicit Watcher(bool everyStep) { wantStepsFrom(everyStep ? 0 : INT32_MAX); }
  void runStarted() override { log.push_back("started"); }
  void stepMade(const StepView&) override {}
  void callEnded(const CallEnding& e) override {
    log.push_back("ended " + std::to_string(int(e.cause)) + " at " + std::to_string(e.step) + " " +
                  e.message);
  }
  void runCleared() override {}
  std::vector<std::string> log;
};

std::string describe(const Variant& v) {
  char buf[64];
  std::string s = std::to_string(int(v.kind())) + ":";
  switch (v.kind()) {
    case Variant::Kind::Decimal: {
      const Decimal& d = v.asDecimal();
      return s + (d.negative() ? "-" : "+") + d.toText() + "@" + std::to_string(d.scale());
    }
    case Variant::Kind::Double:
      std::snprintf(buf, sizeof buf, "%a", v.asDouble());
      return s + buf;
    case Variant::Kind::Int16:
      return s + std::to_string(v.asInt16());
    case Variant::Kind::Int32:
      return s + std::to_string(v.asInt32());
    case Variant::Kind::Text:
      return s + v.asText();
    case Variant::Kind::Empty:
      break;
  }
  return s;
}

// Everything a reader of the window or of the run state can see.
std::string snapshot(Session& session) {
  const WindowControls& c = session.controls();
  const RunState& s = session.engine().state();
  char last[64];
  std::snprintf(last, sizeof last, "%a %a", s.lastnumber, s.pt);
  return "end '" + c.txEnd.Text() + "' term '" + c.txProduct.Text() + "' divisor '" +
         c.txDivisor.Text() + "' steps '" + c.lbSteps.Caption() + "' left '" +
         c.txSteps.ToolTipText() + "' base '" + c.txFunction.Text() + "' zero '" +
         c.lbZero.Caption() + "' infinity " + std::to_string(c.lbInfinity.Visible()) + " buttons " +
         std::to_string(c.Command1.Enabled()) + std::to_string(c.Command2.Enabled()) + " '" +
         c.Command3.Caption() + "' multE '" + c.txMultE.Text() + "' | " + describe(s.onumber) +
         " " + describe(s.rnumber) + " " + describe(s.den) + " " + describe(s.rec) + " " +
         describe(s.MultE) + " " + last + " " + std::to_string(s.dn) + " " + std::to_string(s.ct) +
         " " + std::to_string(s.cs) + " " + std::to_string(s.blPlus) + std::to_string(s.blMinus) +
         std::to_string(s.blStop) + std::to_string(s.blPaused);
}

struct Seen {
  std::vector<std::string> log;
  std::string resultsFile;
  long quietSteps = 0;
};

// Two calls of Test: the first goes through two checkpoints and cancels at the third,
// the second cancels at its first; every box and every ending is noted.
Seen runOf(const Inputs& in, bool watchEveryStep) {
  test::TemporaryFolder folder;
  Session session;
  // The event pump's clock then counts up to its most calls between two looks
  // whatever the machine's speed: the quiet steps are the same on every machine.
  session.desktop().setPollInterval(std::chrono::hours(1));
  Watcher watcher(watchEveryStep);
  Seen seen;
  int checkpoints = 0;
  session.desktop().setMessageBoxHandler([&](const std::string& text, int kind) {
    seen.log.push_back("box '" + text + "' " + snapshot(session));
    if (kind != tk::kMbOkCancelExclamation) return int(tk::kAnswerOk);
    ++checkpoints;
    return checkpoints == 3 || checkpoints == 4 ? int(tk::kAnswerCancel) : int(tk::kAnswerOk);
  });
  session.load();
  WindowControls& c = session.controls();
  if (in.typeEntry != 0) c.cbType.setListIndex(in.typeEntry);
  if (in.prime) c.ckPrime.setValue(1);
  if (in.reciprocalOff) c.ckReciprocal.setValue(0);
  c.cbSequence.setListIndex(in.pattern);
  auto type = [](tk::TextBox& box, const std::optional<std::string>& text) {
    if (text) box.setText(*text);
  };
  type(c.txNum, in.num);
  type(c.txDenom, in.start);
  type(c.txInterval, in.interval);
  type(c.txPower, in.exponent);
  c.txSteps.setText(std::to_string(in.checkpoint));
  type(c.txMultP, in.termMultiplier);
  type(c.txMultE, in.resultMultiplier);
  if (in.sqrt) c.ckSqrt.setValue(1);

  if (in.logged) {
    session.desktop().setProgramFolder(folder.path());
    session.desktop().setFolderWritableProbe([](const std::string&) { return true; });
    session.engine().state().blPrint = true;
  }
  session.engine().setStepObserver(&watcher);
  for (int call = 0; call < 2; ++call) {
    if (call == 1 && in.primeCandidate != 0) session.engine().state().pt = in.primeCandidate;
    Command1_Click(session.engine());
    seen.log.push_back("returned " + snapshot(session));
  }
  session.engine().setStepObserver(nullptr);
  if (in.logged) {
    const std::string path = session.engine().resultsFilePath();
    session.engine().ClearRun();  // closes the file
    std::ifstream file(path, std::ios::binary);
    seen.resultsFile.assign(std::istreambuf_iterator<char>(file), {});
    EXPECT_FALSE(seen.resultsFile.empty()) << path;
  }
  seen.log.insert(seen.log.end(), watcher.log.begin(), watcher.log.end());
  seen.quietSteps = session.engine().quietStepsMade();
  return seen;
}

TEST(QuietSteps, LeaveTheTextsAndTheStateOfTheStepsMadeOneByOne) {
  const std::vector<Inputs> runs = {
      {.name = "default"},
      {.name = "every entry of the sums", .pattern = 3},
      {.name = "minus first", .pattern = 1, .checkpoint = 3001},
      {.name = "plus first", .pattern = 2, .checkpoint = 2999},
      {.name = "minus first from 0", .pattern = 4},
      {.name = "plus first from 0", .pattern = 5},
      {.name = "product, settles", .pattern = 6},
      {.name = "a product past the decimal range", .pattern = 6, .num = "1000", .exponent = "0.5"},
      {.name = "primes", .prime = true},
      {.name = "primes, plus first", .prime = true, .pattern = 2, .exponent = "1.5"},
      // Squares past 10^15, past 2^53 (ties of the double product), past 2^54.
      {.name = "primes from 31622000", .prime = true, .primeCandidate = 31622000},
      {.name = "primes from 94906000",
       .prime = true,
       .checkpoint = 60000,
       .primeCandidate = 94906000},
      {.name = "primes from 100000000", .prime = true, .checkpoint = 60000, .primeCandidate = 1e8},
      {.name = "primes from 134217000", .prime = true, .pattern = 1, .primeCandidate = 134217000},
      {.name = "prime cubes from 208000", .prime = true, .exponent = "3", .primeCandidate = 208000},
      {.name = "a fraction as exponent", .exponent = "1/3"},
      {.name = "a fractional exponent", .exponent = "1.25", .checkpoint = 1500},
      {.name = "no numerator", .num = "0", .exponent = "0.5"},
      {.name = "negative numerator", .num = "-3", .exponent = "0.75"},
      {.name = "numerator 7, start 40000000", .num = "7", .start = "40000000"},
      {.name = "interval 3", .interval = "3"},
      {.name = "multipliers and the root",
       .termMultiplier = "1.5",
       .resultMultiplier = "2",
       .sqrt = true},
      {.name = "the root alone", .sqrt = true, .checkpoint = 777},
      {.name = "small multipliers", .termMultiplier = "0.3", .resultMultiplier = "7.25"},
      {.name = "no reciprocal shown", .reciprocalOff = true},
      {.name = "every 7 steps", .checkpoint = 7},
      {.name = "term below the zero threshold", .exponent = "10"},
      {.name = "term below the zero threshold, the root shown",
       .exponent = "10",
       .termMultiplier = "3",
       .sqrt = true},
      {.name = "denominator above infinity", .num = "10000000000", .exponent = "9"},
      {.name = "the base passes the 32-bit range",
       .start = "2147480000",
       .exponent = "1",
       .checkpoint = 100000},
      {.name = "a sum past the decimal range", .num = "1E+25", .exponent = "0.0001"},
      {.name = "a sum of whole terms", .num = "0", .exponent = "9"},
      {.name = "the shown result passes the decimal range",
       .num = "1E+20",
       .exponent = "0.5",
       .resultMultiplier = "10000000"},
      {.name = "a zero denominator", .start = "2000", .interval = "-1", .checkpoint = 100000},
      {.name = "logged", .logged = true},
      {.name = "logged primes", .prime = true, .pattern = 1, .logged = true},
      {.name = "logged with multipliers and the root",
       .termMultiplier = "1.5",
       .resultMultiplier = "2",
       .sqrt = true,
       .logged = true},
      {.name = "logged to the zero threshold", .exponent = "10", .logged = true},
      {.name = "logged past the decimal range",
       .num = "1E+25",
       .exponent = "0.0001",
       .logged = true},
      {.name = "logged, the buffer filled many times",
       .num = "3",
       .exponent = "1.5",
       .checkpoint = 60000,
       .logged = true},
  };
  long quiet = 0;
  for (const Inputs& in : runs) {
    SCOPED_TRACE(in.name);
    const Seen oneByOne = runOf(in, true);
    const Seen quietly = runOf(in, false);
    EXPECT_EQ(oneByOne.quietSteps, 0);
    ASSERT_EQ(oneByOne.log.size(), quietly.log.size());
    for (size_t i = 0; i < oneByOne.log.size(); ++i) EXPECT_EQ(oneByOne.log[i], quietly.log[i]);
    EXPECT_TRUE(oneByOne.resultsFile == quietly.resultsFile) << "the results files differ";
    quiet += quietly.quietSteps;
  }
  // Most of the steps of these runs are quiet: the event pump looks at the clock once
  // in up to 1024 calls.
  EXPECT_GT(quiet, 100000);
}

}  // namespace
}  // namespace qv
