// `quorvane run` and `quorvane sweep`: the same inputs give the same texts in the
// window and on the command line, at every checkpoint and at the end; a sweep's
// rows are the single runs' rows; bad options and refused inputs end with their
// statuses and messages; --log writes the window's results file byte for byte; the
// CSV and JSON rows parse.

#include <unistd.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/command_line.h"
#include "cli/headless_run.h"
#include "cli/options.h"
#include "engine/series_kind.h"
#include "insight/report.h"
#include "support/window_engine_fixture.h"
#include "ui/insight_window.h"
#include "ui/main_window.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using cli::RunInputs;
using cli::Source;

// Every text a run leaves in the window, and the marks and states that go with them.
std::string shown(const WindowControls& c) {
  // Each text carries its label, so when two of these strings differ the failure output tells
  // which control is behind it.
  std::string s = "steps=" + c.lbSteps.Caption() + " result=" + c.txEnd.Text() +
                  " term=" + c.txProduct.Text() + " divisor=" + c.txDivisor.Text();
  if (c.txFunction.Visible()) s += " function=" + c.txFunction.Text();
  s += " functionTip=" + c.txFunction.ToolTipText() + " zero=" + c.lbZero.Caption() +
       " infinity=" + (c.lbInfinity.Visible() ? "shown" : "hidden") +
       " left=" + c.txSteps.ToolTipText() + " test=" + (c.Command1.Enabled() ? "on" : "off");
  return s;
}

// The same inputs as a user sets them in the window: the type and the boxes first.
void enterInWindow(WindowControls& c, const RunInputs& in) {
  // Natural has no line here: the list is left at the entry the window starts with. The same holds
  // below for any input that is unset, so the window's own defaults stay in force and must match
  // those of the command line.
  if (in.source == Source::Factorial) c.cbType.setListIndex(kFactorialEntry);
  if (in.source == Source::Fibonacci) c.cbType.setListIndex(kFibonacciEntry);
  if (in.source == Source::Prime) c.ckPrime.setValue(1);
  // Three states: unset leaves the box as it is, while true and false both set it.
  if (in.reciprocal) c.ckReciprocal.setValue(*in.reciprocal ? 1 : 0);
  if (in.pattern) c.cbSequence.setListIndex(*in.pattern);
  if (in.num) c.txNum.setText(*in.num);
  if (in.start) c.txDenom.setText(*in.start);
  if (in.interval) c.txInterval.setText(*in.interval);
  if (in.exp) c.txPower.setText(*in.exp);
  if (in.checkpoint) c.txSteps.setText(*in.checkpoint);
  if (in.termMultiplier) c.txMultP.setText(*in.termMultiplier);
  if (in.resultMultiplier) c.txMultE.setText(*in.resultMultiplier);
  if (in.sqrt) c.ckSqrt.setValue(1);
}

// Steps between two checkpoints. With the count below, a run that does not end by itself makes 50
// * 3 = 150 steps on both sides.
constexpr int kCheckpoint = 50;
constexpr int kCheckpoints = 3;  // the window answers Cancel at the last one

// One parameter of the two comparison suites below. The name ends up in the test's name, so it
// must be unique within its suite.
struct Case {
  std::string name;
  RunInputs inputs;
};

// Sets just these two inputs and leaves the rest unset, so a case differs from the defaults only
// where its own code says so.
RunInputs inputs(Source source, int pattern) {
  RunInputs in;
  in.source = source;
  in.pattern = pattern;
  return in;
}

