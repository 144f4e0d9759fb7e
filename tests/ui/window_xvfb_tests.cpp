// The real window on a real X server (run under xvfb-run): what the server shows
// of it. With QV_SCREENSHOT set to a file name, the window is also saved there.

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "ui_fixture.h"

namespace qv {
namespace {

class RealWindowTest : public test::UiTest {
 protected:
  QImage grabWindow() {
    QWidget* w = form().widget();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(200);  // let the server finish drawing
    QImage shot = w->screen()->grabWindow(w->winId()).toImage();
    shot.setDevicePixelRatio(1.0);
    return shot;
  }
};

TEST_F(RealWindowTest, TheServerShowsAClientAreaOf327By286PixelsWithoutTheInfinityPicture) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run this test on an X server (xvfb-run)";
  const QImage shot = grabWindow();
  const qreal ratio = form().widget()->devicePixelRatioF();
  EXPECT_EQ(shot.size(), (QSize(327, 286) * ratio));
  const QRect infinity(c().lbInfinity.widget()->mapTo(form().widget(), QPoint(0, 0)) * ratio, QSize(21, 17) * ratio);
  int red = 0;
  for (int y = infinity.top(); y <= infinity.bottom(); ++y)
    for (int x = infinity.left(); x <= infinity.right(); ++x)
      if (shot.pixelColor(x, y) == QColor(252, 2, 4)) ++red;
  EXPECT_EQ(red, 0) << "the infinity picture is hidden at start";
  EXPECT_FALSE(c().lbInfinity.widget()->isVisible());
  if (const char* path = std::getenv("QV_SCREENSHOT")) {
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path)));
  }
}

TEST_F(RealWindowTest, TheInfinityPictureShowsAtItsNaturalSizeWhenShown) {
  c().lbInfinity.setVisible(true);
  const QImage shot = grabWindow();
  const qreal ratio = form().widget()->devicePixelRatioF();
  const QRect infinity(c().lbInfinity.widget()->mapTo(form().widget(), QPoint(0, 0)) * ratio, QSize(21, 17) * ratio);
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixelColor(x, y) == QColor(252, 2, 4)) {
        ++red;
        EXPECT_TRUE(infinity.contains(x, y)) << "red outside the picture at " << x << "," << y;
      }
  EXPECT_GT(red, 10);
}

TEST_F(RealWindowTest, ARunShowsItsProgressAndEndsWithEveryWidgetUpToDate) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form().widget()));
  c().txSteps.setText("200000");
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  const auto frames0 = desktop().framesSynced();
  click(c().Command1);
  EXPECT_EQ(c().lbSteps.Caption(), "200000");
  EXPECT_GT(desktop().framesSynced(), frames0) << "the window was brought up to date during the run";
  EXPECT_EQ(qobject_cast<QLabel*>(c().lbSteps.widget())->text().toStdString(), c().lbSteps.Caption());
  EXPECT_EQ(qobject_cast<QLineEdit*>(c().txEnd.widget())->text().toStdString(), c().txEnd.Text());
  EXPECT_EQ(qobject_cast<QLineEdit*>(c().txDivisor.widget())->text().toStdString(), c().txDivisor.Text());
  EXPECT_FALSE(c().txEnd.Text().empty());
}

}  // namespace
}  // namespace qv
