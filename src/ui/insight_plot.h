#pragma once
// The Insight window's plot: curves against a logarithmic step axis, the running
// result on the left axis, sizes in powers of ten (|term|, |result - estimate|) on
// the right. Drawn with QPainter, so that the same drawing goes to the screen, to a
// PNG at any pixel ratio and to an SVG.
//
// Ticks are round (1, 2 or 5 times a power of ten, whole powers on the logarithmic
// axes, each label once); each axis is drawn in its curve's colour; the colours
// follow the palette and keep a contrast of at least 4.5:1 against the plot's
// background. Moving the pointer over a curve shows the values of the nearest
// point; dragging a rectangle zooms into it, a double click resets the view.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/contrast.h"

class QPainter;

namespace qv {

struct Tick {
  double value;  // in the axis' coordinate (log10 of the value on logarithmic axes)
  QString label;
};

// Round ticks for a linear axis from lo to hi: at most maxTicks (at least two), the
// step 1, 2 or 5 times a power of ten, each label written with the decimals the step
// needs (so no two read the same).
std::vector<Tick> linearTicks(double lo, double hi, int maxTicks);
// The range [lo, hi] widened to the step linearTicks would choose; never empty.
std::pair<double, double> roundedRange(double lo, double hi, int maxTicks);
// Ticks for a logarithmic axis whose coordinates are log10 of the values: whole
// powers of ten (every k-th when they crowd), with 2 and 5 times them when the range
// holds fewer than two powers, else round values between. Labels "100", "10⁶",
// "2·10⁻⁵".
std::vector<Tick> logTicks(double log10Lo, double log10Hi, int maxTicks);
// A power of ten or m·10^k as text: plain below 10^4 and down to 0.001.
QString powerLabel(double value);

enum class PlotAxis { Result, Size };  // the left axis; the right one (log10 of a size)
enum class CurveRole { Result, OddSteps, EvenSteps, Term, Distance, Overlay };

struct PlotCurve {
  QString name;
  CurveRole role = CurveRole::Result;
  PlotAxis axis = PlotAxis::Result;
  int overlayIndex = 0;  // the colour of an overlay among the others
  // x: log10 of the step; y: the result, or log10 of a size (Size axis).
  std::vector<QPointF> points;
  std::vector<int64_t> steps;  // the step of each point
};

class InsightPlot : public QWidget {
 public:
  explicit InsightPlot(QWidget* parent = nullptr);

  // The curves to draw, the first step the window watched (the step axis starts
  // there) and the last one. Kept zoom stays as it is.
  void setCurves(std::vector<PlotCurve> curves, int64_t firstStep, int64_t lastStep);
  const std::vector<PlotCurve>& curves() const { return curves_; }
  void setTitle(const QString& title) { title_ = title; }
  const QString& title() const { return title_; }
  // Text shown for a hovered point, from the window's own numbers; when unset, the
  // curve's name and value.
  void setDescriber(std::function<QString(const PlotCurve&, size_t)> d) {
    describe_ = std::move(d);
  }

  // The drawing of the whole plot into `area`, as on screen.
  void render(QPainter& p, const QRectF& area) const;

  // The view's ranges, the zoom and the axes' ticks as they are drawn.
  struct View {
    double x0 = 0, x1 = 1;   // log10 of the steps
    double r0 = 0, r1 = 1;   // the result axis; log10 of the results when resultLog
    double s0 = -1, s1 = 0;  // the size axis: log10
    bool resultLog = false;
  };
  View view() const { return zoom_ ? *zoom_ : full_; }
  bool zoomed() const { return zoom_.has_value(); }
  void zoomTo(const QRectF& pixels);  // a rectangle of the plot area, in widget pixels
  void resetZoom();
  // Told whenever the view zooms in or back (by the mouse too).
  void setZoomChanged(std::function<void()> f) { zoomChanged_ = std::move(f); }
  // The legend: one entry per curve that has points, wrapped onto further rows where
  // the width needs them.
  struct LegendEntry {
    size_t curve;  // into curves()
    double x;      // where its line starts
    int row;       // 0: the first row below the title
  };
  std::vector<LegendEntry> legend(const QRectF& area) const;
  std::vector<LegendEntry> legend() const { return legend(QRectF(rect())); }
  std::vector<Tick> stepTicks() const;
  std::vector<Tick> resultTicks() const;
  std::vector<Tick> sizeTicks() const;

  // The colour a curve and its axis are drawn in, against the current background.
  QColor colourOf(const PlotCurve& c) const;
  QColor colourOf(CurveRole role, int overlayIndex = 0) const;
  QColor background() const;
  QColor textColour() const;
  // The plot area in widget pixels (inside the axes).
  QRectF plotArea() const { return plotArea(QRectF(rect())); }
  // The values shown for the point nearest `pixel` within a few pixels; empty when none.
  QString valueTextAt(QPointF pixel) const;
  // Where a curve's point is drawn, in widget pixels.
  QPointF pixelOf(const PlotCurve& c, size_t i) const;

  QSize sizeHint() const override { return {520, 360}; }
  QSize minimumSizeHint() const override { return {300, 170}; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  // The plot's own tooltip only where the pointer reads no point: the readout alone
  // stands over a curve.
  bool event(QEvent* e) override;

 private:
  QRectF plotArea(const QRectF& area) const;
  QPointF toPixel(const View& v, const QRectF& plot, PlotAxis axis, QPointF value) const;
  int maxTicksFor(double pixels) const;
  void updateFullView();

  std::vector<PlotCurve> curves_;
  int64_t firstStep_ = 1, lastStep_ = 10;
  QString title_;
  View full_;
  std::optional<View> zoom_;
  std::function<QString(const PlotCurve&, size_t)> describe_;
  std::function<void()> zoomChanged_;
  std::optional<QPointF> dragFrom_, dragTo_;
  QString hoverText_;
  QPointF hoverAt_;
};

}  // namespace qv
