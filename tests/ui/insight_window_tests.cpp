// The Insight window as a user meets it beside the main window: F2 during a run,
// the focus and tab order it leaves alone, the points it keeps over long runs, the
// stop reasons in words, and the CSV and PNG exports.

#include <quadmath.h>

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "insight/kept_points.h"
#include "results/csv.h"
#include "support/window_engine_fixture.h"
#include "ui/insight_plot.h"
#include "ui/insight_window.h"
#include "ui/window_placement.h"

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

class InsightWindowTest : public test::WindowEngineTest {
 protected:
  void SetUp() override {
    // The remembered export folder goes to a folder of the test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
    WindowEngineTest::SetUp();
  }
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
  const PlotCurve* curve(const QString& name) {
    for (const PlotCurve& c : insight().plot().curves())
      if (c.name == name) return &c;
    return nullptr;
  }

 private:
  QTemporaryDir settingsFolder_;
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
  EXPECT_EQ(insight::recognitionText(r).rfind("= zeta(2) = pi^2/6 (", 0), 0u)
      << insight::recognitionText(r);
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
  EXPECT_EQ(insight::recognitionText(r).rfind("= zeta(2) = pi^2/6 (", 0), 0u)
      << insight::recognitionText(r);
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

// What the window shows of a run: its analysis and every kept point.
struct Seen {
  std::string estimate, accuracy, recognised, rate;
  std::vector<std::string> points;  // step and result of each kept point
  int64_t watchedFrom;
};

Seen seenIn(InsightWindow& w) {
  Seen v{w.fieldText("Estimate:"),
         w.fieldText("Accuracy:"),
         w.fieldText("Recognised:"),
         w.fieldText("Rate:"),
         {},
         w.watchedFrom()};
  for (const KeptPoint& p : w.points().points())
    v.points.push_back(std::to_string(p.step) + " " + p.result.toText());
  return v;
}

// Opened on a paused or a running run, the window makes the run so far again (the
// term multiplier's changes included) and then shows what a window open from the
// first step shows: the same estimate, claim and constant, the same kept points.
TEST_F(InsightWindowTest, OpenedAtAnyMomentItShowsWhatAWindowOpenFromTheFirstStepShows) {
  auto seen = [this] { return seenIn(insight()); };
  // The run: 40000 steps, the term multiplier 3 after step 40000, 40000 more.
  auto run = [this](const std::function<void()>& during) {
    c().txMultP.setText("1");
    if (during) duringRun(during);
    runSteps(40000);
    c().txMultP.setText("3");
    click(c().cmdMultP);
    expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
    test();
    ASSERT_EQ(s().ct, 80000);
  };
  insight();
  run(nullptr);
  settle();
  const Seen fromStart = seen();
  ASSERT_EQ(fromStart.watchedFrom, 1);
  auto expectSame = [&](const char* when) {
    ASSERT_TRUE(waitUntil([this] { return !insight().replaying(); })) << when;
    settle();
    const Seen later = seen();
    EXPECT_EQ(later.watchedFrom, 1) << when;
    EXPECT_EQ(later.estimate, fromStart.estimate) << when;
    EXPECT_EQ(later.accuracy, fromStart.accuracy) << when;
    EXPECT_EQ(later.recognised, fromStart.recognised) << when;
    EXPECT_EQ(later.rate, fromStart.rate) << when;
    EXPECT_EQ(later.points, fromStart.points) << when;
  };

  endClear();
  insight().close();
  run(nullptr);
  form().openInsight();
  expectSame("opened on the paused run");

  endClear();
  insight().close();
  // Opened during the first part of the run, some thousands of steps in.
  bool openedRunning = false;
  std::function<void()> openLater = [&] {
    if (s().ct < 5000 && engine().running()) {
      QTimer::singleShot(0, form().widget(), openLater);
      return;
    }
    openedRunning = engine().running() && s().ct < 40000;
    form().openInsight();
  };
  run([&] { openLater(); });
  EXPECT_TRUE(openedRunning) << "the window was meant to open during the run";
  expectSame("opened on the running run");
}

// Opened on a running run whose replay is slow (held here until the run waits for
// it), the window keeps at most kHoldBack live steps: at that step the run waits for
// the replay, so the analysis of the whole run shows at most kHoldBack steps after
// the opening, whatever the machine's pace. A Pause while the run waits stops it at
// once; the analysis then arrives while paused. Either way it ends as a window open
// from the first step.
TEST_F(InsightWindowTest, OpenedOnARunningRunTheWholeRunsAnalysisShowsWithinItsHoldBack) {
  constexpr int kSteps = 100000;
  auto seen = [this] { return seenIn(insight()); };
  insight();
  runSteps(kSteps);
  settle();
  const Seen fromStart = seen();
  ASSERT_EQ(fromStart.watchedFrom, 1);
  ASSERT_NE(fromStart.recognised.find("zeta(2)"), std::string::npos) << fromStart.recognised;

  for (const bool pauseWhileWaiting : {false, true}) {
    SCOPED_TRACE(pauseWhileWaiting ? "paused while the run waits" : "the run waits");
    endClear();
    insight().close();
    std::atomic<bool> release{false};
    insight().setReplayPace([this, &release](int64_t) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!release.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    int64_t openedAt = 0;
    // Let go of the replay once the run waits for it (first pausing the run).
    std::function<void()> whenWaiting = [&] {
      if (!form().insight() || !insight().holdingBack()) {
        QTimer::singleShot(1, form().widget(), whenWaiting);
        return;
      }
      EXPECT_EQ(s().ct, openedAt + InsightWindow::kHoldBack);
      EXPECT_NE(insight().fieldText("Steps:").find("the run waits"), std::string::npos)
          << insight().fieldText("Steps:");
      if (pauseWhileWaiting) click(c().Command3);
      release = true;
    };
    std::function<void()> openLater = [&] {
      if (s().ct < 5000 && engine().running()) {
        QTimer::singleShot(0, form().widget(), openLater);
        return;
      }
      openedAt = engine().running() ? s().ct : 0;
      form().openInsight();
      whenWaiting();
    };
    checkpointEvery(kSteps);
    duringRun([&] { openLater(); });
    if (!pauseWhileWaiting) expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
    test();
    ASSERT_GT(openedAt, 0) << "the window was meant to open during the run";
    ASSERT_LT(openedAt + InsightWindow::kHoldBack, kSteps);
    if (pauseWhileWaiting) {
      EXPECT_EQ(s().ct, openedAt + InsightWindow::kHoldBack) << "the Pause acted at once";
      ASSERT_TRUE(waitUntil([this] { return !insight().replaying(); }, 60000));
      settle();
      EXPECT_EQ(insight().replayTakenAt(), s().ct);
      EXPECT_EQ(insight().watchedFrom(), 1);
      EXPECT_EQ(insight().fieldText("Run:"), "paused at step " + std::to_string(s().ct));
      expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
      test();
    } else {
      EXPECT_EQ(insight().replayTakenAt(), openedAt + InsightWindow::kHoldBack);
    }
    ASSERT_EQ(s().ct, kSteps);
    settle();
    const Seen later = seen();
    EXPECT_EQ(later.watchedFrom, 1);
    EXPECT_EQ(later.estimate, fromStart.estimate);
    EXPECT_EQ(later.accuracy, fromStart.accuracy);
    EXPECT_EQ(later.recognised, fromStart.recognised);
    EXPECT_EQ(later.rate, fromStart.rate);
    EXPECT_EQ(later.points, fromStart.points);
    insight().setReplayPace({});
  }
}

// The term multiplier 2 after step 2500 of the default run: the sum goes on as
// 2 zeta(2) - (1 + 1/4 + ... + 1/2500^2), no longer zeta(2). Whenever the window
// opened, it neither claims the constant nor digits that this sum lacks, and while
// paused right after the change it claims nothing of the old terms.
TEST_F(InsightWindowTest, AChangedTermMultiplierEndsTheClaimsOfTheSeriesBeforeIt) {
  __float128 head = 0;
  for (int n = 2500; n >= 1; --n) head += 1 / (__float128(n) * n);
  const __float128 limit = 2 * insight::parseReal(kZeta2) - head;
  enum class Open { FromTheStart, BeforeTheChange, AfterTheChange };
  for (const Open open : {Open::FromTheStart, Open::BeforeTheChange, Open::AfterTheChange}) {
    SCOPED_TRACE(int(open));
    endClear();
    if (form().insight()) insight().close();
    c().txMultP.setText("1");
    if (open == Open::FromTheStart) form().openInsight();
    runSteps(2500);
    if (open == Open::BeforeTheChange) {
      form().openInsight();
      ASSERT_TRUE(waitUntil([this] { return !insight().replaying(); }));
      settle();
      ASSERT_TRUE(insight().report().hasEstimate) << "the series before the change";
    }
    c().txMultP.setText("2");
    click(c().cmdMultP);
    if (open != Open::AfterTheChange) {
      settle();
      EXPECT_FALSE(insight().report().hasEstimate) << insight::estimateText(insight().report());
    }
    expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
    test();
    ASSERT_EQ(s().ct, 5000);
    if (open == Open::AfterTheChange) {
      form().openInsight();
      ASSERT_TRUE(waitUntil([this] { return !insight().replaying(); }));
    }
    settle();
    const insight::Report& r = insight().report();
    EXPECT_EQ(insight::recognitionText(r).find("zeta(2)"), std::string::npos)
        << insight::recognitionText(r);
    if (r.hasEstimate) {
      const __float128 estimate = insight::parseReal(insight::estimateText(r));
      EXPECT_LT(double(fabsq((estimate - limit) / limit)), std::pow(10.0, -r.trustedDigits))
          << insight::estimateText(r) << " claims " << r.trustedDigits << " digits";
    }
  }
}

// The term multiplier applied again with its value unchanged changes no term: the
// analysis goes on from the first step and the run's record notes no change.
TEST_F(InsightWindowTest, TheTermMultiplierAppliedUnchangedKeepsTheAnalysis) {
  c().txMultP.setText("1");
  insight();
  runSteps(2500);
  settle();
  ASSERT_TRUE(insight().report().hasEstimate);
  click(c().cmdMultP);
  settle();
  EXPECT_TRUE(insight().report().hasEstimate);
  EXPECT_TRUE(engine().recording().termMultipliers.empty());
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();
  ASSERT_EQ(s().ct, 5000);
  settle();
  EXPECT_EQ(insight().watchedFrom(), 1);
  expectRightToItsDigits(insight().report(), kZeta2);
  EXPECT_NE(insight::recognitionText(insight().report()).find("zeta(2)"), std::string::npos);
}

// The result multiplier 2 set while paused: the estimate goes on describing the result
// the main window shows, the sum until a step shows it doubled, then 2 zeta(2).
TEST_F(InsightWindowTest, AResultMultiplierSetWhilePausedIsDescribedOnceTheResultShowsIt) {
  insight();
  runSteps(100000);
  settle();
  expectRightToItsDigits(insight().report(), kZeta2);
  c().txMultE.setText("2");
  click(c().cmdMultE);
  settle();
  expectRightToItsDigits(insight().report(), kZeta2);
  iterate();
  settle();
  expectRightToItsDigits(insight().report(), "3.289868133696452872944830333292050378");
  EXPECT_TRUE(insight().report().shownTransformed);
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
  EXPECT_LE(kept.size() - atMillion, size_t(2 * KeptPoints::kPerDecade + 5))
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

TEST_F(InsightWindowTest, TheCsvExportRoundTripsEveryKeptPointAtFullPrecisionWithItsInputs) {
  c().cbSequence.setListIndex(1);  // 1 - x + x - ...: negative terms and results too
  c().txMultE.setText("3");        // only End of Series: the inputs get a comma to quote
  insight();
  runSteps(5000);
  const std::string path = programFolder() + "/points.csv";
  std::string caption;
  insight().setSaveFileDialog([&](const std::string& cap, const std::string&, const std::string&) {
    caption = cap;
    return path;
  });
  ASSERT_TRUE(insight().exportCsv());
  EXPECT_EQ(caption, "Export points as CSV");
  std::vector<std::vector<std::string>> records;
  ASSERT_TRUE(parseCsv(readFile(path), records)) << "the export is not RFC 4180 CSV";
  const std::vector<KeptPoint> kept = insight().points().points();
  ASSERT_EQ(records.size(), kept.size() + 1);
  EXPECT_EQ(records[0],
            (std::vector<std::string>{"step", "result", "term", "denominator", "inputs"}));
  const std::string inputs = "1 - 1/2^2 + 1/3^2 - 1/4^2 + ..., the result times 3";
  for (size_t i = 0; i < kept.size(); ++i) {
    const auto& r = records[i + 1];
    ASSERT_EQ(r.size(), 5u) << "row " << i + 1;
    EXPECT_EQ(r[4], inputs) << "row " << i + 1;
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
  insight().setSaveFileDialog(
      [](const std::string&, const std::string&, const std::string&) { return std::string(); });
  EXPECT_FALSE(insight().exportPlot());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
  insight().setSaveFileDialog(
      [&](const std::string&, const std::string& filter, const std::string&) {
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
  insight().setSaveFileDialog([this](const std::string&, const std::string&, const std::string&) {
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

// Opened after the call ended, the window says the same as one open before it.
TEST_P(InsightStopTest, TheStopReasonSaysInWordsWhyTheCallEnded) {
  insight();
  const std::string expected = GetParam().run(*this);
  EXPECT_EQ(insight().stopReason(), expected);
  insight().close();
  form().openInsight();
  EXPECT_EQ(insight().stopReason(), expected) << "opened after the call ended";
  EXPECT_EQ(insight().fieldText("Run:"), expected) << "opened after the call ended";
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

// 1 + 1/1! + 1/2! + ... = e: at step 27 the term falls below the zero threshold. It
// would still raise the last digit, but End of Series keeps the result before it, and
// the analysis, which sees no change beyond the inputs' rounding, would call it settled.
TEST_F(InsightWindowTest, AtAZeroStopBothWindowsShowOneResultAndTheRateSaysWhyItStopped) {
  insight();
  c().cbType.setListIndex(kFactorialEntry);
  setInputs("1", "1", "1");
  click(c().Command1);
  settle();
  ASSERT_EQ(insight().stopReason(), "term below the zero threshold at step 27");
  EXPECT_EQ(insight().fieldText("Steps:"), "27");
  const std::string result = insight().fieldText("Result:");
  EXPECT_EQ(Decimal::compare(Decimal::fromText(result), Decimal::fromText(c().txEnd.Text())), 0)
      << result << " against End of Series " << c().txEnd.Text();
  const std::string rate = insight().fieldText("Rate:");
  EXPECT_EQ(rate.find("settled"), std::string::npos) << rate;
  EXPECT_NE(rate.find("zero threshold"), std::string::npos) << rate;
  ASSERT_FALSE(insight().history().empty());
  EXPECT_EQ(insight().history().back().result, result);
  EXPECT_EQ(insight().history().back().rate, rate);
}

// Ticks: round steps (1, 2 or 5 times a power of ten), every label once, each label
// reading back as its value, inside the range asked for.
void expectRoundDistinctTicks(const std::vector<Tick>& ticks, double lo, double hi,
                              const std::string& what) {
  ASSERT_GE(ticks.size(), 2u) << what;
  std::set<QString> labels;
  for (const Tick& t : ticks) {
    EXPECT_TRUE(labels.insert(t.label).second)
        << what << ": \"" << t.label.toStdString() << "\" twice";
    if (hi == lo) continue;  // one value: the ticks around it
    EXPECT_GE(t.value, lo - (hi - lo) * 1e-6) << what;
    EXPECT_LE(t.value, hi + (hi - lo) * 1e-6) << what;
  }
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_LT(ticks[i - 1].value, ticks[i].value) << what;
}

TEST(PlotTicksTest, LinearTicksAreRoundStepsWhoseLabelsReadBackOnce) {
  struct Case {
    double lo, hi;
    int maxTicks = 6;
  };
  // A converging result, one settled to 1e-6, an empty plot, a size axis mid-run.
  for (const Case& c : {Case{1.23, 1.4475}, Case{1.6449330, 1.6449341}, Case{0, 0},
                        Case{-12.4, -12.1}, Case{-14.2, 1.0}, Case{1e6, 1e7}, Case{-3e-9, 2e-9},
                        Case{1.25, 1.645, 3}}) {  // a short axis: still two ticks
    const std::string what = std::to_string(c.lo) + ".." + std::to_string(c.hi);
    const auto [lo, hi] = roundedRange(c.lo, c.hi, c.maxTicks);
    EXPECT_LE(lo, c.lo) << what;
    EXPECT_GE(hi, c.hi) << what;
    const std::vector<Tick> ticks = linearTicks(lo, hi, c.maxTicks);
    expectRoundDistinctTicks(ticks, lo, hi, what);
    ASSERT_LE(ticks.size(), size_t(c.maxTicks) + 1) << what;
    const double step = ticks[1].value - ticks[0].value;
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 ||
                std::abs(mantissa - 5) < 1e-6)
        << what << ": a step of " << step;
    for (const Tick& t : ticks)
      EXPECT_NEAR(t.label.toDouble(), t.value, step * 1e-6) << what << " " << t.label.toStdString();
  }
}

TEST(PlotTicksTest, LogarithmicTicksAreWholePowersOrRoundValuesEachOnce) {
  struct Case {
    double lo, hi;
    bool wholePowers;
  };
  for (const Case& c : {Case{0, 6.2, true}, Case{-14.3, 0.2, true}, Case{0, 9.33, true},
                        Case{std::log10(2e6), 7, false},
                        Case{std::log10(2e6), std::log10(3e6), false}, Case{0, 0, false}}) {
    const std::string what = std::to_string(c.lo) + ".." + std::to_string(c.hi);
    const std::vector<Tick> ticks = logTicks(c.lo, c.hi, 6);
    expectRoundDistinctTicks(ticks, c.lo, c.hi, what);
    EXPECT_LE(ticks.size(), 10u) << what;
    if (c.wholePowers) {
      for (const Tick& t : ticks) EXPECT_EQ(t.value, std::round(t.value)) << what;
    }
  }
  EXPECT_EQ(powerLabel(1e6), QStringLiteral("10⁶"));
  EXPECT_EQ(powerLabel(2e-5), QStringLiteral("2·10⁻⁵"));
  EXPECT_EQ(powerLabel(100), QStringLiteral("100"));
}

// Screens as a window manager leaves them, in the logical pixels of scale factors 1,
// 1.5 and 2, with the main window centred as it opens.
TEST(PlacementTest, BesideTheMainWindowWholeOnTheScreenAndOverNoneOfIt) {
  struct Case {
    const char* name;
    QSize screen;
    QMargins decoration;
  };
  const QSize client(327, 286), preferred(900, 520), minimum(330, 340);
  for (const Case& c :
       {Case{"1920x1080", {1920, 1080}, {}}, Case{"1366x768", {1366, 768}, {}},
        Case{"1024x600", {1024, 600}, {}}, Case{"1366x768 at 1.5", {910, 512}, {}},
        Case{"1024x600 at 1.5", {683, 400}, {}}, Case{"1366x768 at 2", {683, 384}, {}},
        Case{"1920x1080 at 2", {960, 540}, {}},
        Case{"1366x768 with a title bar", {1366, 740}, {1, 24, 1, 1}},
        Case{"1366x768 at 2 with a title bar", {683, 370}, {1, 24, 1, 1}}}) {
    const QRect screen(QPoint(0, 0), c.screen);
    const QSize frameSize = client.grownBy(c.decoration);
    QRect main(QPoint(0, 0), frameSize);
    main.moveCenter(screen.center());
    const QSize extra = QSize(c.decoration.left() + c.decoration.right(),
                              c.decoration.top() + c.decoration.bottom());
    const Placement p = placeBeside(main, screen, preferred + extra, minimum + extra);
    const QRect movedMain(p.mainAt, frameSize);
    EXPECT_FALSE(p.overlaps) << c.name;
    EXPECT_TRUE(screen.contains(p.second)) << c.name;
    EXPECT_TRUE(screen.contains(movedMain)) << c.name;
    EXPECT_FALSE(p.second.intersects(movedMain)) << c.name;
    EXPECT_GE(p.second.width(), minimum.width() + extra.width()) << c.name;
    EXPECT_GE(p.second.height(), minimum.height() + extra.height()) << c.name;
  }
  // Room enough: right beside it, at the size asked for, the main window left alone.
  const QRect main(100, 100, 327, 286);
  const Placement wide = placeBeside(main, QRect(0, 0, 1920, 1080), preferred, minimum);
  EXPECT_EQ(wide.second, QRect(main.right() + 9, main.top(), 900, 520));
  EXPECT_EQ(wide.mainAt, main.topLeft());
  // 1024x600 at scale 2 holds the main window alone: the second one stays on the screen.
  const Placement tiny =
      placeBeside(QRect(92, 7, 327, 286), QRect(0, 0, 512, 300), preferred, minimum);
  EXPECT_TRUE(tiny.overlaps);
  EXPECT_TRUE(QRect(0, 0, 512, 300).contains(tiny.second));
}

TEST_F(InsightWindowTest, TheEmptyPlotAndARunningOneLabelEveryTickOnce) {
  insight();
  auto check = [this](const char* when) {
    const InsightPlot& plot = insight().plot();
    const InsightPlot::View v = plot.view();
    expectRoundDistinctTicks(plot.stepTicks(), v.x0, v.x1, std::string(when) + ", step axis");
    expectRoundDistinctTicks(plot.resultTicks(), v.r0, v.r1, std::string(when) + ", result axis");
    expectRoundDistinctTicks(plot.sizeTicks(), v.s0, v.s1, std::string(when) + ", size axis");
    for (const Tick& t : plot.sizeTicks()) EXPECT_EQ(t.value, std::round(t.value)) << when;
  };
  check("empty");
  runSteps(30000);
  settle();
  check("after 30000 steps");
}

TEST_F(InsightWindowTest, AnAlternatingRunKeepsAndPlotsBothSidesOfItsLimit) {
  c().cbSequence.setListIndex(1);  // 1 - 1/4 + 1/9 - ...: step 2k ends with +1/(2k+1)^2, above
  insight();
  runSteps(200000);
  settle();
  int odd = 0, even = 0;
  for (const KeptPoint& p : insight().points().points())
    if (p.step > 10000) (p.step % 2 ? odd : even)++;
  EXPECT_GT(odd, 100);
  EXPECT_GT(even, 100);
  const PlotCurve* below = curve(QStringLiteral("result, odd steps"));
  const PlotCurve* above = curve(QStringLiteral("result, even steps"));
  ASSERT_TRUE(above && below) << "no curve for each side";
  // pi^2/12 (pari-gp: Pi^2/12)
  const double limit = 0.8224670334241132;
  auto lateOnOneSide = [limit](const PlotCurve& c, bool aboveLimit) {
    int n = 0, wrong = 0;
    for (size_t i = 0; i < c.points.size(); ++i)
      if (c.steps[i] > 50000) {
        if ((c.points[i].y() > limit) != aboveLimit) ++wrong;
        ++n;
      }
    EXPECT_EQ(wrong, 0) << c.name.toStdString() << ": points on the other side";
    return n;
  };
  EXPECT_GT(lateOnOneSide(*below, false), 20);
  EXPECT_GT(lateOnOneSide(*above, true), 20);
  EXPECT_TRUE(curve(QStringLiteral("|result − estimate|"))) << "no distance to the limit";
}

TEST_F(InsightWindowTest, OpenedOnAPausedRunItShowsTheStepsSoFarAndPlotsFromTheFirstStep) {
  runSteps(3000);
  insight();
  EXPECT_EQ(insight().resultText(), toDecimal(s().onumber).toText());
  ASSERT_TRUE(waitUntil([this] { return !insight().replaying(); }));
  settle();
  EXPECT_EQ(insight().fieldText("Steps:"), "3000");
  runSteps(6000);
  settle();
  EXPECT_EQ(insight().watchedFrom(), 1);
  EXPECT_EQ(insight().fieldText("Steps:"), "6000");
  EXPECT_DOUBLE_EQ(insight().plot().view().x0, 0) << "the step axis starts at step 1";
  const PlotCurve* result = curve(QStringLiteral("result"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->steps.front(), 1);
}

TEST_F(InsightWindowTest, TheEstimateAndItsAccuracyShowWhileTheRunGoesOnAndAreNeverBlank) {
  insight();
  std::string estimateSeen;
  int polls = 0;
  std::function<void()> poll = [&] {
    ++polls;
    for (const char* field :
         {"Estimate:", "Accuracy:", "Converges:", "Rate:", "Method:", "Run:", "Steps:"})
      EXPECT_FALSE(insight().fieldText(field).empty()) << field << " blank during the run";
    const std::string estimate = insight().fieldText("Estimate:");
    if (engine().running() && estimate.rfind("1.64", 0) == 0 &&
        insight().fieldText("Accuracy:").find("correct digit") != std::string::npos) {
      estimateSeen = estimate;
      click(c().Command3);  // pause: seen while running
      return;
    }
    if (engine().running()) QTimer::singleShot(1, form().widget(), poll);
  };
  duringRun(poll);
  c().txSteps.setText("100000000");
  click(c().Command1);
  EXPECT_FALSE(estimateSeen.empty()) << "no estimate shown during the run (" << polls << " looks)";
  settle();
  EXPECT_EQ(insight().fieldText("Run:").rfind("paused at step", 0), 0u);
}

// While the run goes on, the estimate shown is the report the second thread made of
// the steps up to an earlier redraw; once the call has ended, the report of the last
// step shown.
TEST_F(InsightWindowTest,
       TheEstimateShowsTheReportOfAnEarlierStepWhileRunningAndOfTheLastOnceEnded) {
  insight();
  int64_t reportedAt = 0, shownAt = 0;
  std::function<void()> poll = [&] {
    if (!engine().running()) return;
    if (insight().reportStep() > 0 && insight().report().hasEstimate) {
      reportedAt = insight().reportStep();
      shownAt = insight().points().lastStep();
      EXPECT_EQ(insight().fieldText("Estimate:"), insight::estimateText(insight().report()));
      click(c().Command3);  // pause
      return;
    }
    QTimer::singleShot(1, form().widget(), poll);
  };
  duringRun(poll);
  c().txSteps.setText("100000000");
  click(c().Command1);
  settle();
  ASSERT_GT(reportedAt, 0) << "no report shown during the run";
  EXPECT_LE(reportedAt, shownAt);
  EXPECT_EQ(insight().reportStep(), int64_t(engine().state().ct));
  EXPECT_EQ(insight().points().lastStep(), int64_t(engine().state().ct));
  EXPECT_EQ(insight().fieldText("Estimate:"), insight::estimateText(insight().report()));
}

TEST_F(InsightWindowTest, ALoggedRunShowsTheResultsFilesFullPath) {
  insight();
  checkpointEvery(100);
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  pressKey(Qt::Key_Control);  // held while Test is clicked
  test();
  settle();
  EXPECT_EQ(insight().fieldText("Logging:"),
            "every step is written to " + programFolder() + "/R(1 + x + x + x + ...)N1D2P2.txt");
  endClear();
  settle();
  EXPECT_EQ(insight().fieldText("Logging:").rfind("off", 0), 0u);
}

TEST_F(InsightWindowTest, EveryFieldAndButtonSaysWhatItMeans) {
  insight();
  int seen = 0;
  for (QWidget* w : insight().findChildren<QWidget*>()) {
    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QPushButton*>(w)) continue;
    ++seen;
    EXPECT_FALSE(w->toolTip().isEmpty())
        << w->metaObject()->className() << " \"" << w->property("text").toString().toStdString()
        << "\" has no tooltip";
  }
  EXPECT_GE(seen, 20);
  for (QMenu* m : insight().findChildren<QMenu*>())
    for (QAction* a : m->actions())
      EXPECT_FALSE(a->toolTip() == a->text()) << a->text().toStdString();
  auto* tabs = insight().findChild<QTabWidget*>();
  ASSERT_TRUE(tabs);
  for (int i = 0; i < tabs->count(); ++i) EXPECT_FALSE(tabs->tabToolTip(i).isEmpty());
  runSteps(20000);
  settle();
  EXPECT_NE(insight().fieldText("Method:").find(": "), std::string::npos)
      << "the method is not explained: " << insight().fieldText("Method:");
  EXPECT_NE(insight().fieldText("Accuracy:").find("correct digits"), std::string::npos)
      << insight().fieldText("Accuracy:");
}

// A screen reader hears each value's text as its name and learns its caption from
// the caption's label (the buddy) and from its description.
TEST_F(InsightWindowTest, AScreenReaderReadsEveryValueAndTheCaptionItBelongsTo) {
  insight();
  runSteps(20000);
  settle();
  int values = 0;
  for (QLabel* caption : insight().findChildren<QLabel*>()) {
    auto* value = qobject_cast<QLabel*>(caption->buddy());
    if (!value) continue;
    ++values;
    const std::string captionText = caption->text().toStdString();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(value);
    ASSERT_TRUE(a) << captionText;
    const QString shown = QString::fromStdString(insight().fieldText(captionText));
    EXPECT_FALSE(shown.isEmpty()) << captionText;
    EXPECT_EQ(a->text(QAccessible::Name), shown) << captionText;
    EXPECT_TRUE(a->text(QAccessible::Description).startsWith(caption->text()))
        << captionText << ": " << a->text(QAccessible::Description).toStdString();
    bool labelled = false;
    for (const auto& [other, relation] : a->relations(QAccessible::Label))
      if (other->object() == caption) labelled = true;
    EXPECT_TRUE(labelled) << captionText << " is not labelled by its caption";
  }
  EXPECT_EQ(values, 11);
  QAccessibleInterface* estimate = nullptr;
  for (QLabel* caption : insight().findChildren<QLabel*>())
    if (caption->text() == "Estimate:")
      estimate = QAccessible::queryAccessibleInterface(caption->buddy());
  ASSERT_TRUE(estimate);
  EXPECT_TRUE(estimate->text(QAccessible::Name).startsWith("1.64493"))
      << estimate->text(QAccessible::Name).toStdString();
}

// Ctrl, Escape, F2 and Enter act as in the main window also when the Insight
// window has the keyboard: by itself, or with the focus in its history table. The
// keys arrive as the platform delivers them, at the Insight window's own window.
TEST_F(InsightWindowTest, TheMainWindowsKeysActFromTheInsightWindow) {
  QWindow* keyboard = insight().windowHandle();
  ASSERT_TRUE(keyboard);
  insight().activateWindow();
  ASSERT_TRUE(waitUntil([this] { return activeWindow() == &insight(); }));
  ASSERT_EQ(QApplication::focusWidget(), nullptr) << "a widget of the window took the focus";
  checkpointEvery(100);
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  QTest::keyClick(keyboard, Qt::Key_Return);  // Test, the default button
  EXPECT_EQ(c().lbSteps.Caption(), "100") << "Enter in the Insight window started no run";
  endClear();
  insight().activateWindow();
  ASSERT_TRUE(waitUntil([this] { return activeWindow() == &insight(); }));
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  QTest::keyClick(keyboard, Qt::Key_Control);  // held while Test is clicked
  test();
  EXPECT_EQ(engine().resultsFileOpen(), "R(1 + x + x + x + ...)N1D2P2.txt")
      << "Ctrl held in the Insight window did not log the run";
  endClear();

  auto* table = insight().findChild<QTableWidget*>();
  ASSERT_TRUE(table);
  insight().activateWindow();
  ASSERT_TRUE(waitUntil([this] { return activeWindow() == &insight(); }));
  table->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), table);
  duringRun([keyboard] { QTest::keyClick(keyboard, Qt::Key_Escape); });
  checkpointEvery(100000000);
  test();
  settle();
  EXPECT_EQ(insight().stopReason().rfind("paused at step ", 0), 0u) << insight().stopReason();
  ASSERT_TRUE(insight().isVisible());
  QTest::keyClick(keyboard, Qt::Key_F2);
  EXPECT_FALSE(insight().isVisible()) << "F2 in the Insight window did not close it";
  QTest::qWait(50);
  EXPECT_FALSE(insight().isVisible()) << "F2 opened it again";
}

TEST(ExportNameTest, TheSuffixIsAddedWhenTheNameLacksIt) {
  const std::pair<const char*, const char*> cases[] = {{"points", "points.csv"},
                                                       {"points.csv", "points.csv"},
                                                       {"POINTS.CSV", "POINTS.CSV"},
                                                       {"points.txt", "points.txt.csv"},
                                                       {"/tmp/a.b/points", "/tmp/a.b/points.csv"}};
  for (const auto& [given, written] : cases)
    EXPECT_EQ(InsightWindow::withSuffix(given, ".csv"), written);
}

TEST_F(InsightWindowTest, ExportsAreNamedAfterTheRunStartInTheLastFolderAndGetTheirSuffix) {
  insight();
  runSteps(2000);
  settle();
  std::string suggested;
  auto answer = [&](std::string path) {
    insight().setSaveFileDialog(
        [&suggested, path](const std::string&, const std::string&, const std::string& s) {
          suggested = s;
          return path;
        });
  };
  const std::string folder = programFolder();
  answer(folder + "/points");
  ASSERT_TRUE(insight().exportCsv());
  EXPECT_EQ(QFileInfo(QString::fromStdString(suggested)).fileName().toStdString(),
            "natural-1-over-2-by-1-power-2-1-plus-sum-points.csv");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/points.csv")));

  answer(folder + "/plot");
  ASSERT_TRUE(insight().exportPlot());
  EXPECT_EQ(suggested, folder + "/natural-1-over-2-by-1-power-2-1-plus-sum-plot.png")
      << "the folder of the last export";
  const QImage png(QString::fromStdString(folder + "/plot.png"));
  ASSERT_FALSE(png.isNull());
  const int width = std::max(640, insight().plot().width());
  EXPECT_EQ(png.width(), int(2 * width * insight().devicePixelRatioF())) << "twice the screen's";

  answer(folder + "/drawing");
  ASSERT_TRUE(insight().exportSvg());
  EXPECT_EQ(QFileInfo(QString::fromStdString(suggested)).fileName().toStdString(),
            "natural-1-over-2-by-1-power-2-1-plus-sum-plot.svg");
  const std::string svg = readFile(folder + "/drawing.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("1 + 1/2^2 + 1/3^2 + 1/4^2 + ..."), std::string::npos) << "the series named";

  // The next run of the program starts in the same folder.
  InsightWindow later(engine());
  later.setSaveFileDialog([&](const std::string&, const std::string&, const std::string& s) {
    suggested = s;
    return std::string();
  });
  EXPECT_FALSE(later.exportCsv());
  EXPECT_EQ(QFileInfo(QString::fromStdString(suggested)).absolutePath().toStdString(), folder);
}

// The inputs as a person reads them (history, plot title) and as a name a shell takes
// without quoting (the exports), for other sources, fractions and multipliers.
TEST_F(InsightWindowTest, TheRunsInputsReadAsTheSeriesAndNameFilesAShellTakes) {
  struct Case {
    std::function<void()> enter;
    const char* readable;
    const char* file;
  };
  const Case cases[] = {
      {[] {}, "1 + 1/2^2 + 1/3^2 + 1/4^2 + ...", "natural-1-over-2-by-1-power-2-1-plus-sum"},
      {[this] {
         c().txPower.setText("3/2");
         c().txInterval.setText("2");
         c().cbSequence.setListIndex(4);
       },
       "- 1/2^(3/2) + 1/4^(3/2) - 1/6^(3/2) + ...",
       "natural-1-over-2-by-2-power-3_2-minus-alternating"},
      {[this] {
         c().cbType.setListIndex(kFactorialEntry);
         c().txMultP.setText("2");
       },
       // on the inputs before, the exponent set to 1 by the factorials' choice
       "- 1/1! + 1/2! - 1/3! + ..., each term times 2",
       "factorial-1-over-power-1-minus-alternating-terms-times-2"},
  };
  for (const Case& k : cases) {
    k.enter();
    insight().close();
    form().openInsight();
    const std::string readable = insight().plot().title().toStdString();
    EXPECT_EQ(readable, k.readable);
    const std::string name = insight().suggestedName("-points.csv");
    EXPECT_EQ(name, std::string(k.file) + "-points.csv");
    for (char ch : name)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' ||
                  ch == '_')
          << name;
  }
}

TEST_F(InsightWindowTest, TheHistoryKeepsEveryRunAndOverlaysTheSelectedOnes) {
  insight();
  runSteps(2000);
  endClear();
  c().cbSequence.setListIndex(1);
  runSteps(3000);
  endClear();
  c().cbSequence.setListIndex(0);
  c().txPower.setText("3");
  runSteps(4000);
  settle();
  const std::vector<RunRecord>& h = insight().history();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].inputs, "1 + 1/2^2 + 1/3^2 + 1/4^2 + ...");
  EXPECT_EQ(h[1].inputs, "1 - 1/2^2 + 1/3^2 - 1/4^2 + ...");
  EXPECT_EQ(h[2].inputs, "1 + 1/2^3 + 1/3^3 + 1/4^3 + ...");
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h[i].steps, int64_t(2000 + 1000 * i));
    EXPECT_EQ(h[i].stopped, "checkpoint answered Cancel at step " + std::to_string(h[i].steps));
    EXPECT_GT(h[i].digits, 3) << h[i].inputs;
    EXPECT_FALSE(h[i].distance.empty()) << h[i].inputs;
  }
  EXPECT_EQ(h[0].recognised.rfind("= zeta(2)", 0), 0u) << h[0].recognised;

  insight().selectHistoryRows({0, 1});
  int overlays = 0;
  for (const PlotCurve& c : insight().plot().curves())
    if (c.role == CurveRole::Overlay) {
      ++overlays;
      EXPECT_FALSE(c.points.empty());
    }
  EXPECT_EQ(overlays, 2);
  EXPECT_TRUE(curve(QStringLiteral("run 1")) && curve(QStringLiteral("run 2")));

  const std::string path = programFolder() + "/history.csv";
  insight().setSaveFileDialog(
      [&](const std::string&, const std::string&, const std::string&) { return path; });
  ASSERT_TRUE(insight().exportHistory());
  std::vector<std::vector<std::string>> records;
  ASSERT_TRUE(parseCsv(readFile(path), records));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], runHistoryColumns());
  EXPECT_EQ(records[2][0], "1 - 1/2^2 + 1/3^2 - 1/4^2 + ...");
}

TEST_F(InsightWindowTest, ThePointerReadsAPointsValuesAndADragZoomsUntilADoubleClick) {
  insight().resize(900, 520);
  runSteps(5000);
  settle();
  InsightPlot& plot = insight().plot();
  const PlotCurve* result = curve(QStringLiteral("result"));
  ASSERT_TRUE(result);
  const size_t i = result->points.size() / 2;
  const QString text = plot.valueTextAt(plot.pixelOf(*result, i));
  EXPECT_TRUE(text.contains(QStringLiteral("step %1").arg(result->steps[i]))) << text.toStdString();
  std::string keptResult;
  for (const KeptPoint& p : insight().points().points())
    if (p.step == result->steps[i]) keptResult = p.result.toText();
  ASSERT_FALSE(keptResult.empty());
  EXPECT_TRUE(text.contains(QString::fromStdString(keptResult))) << text.toStdString();

  const QRectF area = plot.plotArea();
  const InsightPlot::View before = plot.view();
  const QPoint from = area.topLeft().toPoint() + QPoint(20, 20);
  const QPoint to = area.center().toPoint();
  QTest::mousePress(&plot, Qt::LeftButton, {}, from);
  QTest::mouseMove(&plot, (from + to) / 2);
  QTest::mouseMove(&plot, to);
  QTest::mouseRelease(&plot, Qt::LeftButton, {}, to);
  ASSERT_TRUE(plot.zoomed());
  QPushButton* resetZoom = nullptr;
  for (QPushButton* b : insight().findChildren<QPushButton*>())
    if (b->text() == "Reset zoom") resetZoom = b;
  ASSERT_TRUE(resetZoom);
  EXPECT_TRUE(resetZoom->isEnabled()) << "Reset zoom disabled after a drag-zoom";
  EXPECT_GT(plot.view().x0, before.x0);
  EXPECT_LT(plot.view().x1, before.x1);
  runSteps(6000);  // more steps leave the zoom as it is
  settle();
  EXPECT_TRUE(plot.zoomed());
  QTest::mouseDClick(&plot, Qt::LeftButton, {}, to);
  EXPECT_FALSE(plot.zoomed());
  EXPECT_FALSE(resetZoom->isEnabled());

  // Over a curve the readout alone shows; elsewhere the plot's own tooltip.
  auto tooltipEvent = [&](QPointF at) {
    QHelpEvent e(QEvent::ToolTip, at.toPoint(), plot.mapToGlobal(at.toPoint()));
    QApplication::sendEvent(&plot, &e);
    return e.isAccepted();
  };
  const QPointF onCurve = plot.pixelOf(*curve(QStringLiteral("result")), i);
  ASSERT_FALSE(plot.valueTextAt(onCurve).isEmpty());
  EXPECT_FALSE(tooltipEvent(onCurve)) << "the plot's tooltip over the readout";
  EXPECT_TRUE(plot.valueTextAt(QPointF(2, 2)).isEmpty());
  EXPECT_TRUE(tooltipEvent(QPointF(2, 2))) << "no tooltip away from the curves";
}

// However narrow the plot, every drawn curve has its legend entry (on a further row
// where one does not hold them), inside the plot; a curve without points has none.
TEST_F(InsightWindowTest, TheLegendNamesEveryDrawnCurveAndNoEmptyOne) {
  insight();
  runSteps(5000);
  settle();
  endClear();
  c().cbSequence.setListIndex(1);  // alternating: two result curves
  runSteps(5000);
  settle();
  insight().selectHistoryRows({0});
  for (int width : {900, 330}) {
    insight().resize(width, 520);
    QTest::qWait(20);
    const InsightPlot& plot = insight().plot();
    std::set<QString> drawn, named;
    for (const PlotCurve& cv : plot.curves())
      if (!cv.points.empty()) drawn.insert(cv.name);
    int rows = 0;
    for (const InsightPlot::LegendEntry& e : plot.legend()) {
      named.insert(plot.curves()[e.curve].name);
      EXPECT_FALSE(plot.curves()[e.curve].points.empty());
      EXPECT_LT(e.x, plot.width()) << width;
      rows = std::max(rows, e.row + 1);
    }
    EXPECT_EQ(named, drawn) << "at width " << width;
    EXPECT_GE(drawn.size(), 5u) << "both sides, |term|, the distance and the overlay";
    if (width == 330) {
      EXPECT_GT(rows, 1) << "a narrow plot wraps its legend";
    }
    EXPECT_GT(plot.plotArea().top(), plot.fontMetrics().height() * rows) << width;
  }
}

// At the checkpoint the window says the run waits there and shows the analysis of
// every step made; answered Cancel, it shows the same estimate.
TEST_F(InsightWindowTest, AtTheCheckpointItSaysItWaitsAndKeepsTheEstimateAfterTheAnswer) {
  insight();
  std::string run, estimate, accuracy;
  desktop().setMessageBoxHandler([&](const std::string& text, int) {
    EXPECT_EQ(text, "Continue?");
    run = insight().fieldText("Run:");
    estimate = insight().fieldText("Estimate:");
    accuracy = insight().fieldText("Accuracy:");
    return int(tk::kAnswerCancel);
  });
  checkpointEvery(30000);
  test();
  settle();
  EXPECT_EQ(run.rfind("waiting at the checkpoint (step 30000)", 0), 0u) << run;
  EXPECT_EQ(insight().fieldText("Estimate:"), estimate);
  EXPECT_EQ(insight().fieldText("Accuracy:"), accuracy);
  EXPECT_EQ(insight().fieldText("Run:"), "checkpoint answered Cancel at step 30000");
}

// The result and the estimate stay on one line even where the window is narrowest,
// and the history's cells never wrap: a number is never broken at its point.
// The checkpoint's report is made by the watched steps' thread while "Continue?" is
// asked, and shows by itself once made: the report of the checkpoint's step.
TEST_F(InsightWindowTest, AtTheCheckpointTheReportOfItsStepShowsOnceMade) {
  insight();
  std::string estimate;
  int64_t reportStep = 0;
  desktop().setMessageBoxHandler([&](const std::string&, int) {
    while (insight().awaitingReport()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    reportStep = insight().reportStep();
    estimate = insight().fieldText("Estimate:");
    EXPECT_EQ(estimate, insight::estimateText(insight().report()));
    EXPECT_EQ(insight().fieldText("Run:").rfind("waiting at the checkpoint (step 30000)", 0), 0u);
    return int(tk::kAnswerCancel);
  });
  checkpointEvery(30000);
  test();
  settle();
  EXPECT_EQ(reportStep, 30000);
  EXPECT_EQ(insight().fieldText("Estimate:"), estimate);
}

TEST_F(InsightWindowTest, NumbersAreNeverBrokenAtTheirDecimalPoint) {
  insight().resize(330, 340);
  runSteps(5000);
  settle();
  for (QLabel* caption : insight().findChildren<QLabel*>()) {
    if (caption->text() != "Result:" && caption->text() != "Estimate:") continue;
    auto* value = qobject_cast<QLabel*>(caption->buddy());
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->wordWrap()) << caption->text().toStdString();
    EXPECT_LT(value->heightForWidth(value->width()), 2 * value->fontMetrics().height());
  }
  auto* table = insight().findChild<QTableWidget*>();
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->wordWrap());
}