// Four sources times seven patterns give 28 plain cases; the ones added after them change further
// inputs, several to reach an error or an early end.
std::vector<Case> everySourceAndPattern() {
  const std::pair<Source, const char*> sources[] = {{Source::Natural, "Natural"},
                                                    {Source::Factorial, "Factorial"},
                                                    {Source::Fibonacci, "Fibonacci"},
                                                    {Source::Prime, "Prime"}};
  std::vector<Case> cases;
  for (const auto& [source, name] : sources)
    for (int pattern = 0; pattern < 7; ++pattern)
      cases.push_back(
          {std::string(name) + "Pattern" + std::to_string(pattern), inputs(source, pattern)});
  // Builds a case from a source and a pattern, then lets `set` change that copy of the inputs
  // before it is stored.
  auto add = [&](std::string name, Source source, int pattern, auto&& set) {
    RunInputs in = inputs(source, pattern);
    set(in);
    cases.push_back({std::move(name), in});
  };
  add("FractionExponentFromFive", Source::Natural, 1, [](RunInputs& in) {
    in.exp = "3/2";
    in.start = "5";
    in.interval = "3";
    in.num = "2";
  });
  add("MultipliersAndSquareRoot", Source::Natural, 0, [](RunInputs& in) {
    in.termMultiplier = "0.5";
    in.resultMultiplier = "3";
    in.sqrt = true;
  });
  add("PrimesCubed", Source::Prime, 2, [](RunInputs& in) { in.exp = "3"; });
  add("NoReciprocalProductFails", Source::Natural, 6, [](RunInputs& in) { in.reciprocal = false; });
  add("FactorialBeyondTheRange", Source::Factorial, 0,
      [](RunInputs& in) { in.reciprocal = false; });
  add("FibonacciPassesInfinity", Source::Fibonacci, 3, [](RunInputs& in) { in.num = "1e10"; });
  // From 100, a hundred intervals of -1 bring the value down to zero, fewer than the 150 steps the
  // test allows.
  add("NegativeInterval", Source::Natural, 0, [](RunInputs& in) {
    in.start = "100";
    in.interval = "-1";
  });
  add("ResultMultiplierBeyondTheRange", Source::Natural, 0,
      [](RunInputs& in) { in.resultMultiplier = "1e30"; });
  // Done last, over the whole list, so that plain and added cases alike stop at the same
  // checkpoints.
  for (Case& c : cases) c.inputs.checkpoint = std::to_string(kCheckpoint);
  return cases;
}

// googletest finds this overload by the namespace of Case and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WindowAndCommandLine : public test::WindowEngineTest,
                             public ::testing::WithParamInterface<Case> {};

// Both sides keep a list with one entry for each message box, in order, and one for the end, every
// entry holding all the shown texts. Comparing the whole lists therefore also catches a box that
// is missing, extra or out of turn, not just a wrong final result.
TEST_P(WindowAndCommandLine, ShowTheSameTextsAtEveryCheckpointAndAtTheEnd) {
  const RunInputs& in = GetParam().inputs;
  std::vector<std::string> window, commandLine;
  enterInWindow(c(), in);
  int checkpoints = 0;
  desktop().setMessageBoxHandler([&](const std::string& text, int kind) {
    window.push_back("box " + text + " | " + shown(c()));
    // Only the OK/Cancel question is a checkpoint. Other boxes, such as an error, are recorded and
    // answered OK without being counted, so they cannot bring the Cancel forward.
    if (kind != tk::kMbOkCancelExclamation) return int(tk::kAnswerOk);
    return int(++checkpoints == kCheckpoints ? tk::kAnswerCancel : tk::kAnswerOk);
  });
  test();
  window.push_back("end | " + shown(c()));

  cli::HeadlessRun run;
  ASSERT_FALSE(run.enter(in));
  // The text is written out here instead of being taken from a box, so the lists match only if the
  // window asks exactly "Continue?".
  run.atCheckpoint = [&] { commandLine.push_back("box Continue? | " + shown(run.controls())); };
  run.desktop().setMessageBoxHandler([&](const std::string& text, int kind) {
    if (kind == tk::kMbOkCancelExclamation)
      run.atCheckpoint();
    else
      commandLine.push_back("box " + text + " | " + shown(run.controls()));
    // Never Cancel: on this side the step limit passed to run ends the run, where the window is
    // ended by its third answer.
    return int(tk::kAnswerOk);
  });
  // A limit of 50 * 3 = 150 steps, the step at which the window side answers Cancel.
  const cli::Outcome outcome = run.run(kCheckpoint * kCheckpoints, {});
  commandLine.push_back("end | " + shown(run.controls()));

  EXPECT_EQ(commandLine, window);
  // The outcome is a separate record of the run, so its result and step are checked too, besides
  // the controls compared above.
  EXPECT_EQ(outcome.texts.result, c().txEnd.Text());
  EXPECT_EQ(outcome.step, engine().state().ct);
}

