// The Insight window beside the real main window on an X server, at the screen size
// and scale factor CTest runs it with (xvfb-run's screen, QT_SCALE_FACTOR), under the
// openbox window manager where tests/ui/with-openbox runs it (QV_WINDOW_MANAGER
// set): both windows whole on the screen with their decorations and apart, the
// Insight window's parts whole inside it, opened by F2 and at the program's start
// (as --insight opens it, before the window manager has framed the main window);
// and the logging gesture with the keyboard in the Insight window, by real keys
// and clicks (xdotool). Each placement found is printed ("placement: ...").
// With QV_SCREEN_SCREENSHOT set, the screen with both windows after a run is saved
// there.

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <iostream>

#include "support/window_engine_fixture.h"
#include "ui/insight_plot.h"
#include "ui/insight_window.h"

namespace qv {
namespace {

class InsightOnScreenTest : public test::WindowEngineTest {
 protected:
  static bool underWindowManager() { return std::getenv("QV_WINDOW_MANAGER") != nullptr; }

  // Both windows placed (the window manager has framed them), whole on the screen
  // and apart; prints where they are.
  void expectPlacedApart(QWidget* main, InsightWindow& insight, const char* how) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&insight));
    ASSERT_TRUE(waitUntil([&] { return !insight.placing(); })) << how;
    QTest::qWait(100);  // what the window manager does last
    const QRect screen = main->screen()->availableGeometry();
    const QRect m = main->frameGeometry(), i = insight.frameGeometry();
    auto rect = [](const QRect& r) {
      return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
             "x" + std::to_string(r.height());
    };
    const std::string where = std::string(how) + ": screen " + std::to_string(screen.width()) +
                              "x" + std::to_string(screen.height()) + " logical, scale " +
                              std::to_string(main->devicePixelRatioF()) + ", main " + rect(m) +
                              ", Insight " + rect(i) + " (frames)";
    std::cout << "placement: " << where << std::endl;
    if (underWindowManager()) {
      EXPECT_GT(m.height(), main->height()) << "the main window has no decoration: " << where;
      EXPECT_GT(i.height(), insight.height()) << "the Insight window has no decoration: " << where;
    }
    EXPECT_TRUE(screen.contains(m)) << where;
    EXPECT_TRUE(screen.contains(i)) << where;
    if (roomForBoth(main, insight))
      EXPECT_FALSE(m.intersects(i)) << where;
    else
      std::cout << "placement: no room for both apart, the overlap is the least it can be"
                << std::endl;
  }

  // Whether the screen holds the main window and the Insight window at its least
  // size apart, side by side or one above the other (not so at 512x384 logical pixels).
  static bool roomForBoth(QWidget* main, const InsightWindow& insight) {
    const QRect screen = main->screen()->availableGeometry();
    const QSize m = main->frameGeometry().size(),
                i = insight.minimumSize() + (insight.frameGeometry().size() - insight.size());
    constexpr int kGap = 8;
    return screen.width() >= m.width() + kGap + i.width() ||
           screen.height() >= m.height() + kGap + i.height();
  }

  // Every caption, value, button and the plot lie whole inside the window.
  void expectPartsWhole(InsightWindow& insight) {
    const QRect inside = insight.rect();
    for (QWidget* w : insight.findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      if (!qobject_cast<QPushButton*>(w) && w != &insight.plot() && !qobject_cast<QTabWidget*>(w))
        continue;
      const QRect r(w->mapTo(&insight, QPoint(0, 0)), w->size());
      EXPECT_TRUE(inside.contains(r))
          << w->metaObject()->className() << " " << w->property("text").toString().toStdString()
          << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    // At the window's least size (330 x 340, the plot over the values) the plot
    // keeps 142 pixels.
    EXPECT_GE(insight.plot().height(), 140);
    EXPECT_GE(insight.plot().width(), 280);
  }

  // Runs xdotool with `args` while the program goes on handling its events.
  bool xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted()) return false;
    waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
};

TEST_F(InsightOnScreenTest, F2PutsBothWindowsWholeOnTheScreenApartAndTheirPartsShow) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run this test on an X server (xvfb-run)";
  QWidget* main = form().widget();
  form().openInsight();
  InsightWindow& insight = *form().insight();
  expectPlacedApart(main, insight, "F2");
  runSteps(20000);
  ASSERT_TRUE(waitUntil([&] { return !insight.refreshPending(); }));
  expectPartsWhole(insight);
  if (const char* path = std::getenv("QV_SCREEN_SCREENSHOT")) {
    QTest::qWait(200);
    EXPECT_TRUE(main->screen()->grabWindow(0).save(QString::fromLocal8Bit(path)));
  }
}

// As the program starts with --insight: the main window shown and the Insight
// window opened at once, before the window manager has framed either.
TEST_F(InsightOnScreenTest, OpenedAtTheStartBothWindowsAreWholeOnTheScreenAndApart) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run this test on an X server (xvfb-run)";
  form().widget()->hide();
  Form1 started;
  started.show();
  started.openInsight();
  expectPlacedApart(started.widget(), *started.insight(), "--insight");
  expectPartsWhole(*started.insight());
}

// Ctrl held while Test is clicked logs the run also when the keyboard was in the
// Insight window, by real keys and a real click through the X server.
TEST_F(InsightOnScreenTest, CtrlHeldInTheInsightWindowWhileTestIsClickedLogsTheRun) {
  if (!underWindowManager() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    GTEST_SKIP() << "needs a window manager (tests/ui/with-openbox) and xdotool";
  form().openInsight();
  InsightWindow& insight = *form().insight();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&insight));
  ASSERT_TRUE(waitUntil([&] { return !insight.placing(); }));
  if (!roomForBoth(form().widget(), insight))
    GTEST_SKIP() << "the Insight window covers part of the main window on this screen";
  const QString insightId = QString::number(insight.winId());
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", insightId}));
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &insight; }))
      << "the Insight window never got the keyboard";
  checkpointEvery(100);
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  QWidget* test = c().Command1.widget();
  const QPoint at = test->mapToGlobal(test->rect().center()) * test->devicePixelRatioF();
  ASSERT_TRUE(xdotool({"keydown", "ctrl"}));
  ASSERT_TRUE(xdotool(
      {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
  ASSERT_TRUE(waitUntil([this] { return s().ct > 0 && !engine().running(); }))
      << "the click on Test started no run";
  ASSERT_TRUE(xdotool({"keyup", "ctrl"}));
  EXPECT_EQ(engine().resultsFileOpen(), "R(1 + x + x + x + ...)N1D2P2.txt")
      << "the run was not logged";
}

}  // namespace
}  // namespace qv