TEST_F(InsightWindowTest, UnderADarkPaletteEveryTextOfBothWindowsIsReadable) {
  const QPalette light = QApplication::palette();
  QPalette dark;
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(group, QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(group, QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(group, QPalette::Button, QColor(0x40, 0x40, 0x40));
    dark.setColor(group, QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  }
  QApplication::setPalette(dark);
  auto* end = qobject_cast<QLineEdit*>(c().txEnd.widget());
  // The window takes its colours again once the palette has reached its widgets.
  EXPECT_TRUE(waitUntil([end] { return end->palette().color(QPalette::Base).lightness() > 128; }));
  insight();
  runSteps(1000);
  settle();
  auto check = [](QWidget* window) {
    int checked = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(window) || !w->isEnabled()) continue;
      const QPalette& p = w->palette();
      QColor fg, bg;
      if (qobject_cast<QLineEdit*>(w)) {
        fg = p.color(QPalette::Text);
        bg = p.color(QPalette::Base);
      } else if (qobject_cast<QPushButton*>(w)) {
        fg = p.color(QPalette::ButtonText);
        bg = p.color(QPalette::Button);
      } else if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w)) {
        fg = p.color(QPalette::WindowText);
        bg = p.color(QPalette::Window);
      } else {
        continue;
      }
      ++checked;
      EXPECT_GE(contrastRatio(fg, bg), 4.5)
          << w->metaObject()->className() << " " << w->accessibleName().toStdString() << " \""
          << w->property("text").toString().toStdString() << "\": " << fg.name().toStdString()
          << " on " << bg.name().toStdString();
    }
    return checked;
  };
  EXPECT_GT(check(form().widget()), 20);
  EXPECT_GT(check(&insight()), 20);
  InsightPlot& plot = insight().plot();
  EXPECT_LT(plot.background().lightness(), 128) << "the plot follows the palette";
  EXPECT_GE(contrastRatio(plot.textColour(), plot.background()), 4.5);
  for (CurveRole role : {CurveRole::Result, CurveRole::OddSteps, CurveRole::EvenSteps,
                         CurveRole::Term, CurveRole::Distance, CurveRole::Overlay})
    EXPECT_GE(contrastRatio(plot.colourOf(role), plot.background()), 4.5) << int(role);
  // The result keeps its dark blue on a light field of its own.
  EXPECT_EQ(end->palette().color(QPalette::Text), QColor(0, 0, 192));
  QApplication::setPalette(light);
  EXPECT_TRUE(waitUntil([&] {
    return end->palette().color(QPalette::Base) == light.color(QPalette::Base);
  })) << "back on a light palette the field is the palette's again";
}

TEST_F(InsightWindowTest, BothWindowsShowOneFontFamily) {
  insight();
  const QString family = QFontInfo(c().txEnd.widget()->font()).family();
  for (QWidget* w : insight().findChildren<QWidget*>())
    EXPECT_EQ(QFontInfo(w->font()).family(), family) << w->metaObject()->className();
  EXPECT_EQ(QFontInfo(insight().plot().font()).family(), family);
}

}  // namespace
}  // namespace qv