// The names are used as they stand, for example PrimePattern3. googletest takes only letters,
// digits and underscores there, so a case with any other character in its name does not belong in
// this list.
INSTANTIATE_TEST_SUITE_P(EverySourceAndPattern, WindowAndCommandLine,
                         ::testing::ValuesIn(everySourceAndPattern()),
                         [](const auto& info) { return info.param.name; });

// The analysis of --insight is the Insight window's: the same inputs and steps give
// the same report, field for field (the natural bases, the numerator and the shown
// result told alike).
class WindowAndCommandLineAnalysis : public test::WindowEngineTest,
                                     public ::testing::WithParamInterface<Case> {};

// Turns a report into a list of texts, so that one comparison covers these fields and a failure
// shows the differing ones readably. A field added to Report is compared only once it is added
// here as well.
std::vector<std::string> reportFields(const insight::Report& r) {
  return {insight::estimateText(r),          std::to_string(r.trustedDigits),
          insight::accuracyText(r),          insight::verdictText(r),
          insight::convergenceText(r),       insight::methodText(r.method),
          insight::bracketText(r),           insight::recognitionText(r),
          insight::toText(r.sumEstimate, 34)};
}

// The Insight window is opened before the run starts, and the answer to the box is queued before
// test(), because the box comes up while test() is still running.
TEST_P(WindowAndCommandLineAnalysis, GiveTheSameReport) {
  RunInputs in = GetParam().inputs;
  const int steps = 1000;
  // Replaces any checkpoint of the case, so the window asks once, at step 1000, and the Cancel
  // there ends its run at the step the headless run has as its limit.
  in.checkpoint = std::to_string(steps);
  enterInWindow(c(), in);
  form().openInsight();
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();
  // Brings the report up to the last step made before it is copied for the comparison.
  form().insight()->refresh();
  const insight::Report window = form().insight()->report();

  cli::HeadlessRun run;
  ASSERT_FALSE(run.enter(in));
  cli::Watch watch;
  watch.insight = true;
  const cli::Outcome outcome = run.run(steps, watch);
  // Must hold before the report is dereferenced below.
  ASSERT_TRUE(outcome.insight);
  EXPECT_EQ(outcome.step, engine().state().ct);
  EXPECT_EQ(reportFields(*outcome.insight), reportFields(window));
  // Both told the run is over the primes: the tail's proven bounds are the estimate.
  if (GetParam().name == "PrimeCubes") {
    // Tied to its case by name: a change of "PrimeCubes" in analysedRuns has to be made here too,
    // or this check no longer runs. The window's method is enough to look at, since the texts of
    // both methods have just been compared.
    EXPECT_EQ(window.method, insight::Method::PrimeTail);
  }
}

