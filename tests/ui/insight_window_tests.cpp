// The Insight window as a user meets it beside the main window: F2 during a run,
// the focus and tab order it leaves alone, the points it keeps over long runs, the
// stop reasons in words, and the CSV and PNG exports.

#include <quadmath.h>

#include <QFile>
#include <QImage>
#include <QTimer>
#include <chrono>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "ui/insight_points.h"
#include "ui/insight_window.h"

namespace qv {
namespace {

// A small RFC 4180 reader: quoted fields may hold commas, doubled quotes and line
// breaks; records end with CRLF. Returns false on malformed input.
bool parseCsv(const std::string& text, std::vector<std::vector<std::string>>& records) {
  records.clear();
  std::vector<std::string> record;
  std::string field;
  size_t i = 0;
  bool fieldStarted = false;
  while (i < text.size()) {
    const char ch = text[i];
    if (ch == '"' && !fieldStarted && field.empty()) {
      ++i;
      for (;;) {
        if (i >= text.size()) return false;  // unterminated quote
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      fieldStarted = true;
      if (i < text.size() && text[i] != ',' && text[i] != '\r')
        return false;  // text after the closing quote
    } else if (ch == ',') {
      record.push_back(std::move(field));
      field.clear();
      fieldStarted = false;
      ++i;
    } else if (ch == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return false;  // a bare CR
      record.push_back(std::move(field));
      field.clear();
      fieldStarted = false;
      records.push_back(std::move(record));
      record.clear();
      i += 2;
    } else if (ch == '\n' || ch == '"') {
      return false;  // a bare LF or a quote inside an unquoted field
    } else {
      field += ch;
      fieldStarted = true;
      ++i;
    }
  }
  if (fieldStarted || !record.empty()) return false;  // the last record lacks its CRLF
  return true;
}

std::string readFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

Decimal dec(const char* text) { return Decimal::fromText(text); }

// zeta(2) - the default run's limit, 1 + 1/4 + 1/9 + ... - from pi^2/6 to 34 digits
// (pari-gp: \p 40; Pi^2/6).
const char* const kZeta2 = "1.644934066848226436472415166646025189";

// The estimate agrees with the limit to the digits it claims.
void expectRightToItsDigits(const insight::Report& r, const char* limit) {
  ASSERT_TRUE(r.hasEstimate) << insight::accuracyText(r);
  const __float128 estimate = insight::parseReal(insight::estimateText(r)),
                   exact = insight::parseReal(limit);
  const __float128 relative = fabsq((estimate - exact) / exact);
  EXPECT_LT(double(relative), std::pow(10.0, -r.trustedDigits))
      << insight::estimateText(r) << " claims " << r.trustedDigits << " digits of " << limit;
}

class InsightWindowTest : public test::EngineTest {
 protected:
  InsightWindow& insight() {
    if (!form().insight()) form().openInsight();
    return *form().insight();
  }
  // Runs `action` from inside the next processing of pending events, i.e. during the
  // run that the test starts next.
  void duringRun(std::function<void()> action) {
    QTimer::singleShot(0, form().widget(), [this, action] {
      EXPECT_TRUE(engine().running()) << "the action was meant to run during the run";
      action();
    });
  }
  QWidget* activeWindow() const { return QApplication::activeWindow(); }
  // The window draws a call's last state once the call has returned.
  void settle() {
    ASSERT_TRUE(waitUntil([this] { return !insight().refreshPending(); }))
        << "no redraw after the call";
  }
};

TEST_F(InsightWindowTest, F2DuringARunOpensItWithoutTakingTheFocusAndItWatchesTheRestOfTheRun) {
  c().txNum.SetFocus();
  duringRun([this] { pressKey(Qt::Key_F2); });
  runSteps(200000);
  ASSERT_NE(form().insight(), nullptr) << "F2 made no Insight window";
  InsightWindow& w = *form().insight();
  settle();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(engine().stepObserver(), &w);
  EXPECT_EQ(activeWindow(), form().widget()) << "the main window lost the activation";
  EXPECT_EQ(QApplication::focusWidget()->window(), form().widget())
      << "the focus left the main window";
  EXPECT_EQ(w.points().lastStep(), 200000);
  EXPECT_GT(w.refreshes(), 1) << "the window was redrawn while the run went on";
  EXPECT_EQ(w.stopReason(), "checkpoint answered Cancel at step 200000");
  EXPECT_GT(w.plottedPoints(), 100);
  EXPECT_LE(size_t(w.plottedPoints()), KeptPoints::kMaxPoints);
  EXPECT_EQ(c().lbSteps.Caption(), "200000") << "the run went on as without the window";
}

TEST_F(InsightWindowTest, TheDefaultRunShowsAnEstimateRightToTheDigitsItClaimsAndRecognisesIt) {
  insight();
  runSteps(100000);
  settle();
  const insight::Report& r = insight().report();
  expectRightToItsDigits(r, kZeta2);
  EXPECT_GE(r.trustedDigits, 10);
  EXPECT_EQ(insight::recognitionText(r).rfind("= zeta(2) (", 0), 0u) << insight::recognitionText(r);
  EXPECT_NE(r.method, insight::Method::None);
  EXPECT_EQ(insight().resultText(), toDecimal(s().onumber).toText())
      << "the raw result beside the estimate";
}

TEST_F(InsightWindowTest, UnderAGermanLocaleTheNumbersAndTheRecognitionStayTheSame) {
  const std::string before = setlocale(LC_ALL, nullptr);
  ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup generates de_DE.UTF-8";
  insight();
  runSteps(100000);
  settle();
  const insight::Report r = insight().report();
  setlocale(LC_ALL, before.c_str());
  expectRightToItsDigits(r, kZeta2);
  EXPECT_EQ(insight::estimateText(r).find(','), std::string::npos) << insight::estimateText(r);
  EXPECT_EQ(insight::recognitionText(r).rfind("= zeta(2) (", 0), 0u) << insight::recognitionText(r);
}

// 1 + 1/1000^2 + 1/1001^2 + ...: after 1000 steps the raw result is 5e-4 off. The
// window tells the analysis the bases, whose tail it then knows the form of
// (pari-gp: \p 40; 1 + zetahurwitz(2, 1000)).
TEST_F(InsightWindowTest, ALongStartIsExtrapolatedInTheBases) {
  c().txDenom.setText("1000");
  insight();
  runSteps(1000);
  settle();
  const insight::Report& r = insight().report();
  expectRightToItsDigits(r, "1.001000500166666633333357142823809599567");
  EXPECT_GE(r.trustedDigits, 12);
  EXPECT_EQ(r.method, insight::Method::EulerMaclaurin);
}

TEST_F(InsightWindowTest, OpenedInTheMiddleOfARunItStillClaimsNoDigitItLacks) {
  duringRun([this] { form().openInsight(); });
  runSteps(100000);
  EXPECT_GT(insight().points().points().front().step, 1)
      << "the window watched from the run's start";
  settle();
  expectRightToItsDigits(insight().report(), kZeta2);
}

TEST_F(InsightWindowTest, F2ClosesItAgainAndAClosedWindowNoLongerWatches) {
  EXPECT_EQ(engine().stepObserver(), nullptr);
  pressKey(Qt::Key_F2);
  ASSERT_NE(form().insight(), nullptr);
  EXPECT_TRUE(form().insight()->isVisible());
  pressKey(Qt::Key_F2);
  EXPECT_FALSE(form().insight()->isVisible());
  EXPECT_EQ(engine().stepObserver(), nullptr);
  runSteps(50);
  EXPECT_TRUE(form().insight()->points().empty()) << "a closed window kept points";
}

TEST_F(InsightWindowTest, OpeningItByItselfLeavesTheFocusWhereItWasAndTabNeverReachesIt) {
  form().openInsight();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form().insight()));
  EXPECT_EQ(activeWindow(), form().widget());
  EXPECT_EQ(focusedName(), "cbType");
  for (int i = 0; i < 40; ++i) {
    pressKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->window(), form().widget())
        << "Tab left the main window after " << i + 1;
  }
}

