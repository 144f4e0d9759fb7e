// The real window on a real X server (run under xvfb-run): what the server shows
// of it. With QV_SCREENSHOT set to a file name, the window after the default run's
// first checkpoint is saved there (the README's picture); with QV_INSIGHT_SCREENSHOT
// set, the Insight window during the default run (docs/insight.png).

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "support/ui_fixture.h"
#include "ui/insight_window.h"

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

// Room and need of a line edit's text, in pixels. A line edit lays its text out in
// the style's contents rectangle less its text margins and a fixed margin of two
// pixels each side; the whole text shows there, unscrolled, when its advance and
// the caret's pixel fit.
struct TextFit {
  int room;
  int need;
};

TextFit lineEditFit(const QLineEdit* e, const QString& text) {
  constexpr int kLineEditMargin = 2;
  QStyleOptionFrame opt;
  opt.initFrom(e);
  opt.rect = e->contentsRect();
  opt.lineWidth =
      e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  const QRect contents = e->style()
                             ->subElementRect(QStyle::SE_LineEditContents, &opt, e)
                             .marginsRemoved(e->textMargins());
  return {contents.width() - 2 * kLineEditMargin, e->fontMetrics().horizontalAdvance(text) + 1};
}

TEST_F(RealWindowTest, ResultPatternsAndCheckBoxIndicatorsShowWholeInTheirControls) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form().widget()));
  // The default series up to its first checkpoint, as a new user first sees it.
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  click(c().Command1);
  EXPECT_EQ(c().txEnd.Text(), " 1.6449330668497264343057514938");
  auto* end = qobject_cast<QLineEdit*>(c().txEnd.widget());
  const TextFit shown = lineEditFit(end, end->text());
  EXPECT_LE(shown.need, shown.room) << "the result the run shows";
  // The widest results a run can show: 29 digits with the point and a blank or sign.
  for (const char* widest : {"-7922816251426433759354395033.5", "-0.0000000000000000000000000001",
                             " 0.0000000000000000000000000001", " 79228162514264337593543950335"}) {
    const TextFit fit = lineEditFit(end, QString::fromLatin1(widest));
    EXPECT_LE(fit.need, fit.room) << "\"" << widest << "\" in txEnd";
  }

  auto* sequence = qobject_cast<QComboBox*>(c().cbSequence.widget());
  EXPECT_TRUE(sequence->rect().contains(sequence->lineEdit()->geometry()))
      << "the edit part lies inside the box";
  for (int i = 0; i < sequence->count(); ++i) {
    const TextFit fit = lineEditFit(sequence->lineEdit(), sequence->itemText(i));
    EXPECT_LE(fit.need, fit.room) << "\"" << c().cbSequence.List(i) << "\" in cbSequence";
  }

  for (tk::CheckBox* box : {&c().ckReciprocal, &c().ckPrime, &c().ckSqrt}) {
    auto* w = qobject_cast<QCheckBox*>(box->widget());
    QStyleOptionButton opt;
    opt.initFrom(w);
    opt.text = w->text();
    const QRect indicator = w->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, w);
    EXPECT_TRUE(w->contentsRect().contains(indicator))
        << box->name() << ": a " << indicator.height() << "-pixel indicator at " << indicator.y()
        << " in a box " << w->contentsRect().height() << " high";
    EXPECT_GE(indicator.height(), 11) << box->name() << ": the indicator keeps a usable size";
  }

  if (const char* path = std::getenv("QV_SCREENSHOT")) {
    EXPECT_TRUE(grabWindow().save(QString::fromLocal8Bit(path)));
  }
}