// Inputs that are hard to analyse from 1000 steps: far starting values, slow or alternating
// series, scaled terms and results, and primes.
std::vector<Case> analysedRuns() {
  std::vector<Case> cases;
  auto add = [&](std::string name, Source source, int pattern, auto&& set) {
    RunInputs in = inputs(source, pattern);
    set(in);
    cases.push_back({std::move(name), in});
  };
  add("SquaresFromAThousand", Source::Natural, 3, [](RunInputs& in) { in.start = "1000"; });
  add("SquaresFromAMillionByThrees", Source::Natural, 0, [](RunInputs& in) {
    in.start = "1000000";
    in.interval = "3";
  });
  add("AlternatingHarmonic", Source::Natural, 5, [](RunInputs& in) { in.exp = "1"; });
  // Six times zeta(2) is pi squared, 9.8696..., and the square root of that is pi, 3.14159...
  add("SquareRootOfSixTimesZeta2", Source::Natural, 3, [](RunInputs& in) {
    in.resultMultiplier = "6";
    in.sqrt = true;
  });
  add("HalvedTerms", Source::Natural, 3, [](RunInputs& in) {
    in.termMultiplier = "0.5";
    in.num = "3";
  });
  // The sum of 1/n^1.001 does converge, to about 1000.58, but so slowly that its first thousand
  // terms come to less than 8.
  add("Power1.001", Source::Natural, 3, [](RunInputs& in) { in.exp = "1.001"; });
  add("PrimeSquaresAlternating", Source::Prime, 5, [](RunInputs&) {});
  add("PrimeCubes", Source::Prime, 3, [](RunInputs& in) { in.exp = "3"; });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(HardCases, WindowAndCommandLineAnalysis,
                         ::testing::ValuesIn(analysedRuns()), [](const auto& info) {
                           // A copy, as the parameter is const. The loop turns Power1.001 into
                           // Power1_001, since googletest does not accept the dot; two names must
                           // not become equal this way.
                           std::string name = info.param.name;
                           // Without the cast, a char with a negative value would be outside what
                           // isalnum is defined for.
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// What a command line gives: its status and what it wrote.
struct Answer {
  int status;
  std::string out, err;
};

// Runs the subcommand inside the test process, with string streams in place of the standard ones.
// The first argument is the subcommand itself, with no program name before it.
Answer commandLine(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = cli::runSubcommand(args, out, err, false);
  return {status, out.str(), err.str()};
}

// A final newline adds no empty line. A quoted field with a line break would be torn in two here,
// so rows that may hold a message go through parseCsv instead.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// A row without its first n fields (the sweep's inputs); no field here holds a comma.
std::string withoutFields(const std::string& row, int n) {
  // The row must have at least n commas. With n = 2, "natural,1.5,400,..." becomes "400,...": each
  // round moves `at` to just past the next comma.
  size_t at = 0;
  for (int i = 0; i < n; ++i) at = row.find(',', at) + 1;
  return row.substr(at);
}

// Three sources times three exponents make nine runs. The four jobs may finish them in any order,
// yet the rows must come out with the first axis varying slowest, as the nested loops below go
// through them.
TEST(Sweep, RowsComeInInputOrderAndEqualTheSingleRuns) {
  const Answer sweep =
      commandLine({"sweep", "--source", "natural,prime,fibonacci", "--exp", "1.5,2/3,3",
                   "--pattern", "1", "--steps", "400", "--format", "csv", "--jobs", "4"});
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  const std::vector<std::string> rows = lines(sweep.out);
  ASSERT_EQ(rows.size(), 1u + 9u);
  // rfind with position 0 can match only at the start, so this reads "begins with".
  EXPECT_EQ(rows[0].rfind("source,exp,steps,result,", 0), 0u) << rows[0];
  size_t i = 1;
  for (const char* source : {"natural", "prime", "fibonacci"})
    for (const char* exp : {"1.5", "2/3", "3"}) {
      const Answer single = commandLine({"run", "--source", source, "--exp", exp, "--pattern", "1",
                                         "--steps", "400", "--format", "csv"});
      ASSERT_EQ(single.status, 0) << single.err;
      EXPECT_EQ(rows[i].rfind(std::string(source) + "," + exp + ",", 0), 0u) << rows[i];
      // A single run has no columns for source and exponent, so the sweep's row must equal it once
      // these two are taken off. Index 1 skips the header.
      EXPECT_EQ(withoutFields(rows[i], 2), lines(single.out).at(1)) << source << " " << exp;
      ++i;
    }
}

TEST(Sweep, RangeValuesKeepTheirDecimals) {
  // From 1.1 to 3.0 there are 19 steps of 0.1, hence 20 values with both ends included. Index 8 is
  // 1.1 + 0.8, and the last value keeps its ".0".
  const std::vector<std::string> exponents = cli::rangeValues("exp", "1.1:3.0:0.1");
  ASSERT_EQ(exponents.size(), 20u);
  EXPECT_EQ(exponents.front(), "1.1");
  EXPECT_EQ(exponents[8], "1.9");
  EXPECT_EQ(exponents.back(), "3.0");
  // A negative step counts down, and the end value is included here as well.
  EXPECT_EQ(cli::rangeValues("start", "3:1:-1"), (std::vector<std::string>{"3", "2", "1"}));
  // The values carry the most decimals found in any of the three parts, two here because of 0.25.
  // The end need not be hit: 0.30 would pass 0.25, so 0.20 is the last.
  EXPECT_EQ(cli::rangeValues("start", "-0.2:0.25:0.1"),
            (std::vector<std::string>{"-0.20", "-0.10", "0.00", "0.10", "0.20"}));
}

// An option given again replaces what it gave before, in run and sweep alike.
TEST(CommandLine, ARepeatedOptionCountsAsGivenLast) {
  // Flattens each axis into its option name followed by its values, so that one comparison checks
  // the axes, their order and their contents.
  auto axes = [](const cli::Options& o) {
    std::vector<std::string> a;
    for (const cli::Axis& axis : o.axes) {
      a.push_back(axis.option());
      for (size_t i = 0; i < axis.size(); ++i) a.back().append(" ").append(axis.value(i));
    }
    return a;
  };
  // A single value takes the option off the axes and becomes a plain input; in the next case a
  // list turns it back into an axis.
  const cli::Options listThenValue =
      cli::parseOptions(true, {"--start", "1,2", "--exp", "1,2", "--start", "5"});
  EXPECT_EQ(axes(listThenValue), (std::vector<std::string>{"exp 1 2"}));
  EXPECT_EQ(listThenValue.inputs.start, "5");
  const cli::Options valueThenList = cli::parseOptions(true, {"--start", "5", "--start", "1,2"});
  EXPECT_EQ(axes(valueThenList), (std::vector<std::string>{"start 1 2"}));
  // A list given again also moves to the end: exp came first but now follows start. The order
  // matters because it decides which input varies slowest in the rows.
  const cli::Options listThenList =
      cli::parseOptions(true, {"--exp", "1,2", "--start", "1:2:1", "--exp", "3,4"});
  EXPECT_EQ(axes(listThenList), (std::vector<std::string>{"start 1 2", "exp 3 4"}));
  const cli::Options run =
      cli::parseOptions(false, {"--exp", "2", "--reciprocal", "--exp", "3", "--no-reciprocal",
                                "--every", "5", "--every", "7", "--log", "a", "--log", "b"});
  EXPECT_EQ(run.inputs.exp, "3");
  // An unset optional is not equal to false, so this also shows that --no-reciprocal was recorded
  // and did not merely clear the earlier flag.
  EXPECT_EQ(run.inputs.reciprocal, false);
  EXPECT_EQ(run.every, 7);
  EXPECT_EQ(run.log, "b");
}

struct Refusal {
  std::vector<std::string> args;
  // In the list below, 2 stands for a command line that is turned down, 1 for a run that fails on
  // its values, and 0 for a run that goes through with a note on standard error.
  int status;
  std::string message;  // a part of standard error
};

// A refusal by its arguments: run_--steps_0.
void PrintTo(const Refusal& r, std::ostream* os) {
  for (size_t i = 0; i < r.args.size(); ++i) *os << (i ? "_" : "") << r.args[i];
}

class Refusals : public ::testing::TestWithParam<Refusal> {};

// The message may stand anywhere in standard error, so the list can name just the part that
// identifies the refusal.
TEST_P(Refusals, EndWithTheirStatusAndMessage) {
  const Answer a = commandLine(GetParam().args);
  EXPECT_EQ(a.status, GetParam().status) << a.err;
  EXPECT_NE(a.err.find(GetParam().message), std::string::npos) << a.err;
}

// The two long ranges reach the limit differently. A signed 128-bit number ends near 1.70e38. With
// nine decimals, 2e29 scales to 2e38, so the value itself is too large. With eight decimals, the
// ends of the second range scale to about 1e38 either way, which fits, but the distance between
// them is about 2e38, which does not. The refusal of --start for factorial,natural shows that one
// source without a start value is enough, even though the other takes one.
INSTANTIATE_TEST_SUITE_P(
    BadOptionsAndRefusedTexts, Refusals,
    ::testing::Values(
        Refusal{{"run", "--bogus"}, 2, "--bogus: no such option"},
        Refusal{{"run", "--exp"}, 2, "--exp: needs a value"},
        Refusal{{"run", "--source", "squares"}, 2, "--source: \"squares\" is none of"},
        Refusal{{"run", "--pattern", "7"}, 2, "--pattern: \"7\" is neither"},
        Refusal{{"run", "--steps", "0"}, 2, "--steps: \"0\" is not a whole number"},
        Refusal{{"run", "--format", "xml"}, 2, "--format"},
        Refusal{{"run", "--fields", "result,estimate"}, 2, "--fields: \"estimate\" is none of"},
        Refusal{{"run", "--jobs", "2"}, 2, "--jobs: belongs to quorvane sweep"},
        Refusal{{"run", "--source", "prime", "--start", "3"}, 2, "--start: the start value"},
        Refusal{{"run", "--no-reciprocal", "--num", "3"}, 2, "--num: the numerator"},
        Refusal{{"sweep", "--exp", "2"}, 2, "a sweep needs an input with several values"},
        Refusal{{"sweep", "--exp", "1:2:-1"}, 2, "--exp: the step of \"1:2:-1\""},
        // Scaled to the step's decimals, these leave the 128-bit range.
        Refusal{{"sweep", "--exp",
                 "200000000000000000000000000000:200000000000000000000000000001:1.000000000"},
                2,
                "--exp: \"200000000000000000000000000000:200000000000000000000000000001:"
                "1.000000000\" holds numbers too large"},
        Refusal{{"sweep", "--start",
                 "-999999999999999999999999999999:999999999999999999999999999999:0.00000001"},
                2,
                "--start: \"-999999999999999999999999999999:999999999999999999999999999999:"
                "0.00000001\" holds numbers too large"},
        Refusal{{"sweep", "--source", "factorial,natural", "--start", "3"}, 2, "--start"},
        Refusal{{"run", "--start", "0"}, 1, "Value must be greater than zero."},
        Refusal{{"run", "--exp", "two"}, 1, "--exp \"two\": Expression contains an invalid value."},
        Refusal{{"sweep", "--exp", "two", "--start", "1,2", "--steps", "5"},
                1,
                "--start 1: --exp \"two\": Expression contains an invalid value."},
        Refusal{{"run", "--exp", "2,5", "--steps", "5"},
                0,
                "--exp \"2,5\": the comma is read as a thousands separator, as the window "
                "reads it; quorvane sweep takes a list of values"},
        Refusal{{"sweep", "--start", "1,2", "--jobs", "1025"},
                2,
                "--jobs: \"1025\" is not a whole number from 1 to 1024"},
        Refusal{{"run", "--no-reciprocal", "--pattern", "6"},
                1,
                "The expression has exceeded the program's bounds.\r\nPlease try lower values."},
        Refusal{{"sweep", "--start", "2,0", "--steps", "10"},
                1,
                "--start 0: Value must be greater than zero."}));

TEST(CommandLine, NormalEndsExitZeroAndSayNothingOnStandardError) {
  // The first element spells out its type because the type of the whole list is deduced from it;
  // the plain braces after it then convert.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"run", "--steps", "10"},
        {"run", "--source", "factorial"},                     // the term falls below zero
        {"run", "--source", "fibonacci", "--no-reciprocal"},  // the denominator passes infinity
        {"run", "--exp", "40"},                               // settles at once
        {"sweep", "--steps", "5,10", "--insight"}}) {
    const Answer a = commandLine(args);
    EXPECT_EQ(a.status, 0) << args[1] << ": " << a.err;
    EXPECT_EQ(a.err, "") << args[1];
  }
}

// A CSV text by RFC 4180: fields split at commas outside quotes, "" inside them.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  // Starts with one row of one empty field, so rows.back().back() exists from the first character
  // on.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      // Must be tested before the closing quote: a doubled quote inside quotes is one literal
      // quote, and ++i skips its second half. So "x""y" in quotes reads as x"y.
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        rows.back().back() += ch;
      }
    } else if (ch == '"') {
      // Opens a quoted stretch, in which commas and line breaks are plain content until the
      // closing quote.
      quoted = true;
    } else if (ch == ',') {
      rows.back().emplace_back();
    } else if (ch == '\n') {
      rows.emplace_back(1);
    } else {
      rows.back().back() += ch;
    }
  }
  // The newline that ends the last row has already opened another one, which is dropped here; an
  // empty text thus gives no rows at all.
  if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
  return rows;
}