TEST_F(InsightWindowTest, RedrawsDuringARunAreAtLeastAFrameApart) {
  insight();
  const auto start = std::chrono::steady_clock::now();
  const int64_t before = insight().refreshes();
  runSteps(300000);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // One redraw per started frame, plus the ones at the start and end of the call.
  const int64_t frames = elapsed / std::chrono::milliseconds(16) + 1;
  EXPECT_LE(insight().refreshes() - before, frames + 2);
}

// Steps 1 to 10^7 keep a few thousand points, and the last decade adds only its
// share of log-spaced ones: the points do not grow with the run.
TEST(KeptPointsTest, TenMillionStepsKeepABoundedLogSpacedSetPlusTheLatestStep) {
  KeptPoints kept;
  const Decimal one = Decimal::fromInt(1);
  size_t atMillion = 0;
  for (int64_t s = 1; s <= 10'000'000; ++s) {
    kept.add(s, one, one, one);
    if (s == 1'000'000) atMillion = kept.size();
  }
  EXPECT_LE(kept.size(), KeptPoints::kMaxPoints);
  EXPECT_LE(kept.size() - atMillion, size_t(KeptPoints::kPerDecade + 5))
      << "one more decade kept more than its share";
  const std::vector<KeptPoint> all = kept.points();
  ASSERT_EQ(all.size(), kept.size());
  EXPECT_EQ(all.front().step, 1);
  EXPECT_EQ(all.back().step, 10'000'000);
  for (size_t i = 1; i < all.size(); ++i)
    ASSERT_LT(all[i - 1].step, all[i].step) << "points out of order at " << i;
  // Every step until the spacing passes 1, then none closer than the spacing.
  for (int64_t s = 1; s <= 100; ++s) EXPECT_EQ(all[size_t(s - 1)].step, s);
  EXPECT_GT(double(all[all.size() - 2].step), 10'000'000 / 1.01)
      << "the last decade is thinned too much";
}