TEST_F(RealWindowTest, TheServerShowsAClientAreaOf327By286PixelsWithoutTheInfinityPicture) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run this test on an X server (xvfb-run)";
  const QImage shot = grabWindow();
  const qreal ratio = form().widget()->devicePixelRatioF();
  EXPECT_EQ(shot.size(), (QSize(327, 286) * ratio));
  const QRect infinity(c().lbInfinity.widget()->mapTo(form().widget(), QPoint(0, 0)) * ratio,
                       QSize(21, 17) * ratio);
  int red = 0;
  for (int y = infinity.top(); y <= infinity.bottom(); ++y)
    for (int x = infinity.left(); x <= infinity.right(); ++x)
      if (shot.pixelColor(x, y) == QColor(252, 2, 4)) ++red;
  EXPECT_EQ(red, 0) << "the infinity picture is hidden at start";
  EXPECT_FALSE(c().lbInfinity.widget()->isVisible());
}

TEST_F(RealWindowTest, TheInfinityPictureShowsAtItsNaturalSizeWhenShown) {
  c().lbInfinity.setVisible(true);
  const QImage shot = grabWindow();
  const qreal ratio = form().widget()->devicePixelRatioF();
  const QRect infinity(c().lbInfinity.widget()->mapTo(form().widget(), QPoint(0, 0)) * ratio,
                       QSize(21, 17) * ratio);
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
  // Every step polls and every poll is a frame, so the run is brought up to date
  // while it goes on however fast the machine makes its steps.
  desktop().setPollInterval(tk::Desktop::Clock::duration::zero());
  desktop().setFrameInterval(tk::Desktop::Clock::duration::zero());
  c().txSteps.setText("2000");
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  const auto frames0 = desktop().framesSynced();
  click(c().Command1);
  EXPECT_EQ(c().lbSteps.Caption(), "2000");
  EXPECT_GT(desktop().framesSynced(), frames0)
      << "the window was brought up to date during the run";
  EXPECT_EQ(qobject_cast<QLabel*>(c().lbSteps.widget())->text().toStdString(),
            c().lbSteps.Caption());
  EXPECT_EQ(qobject_cast<QLineEdit*>(c().txEnd.widget())->text().toStdString(), c().txEnd.Text());
  EXPECT_EQ(qobject_cast<QLineEdit*>(c().txDivisor.widget())->text().toStdString(),
            c().txDivisor.Text());
  EXPECT_FALSE(c().txEnd.Text().empty());
}

TEST_F(RealWindowTest, TheInsightWindowOpensWithoutTheFocusAndPlotsWhileTheDefaultRunGoesOn) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run this test on an X server (xvfb-run)";
  form().openInsight();
  InsightWindow& insight = *form().insight();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&insight));
  QTest::qWait(100);
  EXPECT_EQ(QApplication::activeWindow(), form().widget())
      << "the Insight window took the activation";
  EXPECT_EQ(focusedName(), "cbType");

  if (std::getenv("QV_INSIGHT_SCREENSHOT")) {  // the README's picture: the window at its size
    insight.setGeometry(QRect(QPoint(0, 0), QSize(900, 520)));
    insight.raise();
  }
  QImage shot;
  int64_t stepsAtShot = 0;
  QTimer::singleShot(1500, form().widget(), [&] { insight.refresh(); });
  QTimer::singleShot(1700, form().widget(), [&] {
    EXPECT_TRUE(engine().running()) << "the picture was meant to show a running run";
    stepsAtShot = insight.points().lastStep();
    shot = insight.screen()->grabWindow(insight.winId()).toImage();
    click(c().Command3);  // Pause
  });
  c().txSteps.setText("100000000");
  click(c().Command1);
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(stepsAtShot, 1000);
  EXPECT_EQ(insight.stopReason().rfind("paused at step ", 0), 0u) << insight.stopReason();
  // The two curves' colours are the chart theme's first two; count what differs
  // from the plot area's white to see that something was drawn.
  int drawn = 0;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width() / 2; x += 2)
      if (shot.pixelColor(x, y) != QColor(Qt::white)) ++drawn;
  EXPECT_GT(drawn, 500);
  if (const char* path = std::getenv("QV_INSIGHT_SCREENSHOT")) {
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path)));
  }
}

}  // namespace
}  // namespace qv