TEST(CommandLine, CsvRowsParseWithTheHeadersFieldsAndTheMessageWhole) {
  const Answer b = commandLine({"sweep", "--num", "1,2", "--pattern", "0,1", "--steps", "30",
                                "--every", "10", "--insight", "--format", "csv"});
  ASSERT_EQ(b.status, 0) << b.err;
  const auto rows = parseCsv(b.out);
  // The row of step 30 and the end row are both written although they stand at the same step, so
  // each of the 2 * 2 runs has four rows and the total is 17.
  ASSERT_EQ(rows.size(), 1u + 4u * 4u);  // header, then 3 rows of steps and the end of each run
  for (const auto& row : rows) EXPECT_EQ(row.size(), rows[0].size());
  // Columns 0 and 1 are the sweep's two inputs, num and pattern, so the columns of a run start at
  // index 2.
  EXPECT_EQ(rows[0][2], "steps");
  EXPECT_EQ(rows[1][2], "10");
  // Row 4 is the end row of the first run, after its rows for steps 10, 20 and 30.
  EXPECT_EQ(rows[4][7], "limit");

  const Answer failed =
      commandLine({"run", "--no-reciprocal", "--pattern", "6", "--format", "csv"});
  const auto failedRows = parseCsv(failed.out);
  // Two rows, not three: the message holds a line break, which must stay inside its quotes for the
  // count to come out.
  ASSERT_EQ(failedRows.size(), 2u);
  EXPECT_EQ(failedRows[1].back(),
            "The expression has exceeded the program's bounds.\r\nPlease try lower values.");
}