TEST(KeptPointsTest, StepsUpToTheCountersLimitStayWithinTheBound) {
  KeptPoints kept;
  const Decimal one = Decimal::fromInt(1);
  for (int64_t s = 1; s <= 2'147'483'647; s += s < 100'000 ? 1 : 997) kept.add(s, one, one, one);
  EXPECT_LE(kept.size(), KeptPoints::kMaxPoints);
  EXPECT_GT(kept.lastStep(), 2'147'000'000);
}

TEST_F(InsightWindowTest, AMillionStepRunKeepsNoMorePointsThanTheBound) {
  insight();
  runSteps(1000000);
  settle();
  EXPECT_EQ(insight().points().lastStep(), 1000000);
  EXPECT_LE(insight().points().size(), KeptPoints::kMaxPoints);
  EXPECT_LE(size_t(insight().plottedPoints()), KeptPoints::kMaxPoints);
}

TEST(CsvFieldTest, QuotesExactlyTheFieldsThatNeedItAndTheReaderGetsThemBack) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1.6449", "1.6449"},
      {"-0.25", "-0.25"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
  };
  for (const auto& [text, quoted] : cases) {
    EXPECT_EQ(csvField(text), quoted) << text;
    std::vector<std::vector<std::string>> records;
    ASSERT_TRUE(parseCsv(csvField(text) + "," + csvField(text) + "\r\n", records)) << text;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (std::vector<std::string>{text, text}));
  }
}

TEST_F(InsightWindowTest, TheCsvExportRoundTripsEveryKeptPointAtFullPrecision) {
  c().cbSequence.setListIndex(1);  // 1 - x + x - ...: negative terms and results too
  insight();
  runSteps(5000);
  const std::string path = programFolder() + "/points.csv";
  std::string caption;
  insight().setSaveFileDialog([&](const std::string& cap, const std::string&) {
    caption = cap;
    return path;
  });
  ASSERT_TRUE(insight().exportCsv());
  EXPECT_EQ(caption, "Export points as CSV");
  std::vector<std::vector<std::string>> records;
  ASSERT_TRUE(parseCsv(readFile(path), records)) << "the export is not RFC 4180 CSV";
  const std::vector<KeptPoint> kept = insight().points().points();
  ASSERT_EQ(records.size(), kept.size() + 1);
  EXPECT_EQ(records[0], (std::vector<std::string>{"step", "result", "term", "denominator"}));
  for (size_t i = 0; i < kept.size(); ++i) {
    const auto& r = records[i + 1];
    ASSERT_EQ(r.size(), 4u) << "row " << i + 1;
    EXPECT_EQ(r[0], std::to_string(kept[i].step));
    EXPECT_EQ(Decimal::compare(Decimal::fromText(r[1]), kept[i].result), 0) << r[1];
    EXPECT_EQ(Decimal::compare(Decimal::fromText(r[2]), kept[i].term), 0) << r[2];
    EXPECT_EQ(Decimal::compare(Decimal::fromText(r[3]), kept[i].denominator), 0) << r[3];
  }
  EXPECT_EQ(records.back()[0], "5000");
  // Step 2 of 1 - 1/4 + 1/9 - ...: every digit of 1 - 1/4 + 1/9.
  EXPECT_EQ(records[2][1], dec("0.8611111111111111111111111111").toText());
  EXPECT_EQ(records[2][3], "9");
}

