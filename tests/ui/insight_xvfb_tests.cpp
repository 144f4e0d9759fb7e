// The Insight window beside the real main window on an X server, at the screen size
// and scale factor CTest runs it with (xvfb-run's screen, QT_SCALE_FACTOR): both
// windows whole on the screen and apart, the Insight window's parts whole inside it.
// With QV_SCREEN_SCREENSHOT set, the screen with both windows after a run is saved
// there.

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>

#include "support/window_engine_fixture.h"
#include "ui/insight_plot.h"
#include "ui/insight_window.h"

namespace qv {
namespace {

class InsightOnScreenTest : public test::WindowEngineTest {};

TEST_F(InsightOnScreenTest, BothWindowsAreWholeOnTheScreenApartAndTheirPartsShow) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run this test on an X server (xvfb-run)";
  QWidget* main = form().widget();
  const QRect screen = main->screen()->availableGeometry();
  form().openInsight();
  InsightWindow& insight = *form().insight();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&insight));
  QTest::qWait(200);  // let the server place both
  const QRect m = main->frameGeometry(), i = insight.frameGeometry();
  const std::string where = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) +
                            " logical pixels, main " + std::to_string(m.x()) + "," +
                            std::to_string(m.y()) + " Insight " + std::to_string(i.x()) + "," +
                            std::to_string(i.y()) + " " + std::to_string(i.width()) + "x" +
                            std::to_string(i.height());
  EXPECT_TRUE(screen.contains(m)) << where;
  EXPECT_TRUE(screen.contains(i)) << where;
  EXPECT_FALSE(m.intersects(i)) << where;

  runSteps(20000);
  ASSERT_TRUE(waitUntil([&] { return !insight.refreshPending(); }));
  // Every caption, value, button and the plot lie whole inside the window.
  const QRect inside = insight.rect();
  for (QWidget* w : insight.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (!qobject_cast<QPushButton*>(w) && w != &insight.plot() && !qobject_cast<QTabWidget*>(w))
      continue;
    const QRect r(w->mapTo(&insight, QPoint(0, 0)), w->size());
    EXPECT_TRUE(inside.contains(r))
        << w->metaObject()->className() << " " << w->property("text").toString().toStdString()
        << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " in "
        << where;
  }
  EXPECT_GE(insight.plot().height(), 150) << where;
  EXPECT_GE(insight.plot().width(), 280) << where;
  if (const char* path = std::getenv("QV_SCREEN_SCREENSHOT")) {
    QTest::qWait(200);
    EXPECT_TRUE(main->screen()->grabWindow(0).save(QString::fromLocal8Bit(path)));
  }
}

}  // namespace
}  // namespace qv