// An output that raises SIGINT once it has taken `lines` lines, as a user's Ctrl-C
// during a long run.
class InterruptingOutput : public std::stringbuf {
 public:
  // The count must be above zero, as the signal goes out when it falls to exactly zero.
  explicit InterruptingOutput(int lines) : left_(lines) {}

 protected:
  // Text written to the stream as a block passes through here. raise returns only after the
  // handler has run, so the subcommand must have its SIGINT handler in place by then; the default
  // action would end the test program.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i)
      if (s[i] == '\n' && --left_ == 0) std::raise(SIGINT);
    // The text is stored after the signal as well, so the line that set it off is still in the
    // buffer.
    return std::stringbuf::xsputn(s, n);
  }

 private:
  // Lines still to come before the signal. It goes on below zero afterwards, so the signal is
  // raised once.
  int left_;
};

TEST(CommandLine, ASignalEndsTheRunAsInterruptedWithItsRowsAndLog) {
  // The process id keeps test programs that run at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("quorvane-cli-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path log = folder / "log.txt";
  InterruptingOutput buffer(2);  // the header and the row of step 1000
  std::ostream out(&buffer);
  std::ostringstream err;
  // Left alone, the default run makes about 10^8 steps.
  const int status = cli::runSubcommand(
      {"run", "--every", "1000", "--format", "csv", "--log", log.string()}, out, err, false);
  // The shell's convention for a program ended by a signal: 128 + 2 = 130 for SIGINT.
  EXPECT_EQ(status, 128 + SIGINT);
  const auto rows = parseCsv(buffer.str());
  // The header, the row of step 1000 and the end row, which is written even though the run was cut
  // short.
  ASSERT_EQ(rows.size(), 3u) << buffer.str();
  EXPECT_EQ(rows[2][5], "interrupted");
  const int steps = std::stoi(rows[2][0]);
  EXPECT_GE(steps, 1000);
  // The signal comes with the row of step 1000, and the next look at the stop request is at most
  // 4096 steps later, so 5096 is the upper bound.
  EXPECT_LE(steps, 1000 + 4096) << "the run looks at a stop request every 4096 steps";
  std::ifstream lines(log, std::ios::binary);
  // The log must go exactly as far as the step in the end row, so no step made before the stop may
  // be lost from it.
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(lines), {}, '\n'), steps)
      << "the log keeps a line for every step made";
  fs::remove_all(folder);
}