TEST_F(InsightWindowTest, ThePlotExportWritesAPngAndACancelledDialogWritesNothing) {
  insight();
  runSteps(1000);
  const std::string path = programFolder() + "/plot.png";
  insight().setSaveFileDialog([](const std::string&, const std::string&) { return std::string(); });
  EXPECT_FALSE(insight().exportPlot());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
  insight().setSaveFileDialog([&](const std::string&, const std::string& filter) {
    EXPECT_NE(filter.find("*.png"), std::string::npos);
    return path;
  });
  ASSERT_TRUE(insight().exportPlot());
  QImage image(QString::fromStdString(path));
  EXPECT_FALSE(image.isNull()) << "not a readable PNG";
  EXPECT_GT(image.width(), 100);
}

TEST_F(InsightWindowTest, AnExportThatCannotBeWrittenSaysSo) {
  insight();
  runSteps(10);
  insight().setSaveFileDialog([this](const std::string&, const std::string&) {
    return programFolder() + "/no/such/folder/x.csv";
  });
  expectBox("", tk::kMbError);
  EXPECT_FALSE(insight().exportCsv());
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_NE(boxes().back().text.find("could not be written"), std::string::npos)
      << boxes().back().text;
}

class InsightStopTest;

// Each case makes one call end one way and gives the words the window should show.
struct StopCase {
  const char* name;
  std::function<std::string(InsightStopTest&)> run;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class InsightStopTest : public InsightWindowTest, public ::testing::WithParamInterface<StopCase> {
 public:
  using InsightWindowTest::c;
  using InsightWindowTest::click;
  using InsightWindowTest::duringRun;
  using InsightWindowTest::expectBox;
  using InsightWindowTest::runSteps;
  using InsightWindowTest::setInputs;
};

TEST_P(InsightStopTest, TheStopReasonSaysInWordsWhyTheCallEnded) {
  insight();
  const std::string expected = GetParam().run(*this);
  EXPECT_EQ(insight().stopReason(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, InsightStopTest,
    ::testing::Values(
        StopCase{"Settled",
                 [](InsightStopTest& t) {
                   t.c().cbSequence.setListIndex(-1);  // nothing combined: the result stays 1
                   t.click(t.c().Command1);
                   return std::string("settled at step 2 (the result did not change)");
                 }},
        StopCase{"AProductSettlesAtZero",  // 1 * 1/4 * 1/9 * ... rounds to 0
                 [](InsightStopTest& t) {
                   t.c().cbSequence.setListIndex(6);
                   t.click(t.c().Command1);
                   return "settled at step " + t.c().lbSteps.Caption() +
                          " (the result did not change)";
                 }},
        StopCase{"TermBelowZero",
                 [](InsightStopTest& t) {
                   t.c().txMultP.setText("0");
                   t.click(t.c().Command1);
                   return std::string("term below the zero threshold at step 1");
                 }},
        StopCase{"DenominatorAboveInfinity",
                 [](InsightStopTest& t) {
                   t.c().cbSequence.setListIndex(3);
                   t.setInputs("0", "2", "30");  // the terms are n^30; 8^30 passes the threshold
                   t.click(t.c().Command1);
                   return std::string("denominator above the infinity threshold at step 7");
                 }},
        StopCase{"Paused",
                 [](InsightStopTest& t) {
                   t.duringRun([&t] { t.click(t.c().Command3); });
                   t.click(t.c().Command1);
                   return "paused at step " + t.c().lbSteps.Caption();
                 }},
        StopCase{"CheckpointCancel",
                 [](InsightStopTest& t) {
                   t.runSteps(300);
                   return std::string("checkpoint answered Cancel at step 300");
                 }},
        StopCase{"SingleStep",
                 [](InsightStopTest& t) {
                   t.click(t.c().Command2);
                   return std::string("one step made (Iterate), now at step 1");
                 }},
        StopCase{"Failure",
                 [](InsightStopTest& t) {
                   t.c().txPower.setText("x");
                   t.expectBox("Expression contains an invalid value.", tk::kMbError);
                   t.click(t.c().Command1);
                   return std::string("failed at step 0: Expression contains an invalid value.");
                 }},
        StopCase{"FailureWithALongMessage",
                 [](InsightStopTest& t) {
                   t.c().txInterval.setText("40000");
                   t.expectBox("", tk::kMbError);
                   t.click(t.c().Command1);
                   return std::string(
                       "failed at step 0: The expression has exceeded the program's bounds. Please "
                       "try lower values.");
                 }}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