TEST(CommandLine, JsonRowsAreObjectsWithTheWindowsTextsAndTheAnalysisNumbers) {
  const Answer a =
      commandLine({"run", "--steps", "20000", "--every", "10000", "--insight", "--format", "json"});
  ASSERT_EQ(a.status, 0) << a.err;
  const auto rows = lines(a.out);
  // The rows of steps 10000 and 20000 and the end row, each a complete object on its own line.
  ASSERT_EQ(rows.size(), 3u);
  for (const std::string& row : rows) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(row), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << row;
    ASSERT_TRUE(doc.isObject()) << row;
  }
  const QJsonObject end = QJsonDocument::fromJson(QByteArray::fromStdString(rows[2])).object();
  EXPECT_EQ(end["steps"].toString(), "20000");
  // The leading blank belongs to the text as the window shows it, so it is kept in the JSON too.
  EXPECT_EQ(end["result"].toString().toStdString(), " 1.644884070597955621887842324");
  EXPECT_EQ(end["stop"].toString(), "limit");
  EXPECT_EQ(end["recognised"].toString(), "zeta(2)");
  // The plain result above is still about 0.00005 short of zeta(2) and right to only three
  // decimals, so ten digits can come from the analysis alone.
  EXPECT_GE(end["trusted_digits"].toInt(), 10);
  // The estimate is right to the digits it claims: zeta(2) = 1.6449340668482264364724...
  const std::string estimate = end["estimate"].toString().toStdString();
  const int digits = end["trusted_digits"].toInt();
  // One character more than the digits, for the decimal point: 10 digits compare "1.644934066".
  // Both texts are cut, not rounded.
  EXPECT_EQ(estimate.substr(0, size_t(digits) + 1),
            std::string("1.64493406684822643647241516665").substr(0, size_t(digits) + 1));

  const Answer chosen =
      commandLine({"run", "--steps", "5", "--format", "json", "--fields", "stop,steps,result"});
  const QJsonObject few = QJsonDocument::fromJson(QByteArray::fromStdString(chosen.out)).object();
  // QJsonObject gives its keys sorted, so this shows only which fields are there; the order asked
  // for is checked on the raw text below.
  EXPECT_EQ(few.keys(), (QStringList{"result", "steps", "stop"}));
  EXPECT_EQ(chosen.out.rfind("{\"stop\":\"limit\",\"steps\":\"5\",", 0), 0u) << chosen.out;

  const Answer failed =
      commandLine({"run", "--no-reciprocal", "--pattern", "6", "--format", "json"});
  const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(failed.out)).object();
  // Parsing turns the escaped line break back into the characters of the window's message.
  EXPECT_EQ(row["message"].toString().toStdString(),
            "The expression has exceeded the program's bounds.\r\nPlease try lower values.");
}

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// string, so callers have to rule that out themselves.
std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The parameter is a flat list of option names and values in turn, without dashes, so its length
// must be even. An empty list is the default run.
class LoggedRun : public test::WindowEngineTest,
                  public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(LoggedRun, WritesTheBytesOfTheLoggedWindowRun) {
  constexpr int kSteps = 50;  // the Fibonacci run ends by itself at step 66
  // The window: inputs set, Ctrl held, Test, the checkpoint answered Cancel.
  const std::vector<std::string>& options = GetParam();
  RunInputs in;
  // The same pairs feed both sides: here they become inputs for the window, and further down they
  // become "--name value" arguments.
  for (size_t i = 0; i < options.size(); i += 2) cli::setInput(in, options[i], options[i + 1]);
  enterInWindow(c(), in);
  engine().state().blPrint = true;
  runSteps(kSteps);
  const std::string name(engine().resultsFileOpen());
  ASSERT_FALSE(name.empty());
  const std::string windowBytes = contents(fs::path(programFolder()) / name);
  // Without this, a results file that was missing or empty would match an equally empty log.
  ASSERT_FALSE(windowBytes.empty());

  // A folder of its own, so that the count of its entries at the end sees only what the command
  // line left behind.
  const fs::path file = fs::path(programFolder()) / "cli" / "log.txt";
  fs::create_directories(file.parent_path());
  std::vector<std::string> args{"run", "--steps", std::to_string(kSteps), "--log", file.string()};
  for (size_t i = 0; i < options.size(); i += 2) {
    args.push_back("--" + options[i]);
    args.push_back(options[i + 1]);
  }
  const Answer a = commandLine(args);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(contents(file), windowBytes);
  // Counts the folder's entries: exactly one, so no helper file may remain beside the log.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "only the log is left in its folder";
}

INSTANTIATE_TEST_SUITE_P(Sources, LoggedRun,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"source", "prime"},
                                           std::vector<std::string>{"source", "fibonacci"},
                                           std::vector<std::string>{"exp", "2/3", "pattern", "1"}));

}  // namespace
}  // namespace qv
