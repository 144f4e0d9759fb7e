#include "ui/insight_plot.h"

#include "ui/contrast.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The pointer finds a point this close, in pixels.
constexpr double kHoverReach = 12;
// A drag smaller than this is a click, not a zoom.
constexpr double kMinimumDrag = 6;

// 1, 2 or 5 times a power of ten, the smallest at least `raw`.
double roundStep(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= raw * (1 - 1e-12)) return m * power;
  return 10 * power;
}

// A span wide enough that its ticks are distinct doubles.
std::pair<double, double> openedRange(double lo, double hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi)) return {0, 1};
  const double least = std::max({std::abs(lo), std::abs(hi), 1e-300}) * 1e-10;
  if (hi - lo < least) {
    const double mid = lo / 2 + hi / 2;
    return {mid - least / 2, mid + least / 2};
  }
  return {lo, hi};
}

double stepFor(double lo, double hi, int maxTicks) {
  return roundStep((hi - lo) / std::max(1, maxTicks - 1));
}

QString superscript(int n) {
  static const char16_t* const digits[] = {u"⁰", u"¹", u"²", u"³", u"⁴",
                                           u"⁵", u"⁶", u"⁷", u"⁸", u"⁹"};
  QString s = n < 0 ? QStringLiteral("⁻") : QString();
  const QString plain = QString::number(std::abs(n));
  for (QChar ch : plain) s += QString::fromUtf16(digits[ch.unicode() - '0']);
  return s;
}

const QColor kOverlayColours[] = {QColor(0xb0, 0x30, 0x6a), QColor(0x00, 0x78, 0x9a),
                                  QColor(0x8a, 0x5a, 0x00), QColor(0x6a, 0x40, 0xc0),
                                  QColor(0x5a, 0x6f, 0x00), QColor(0xa0, 0x20, 0x20)};

}  // namespace

namespace {

// The next round step below `step`: 5 -> 2 -> 1 -> 0.5 times its power of ten.
double smallerStep(double step) {
  const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const double m = std::round(step / power);
  return m >= 5 ? 2 * power : m >= 2 ? power : power / 2;
}

}  // namespace

std::vector<Tick> linearTicks(double lo, double hi, int maxTicks) {
  std::tie(lo, hi) = openedRange(lo, hi);
  double step = stepFor(lo, hi, maxTicks);
  // A range between two multiples of the step gets the next smaller one: two ticks at least.
  while (std::floor(hi / step + 1e-9) - std::ceil(lo / step - 1e-9) < 1) step = smallerStep(step);
  const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
  std::vector<Tick> ticks;
  const double first = std::ceil(lo / step - 1e-9);
  for (double k = first; k * step <= hi + step * 1e-9; ++k) {
    const double v = k * step;
    QString label = QString::number(v, 'f', decimals);
    if (k == 0) label = QString::number(0.0, 'f', decimals);  // never "-0"
    ticks.push_back({v, label});
  }
  return ticks;
}

std::pair<double, double> roundedRange(double lo, double hi, int maxTicks) {
  std::tie(lo, hi) = openedRange(lo, hi);
  const double step = stepFor(lo, hi, maxTicks);
  double a = std::floor(lo / step + 1e-9) * step, b = std::ceil(hi / step - 1e-9) * step;
  if (a > lo) a -= step;
  if (b < hi) b += step;
  return {a, b};
}

QString powerLabel(double value) {
  if (value == 0) return QStringLiteral("0");
  if (value < 0) return QStringLiteral("-") + powerLabel(-value);
  int k = int(std::floor(std::log10(value) + 1e-9));
  double m = value / std::pow(10.0, k);
  if (m >= 9.9995) {
    m /= 10;
    ++k;
  }
  if (k >= -3 && k < 4) return QString::number(value, 'g', 4);
  const QString power = QStringLiteral("10") + superscript(k);
  if (std::abs(m - 1) < 5e-4) return power;
  return QString::number(m, 'g', 3) + QStringLiteral("·") + power;
}

std::vector<Tick> logTicks(double log10Lo, double log10Hi, int maxTicks) {
  std::tie(log10Lo, log10Hi) = openedRange(log10Lo, log10Hi);
  if (log10Hi - log10Lo < 1e-6) {  // one value: the decade around it
    log10Lo -= 0.5;
    log10Hi += 0.5;
  }
  maxTicks = std::max(2, maxTicks);
  std::vector<Tick> ticks;
  const int k0 = int(std::ceil(log10Lo - 1e-9)), k1 = int(std::floor(log10Hi + 1e-9));
  if (k1 - k0 + 1 >= 2) {
    const int every = int(roundStep(double(k1 - k0 + 1) / maxTicks));
    for (int k = k0; k <= k1; ++k)
      if (k % std::max(1, every) == 0) ticks.push_back({double(k), powerLabel(std::pow(10.0, k))});
    if (ticks.size() >= 2) return ticks;
    ticks.clear();
  }
  for (int k = k0 - 1; k <= k1; ++k)
    for (double m : {1.0, 2.0, 5.0}) {
      const double v = std::log10(m) + k;
      if (v >= log10Lo - 1e-9 && v <= log10Hi + 1e-9)
        ticks.push_back({v, powerLabel(m * std::pow(10.0, k))});
    }
  if (ticks.size() >= 2 && int(ticks.size()) <= maxTicks) return ticks;
  // Less than a decade between 1, 2 and 5: round values between, at their logarithms.
  ticks.clear();
  const double lo = std::pow(10.0, log10Lo), hi = std::pow(10.0, log10Hi);
  const double step = stepFor(lo, hi, maxTicks);
  for (const Tick& t : linearTicks(lo, hi, maxTicks)) {
    if (t.value <= 0) continue;
    // Round values of a few significant digits; integers (steps) as they are.
    const bool whole = step >= 1 && t.value < 1e15;
    ticks.push_back(
        {std::log10(t.value), whole ? QString::number(int64_t(std::llround(t.value))) : t.label});
  }
  return ticks;
}

InsightPlot::InsightPlot(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  setToolTip(
      QStringLiteral("How the run approaches its limit, step by step (the step axis is "
                     "logarithmic). Point at a curve to read its values; drag a rectangle to "
                     "zoom in, double-click to see everything again."));
}

void InsightPlot::setCurves(std::vector<PlotCurve> curves, int64_t firstStep, int64_t lastStep) {
  curves_ = std::move(curves);
  firstStep_ = std::max<int64_t>(1, firstStep);
  lastStep_ = std::max(firstStep_, lastStep);
  updateFullView();
  update();
}

void InsightPlot::updateFullView() {
  View v;
  v.x0 = std::log10(double(firstStep_));
  v.x1 = std::max(std::ceil(std::log10(double(lastStep_)) - 1e-9), v.x0 + 1);
  if (firstStep_ > 1 && lastStep_ < firstStep_ * 10)
    v.x1 = std::max(std::log10(double(lastStep_)), v.x0 + 0.05);
  double rlo = INFINITY, rhi = -INFINITY, slo = INFINITY, shi = -INFINITY;
  for (const PlotCurve& c : curves_)
    for (const QPointF& p : c.points) {
      if (!std::isfinite(p.y())) continue;
      if (c.axis == PlotAxis::Result) {
        rlo = std::min(rlo, p.y());
        rhi = std::max(rhi, p.y());
      } else {
        slo = std::min(slo, p.y());
        shi = std::max(shi, p.y());
      }
    }
  const int yTicks = maxTicksFor(std::max(100.0, double(height()) - 90));
  // A result that grows or shrinks over decades reads on a logarithmic axis.
  v.resultLog = rlo > 0 && std::isfinite(rhi) && std::log10(rhi) - std::log10(rlo) > 2;
  if (v.resultLog) {
    v.r0 = std::floor(std::log10(rlo));
    v.r1 = std::ceil(std::log10(rhi));
  } else if (std::isfinite(rlo)) {
    std::tie(v.r0, v.r1) = roundedRange(rlo, rhi, yTicks);
  }
  if (std::isfinite(slo)) {
    v.s0 = std::floor(slo);
    v.s1 = std::max(std::ceil(shi), v.s0 + 1);
    const double step = std::max(1.0, roundStep((v.s1 - v.s0) / std::max(1, yTicks - 1)));
    v.s0 = std::floor(v.s0 / step) * step;
    v.s1 = std::ceil(v.s1 / step) * step;
  }
  full_ = v;
}

int InsightPlot::maxTicksFor(double pixels) const {
  return std::clamp(int(pixels / (fontMetrics().height() * 2.5)), 3, 10);
}

std::vector<Tick> InsightPlot::stepTicks() const {
  const View v = view();
  const QRectF plot = plotArea();
  const int n = std::clamp(
      int(plot.width() / (fontMetrics().horizontalAdvance(QStringLiteral("2·10⁶")) * 1.8)), 2, 10);
  return logTicks(v.x0, v.x1, n);
}

std::vector<Tick> InsightPlot::resultTicks() const {
  const View v = view();
  const int n = maxTicksFor(std::max(100.0, double(height()) - 90));
  return v.resultLog ? logTicks(v.r0, v.r1, n) : linearTicks(v.r0, v.r1, n);
}

std::vector<Tick> InsightPlot::sizeTicks() const {
  const View v = view();
  const int n = maxTicksFor(std::max(100.0, double(height()) - 90));
  // Whole powers of ten only.
  const double step = std::max(1.0, roundStep((v.s1 - v.s0) / std::max(1, n - 1)));
  std::vector<Tick> ticks;
  // All as powers of ten, 1 as itself: one notation down the whole axis.
  for (double k = std::ceil(v.s0 / step - 1e-9) * step; k <= v.s1 + 1e-9; k += step)
    ticks.push_back({k, k == 0 ? QStringLiteral("1") : QStringLiteral("10") + superscript(int(k))});
  return ticks;
}

QColor InsightPlot::background() const { return palette().color(QPalette::Base); }

QColor InsightPlot::textColour() const {
  return readableOn(palette().color(QPalette::Text), background());
}

QColor InsightPlot::colourOf(CurveRole role, int overlayIndex) const {
  QColor c;
  switch (role) {
    case CurveRole::Result:
    case CurveRole::OddSteps:
      c = QColor(0x1f, 0x5f, 0xbf);
      break;
    case CurveRole::EvenSteps:
      c = QColor(0x00, 0x8b, 0x8b);
      break;
    case CurveRole::Term:
      c = QColor(0xc0, 0x5a, 0x00);
      break;
    case CurveRole::Distance:
      c = QColor(0x2a, 0x8a, 0x2a);
      break;
    case CurveRole::Overlay:
      c = kOverlayColours[size_t(overlayIndex) % std::size(kOverlayColours)];
      break;
  }
  return readableOn(c, background());
}

QColor InsightPlot::colourOf(const PlotCurve& c) const { return colourOf(c.role, c.overlayIndex); }

QRectF InsightPlot::plotArea(const QRectF& area) const {
  const QFontMetricsF fm(font());
  const double line = fm.height();
  double left = 0, right = 0;
  for (const Tick& t : resultTicks()) left = std::max(left, fm.horizontalAdvance(t.label));
  for (const Tick& t : sizeTicks()) right = std::max(right, fm.horizontalAdvance(t.label));
  // Title, legend rows; step labels and the axis title; labels and rotated titles beside.
  int rows = 1;
  for (const LegendEntry& e : legend(area)) rows = std::max(rows, e.row + 1);
  const double top = line * (1 + rows) + 10, bottom = line * 2 + 10;
  return area.adjusted(left + line + 12, top, -(right + line + 12), -bottom);
}

std::vector<InsightPlot::LegendEntry> InsightPlot::legend(const QRectF& area) const {
  const QFontMetricsF fm(font());
  std::vector<LegendEntry> entries;
  const double left = area.left() + 8;
  double x = left;
  int row = 0;
  for (size_t i = 0; i < curves_.size(); ++i) {
    const PlotCurve& c = curves_[i];
    if (c.points.empty()) continue;
    const double w = 18 + 4 + fm.horizontalAdvance(c.name) + 12;
    if (x + w > area.right() - 4 && x > left) {
      ++row;
      x = left;
    }
    entries.push_back({i, x, row});
    x += w;
  }
  return entries;
}

QPointF InsightPlot::toPixel(const View& v, const QRectF& plot, PlotAxis axis,
                             QPointF value) const {
  const double x = plot.left() + (value.x() - v.x0) / (v.x1 - v.x0) * plot.width();
  double y0 = v.s0, y1 = v.s1;
  if (axis == PlotAxis::Result) {
    y0 = v.r0;
    y1 = v.r1;
  }
  double y = value.y();
  if (axis == PlotAxis::Result && v.resultLog) y = y > 0 ? std::log10(y) : kNaN;
  return {x, plot.bottom() - (y - y0) / (y1 - y0) * plot.height()};
}

QPointF InsightPlot::pixelOf(const PlotCurve& c, size_t i) const {
  return toPixel(view(), plotArea(), c.axis, c.points[i]);
}

void InsightPlot::render(QPainter& p, const QRectF& area) const {
  const View v = view();
  const QRectF plot = plotArea(area);
  const QFontMetricsF fm(p.font());
  const QColor text = textColour();
  const QColor grid = mixed(background(), text, 0.18);
  p.fillRect(area, background());
  p.setRenderHint(QPainter::Antialiasing);

  // Title and legend.
  QFont bold = p.font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(text);
  p.drawText(QRectF(area.left() + 6, area.top() + 2, area.width() - 12, fm.height()),
             Qt::AlignHCenter | Qt::AlignVCenter,
             QFontMetricsF(bold).elidedText(title_, Qt::ElideMiddle, area.width() - 12));
  p.setFont(font());
  for (const LegendEntry& e : legend(area)) {
    const PlotCurve& c = curves_[e.curve];
    const double lx = e.x, ly = area.top() + fm.height() * (1 + e.row) + 6 + fm.height() / 2;
    p.setPen(QPen(colourOf(c), 2, c.role == CurveRole::Overlay ? Qt::DashLine : Qt::SolidLine));
    p.drawLine(QPointF(lx, ly), QPointF(lx + 18, ly));
    p.setPen(colourOf(c));
    p.drawText(QPointF(lx + 22, ly + fm.ascent() / 2 - 1), c.name);
  }

  // Grid, axes and ticks.
  const QColor resultColour = colourOf(CurveRole::Result);
  p.setPen(QPen(grid, 1));
  for (const Tick& t : stepTicks()) {
    const double x = toPixel(v, plot, PlotAxis::Size, {t.value, 0}).x();
    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  for (const Tick& t : sizeTicks()) {
    const double y = toPixel(v, plot, PlotAxis::Size, {0, t.value}).y();
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  p.setPen(QPen(text, 1));
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  for (const Tick& t : stepTicks()) {
    const double x = toPixel(v, plot, PlotAxis::Size, {t.value, 0}).x();
    p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
    const double w = fm.horizontalAdvance(t.label);
    p.drawText(QPointF(x - w / 2, plot.bottom() + 5 + fm.ascent()), t.label);
  }
  p.drawText(QRectF(plot.left(), plot.bottom() + fm.height() + 6, plot.width(), fm.height()),
             Qt::AlignHCenter, QStringLiteral("step (logarithmic)"));

  p.setPen(QPen(resultColour, 1.5));
  p.drawLine(plot.topLeft(), plot.bottomLeft());
  for (const Tick& t : resultTicks()) {
    const double y = plot.bottom() - (t.value - v.r0) / (v.r1 - v.r0) * plot.height();
    p.drawLine(QPointF(plot.left() - 4, y), QPointF(plot.left(), y));
    p.drawText(QPointF(plot.left() - 6 - fm.horizontalAdvance(t.label), y + fm.ascent() / 2 - 1),
               t.label);
  }
  p.save();
  p.translate(area.left() + 2, plot.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), fm.height()), Qt::AlignHCenter,
             v.resultLog ? QStringLiteral("result (logarithmic)") : QStringLiteral("result"));
  p.restore();

  const QColor termColour = colourOf(CurveRole::Term),
               distanceColour = colourOf(CurveRole::Distance);
  p.setPen(QPen(text, 1.5));
  p.drawLine(plot.topRight(), plot.bottomRight());
  for (const Tick& t : sizeTicks()) {
    const double y = toPixel(v, plot, PlotAxis::Size, {0, t.value}).y();
    p.drawLine(QPointF(plot.right(), y), QPointF(plot.right() + 4, y));
    p.drawText(QPointF(plot.right() + 6, y + fm.ascent() / 2 - 1), t.label);
  }
  // The right axis holds two curves: its title names each in its colour.
  p.save();
  p.translate(area.right() - 2, plot.center().y());
  p.rotate(90);
  const QString a = QStringLiteral("|term|"), b = QStringLiteral("  |result − estimate|");
  const double width = fm.horizontalAdvance(a) + fm.horizontalAdvance(b);
  double tx = -width / 2;
  p.setPen(termColour);
  p.drawText(QPointF(tx, fm.ascent()), a);
  tx += fm.horizontalAdvance(a);
  p.setPen(distanceColour);
  p.drawText(QPointF(tx, fm.ascent()), b);
  p.restore();

  // The curves, clipped to the plot area.
  p.save();
  p.setClipRect(plot.adjusted(-1, -1, 1, 1));
  for (const PlotCurve& c : curves_) {
    const bool overlay = c.role == CurveRole::Overlay;
    p.setPen(QPen(colourOf(c), overlay ? 1.5 : 1.8, overlay ? Qt::DashLine : Qt::SolidLine));
    QPainterPath path;
    bool open = false;
    for (const QPointF& pt : c.points) {
      const QPointF px = toPixel(v, plot, c.axis, pt);
      if (!std::isfinite(px.x()) || !std::isfinite(px.y())) {
        open = false;
        continue;
      }
      if (open)
        path.lineTo(px);
      else
        path.moveTo(px);
      open = true;
    }
    if (c.points.size() == 1 && open) path.addEllipse(path.currentPosition(), 2, 2);
    p.drawPath(path);
  }
  p.restore();
}

void InsightPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  render(p, QRectF(rect()));
  if (dragFrom_ && dragTo_) {
    p.setPen(QPen(textColour(), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(*dragFrom_, *dragTo_).normalized());
  }
  if (!hoverText_.isEmpty()) {
    const QFontMetricsF fm(font());
    const QRectF box =
        fm.boundingRect(QRectF(0, 0, 400, 200), Qt::AlignLeft, hoverText_).adjusted(-4, -3, 4, 3);
    QPointF at = hoverAt_ + QPointF(12, 12);
    if (at.x() + box.width() > width()) at.setX(hoverAt_.x() - 12 - box.width());
    if (at.y() + box.height() > height()) at.setY(hoverAt_.y() - 12 - box.height());
    const QRectF r = box.translated(at - box.topLeft());
    p.setPen(textColour());
    p.setBrush(palette().color(QPalette::ToolTipBase).isValid() ? background() : Qt::white);
    p.drawRect(r);
    p.drawText(r.adjusted(4, 3, -4, -3), Qt::AlignLeft, hoverText_);
  }
}

QString InsightPlot::valueTextAt(QPointF pixel) const {
  double best = kHoverReach;
  const PlotCurve* found = nullptr;
  size_t index = 0;
  for (const PlotCurve& c : curves_)
    for (size_t i = 0; i < c.points.size(); ++i) {
      const QPointF px = pixelOf(c, i);
      const double d = std::hypot(px.x() - pixel.x(), px.y() - pixel.y());
      if (d < best) {
        best = d;
        found = &c;
        index = i;
      }
    }
  if (!found) return {};
  if (describe_) return describe_(*found, index);
  const int64_t step = index < found->steps.size() ? found->steps[index] : 0;
  return QStringLiteral("%1 at step %2: %3")
      .arg(found->name)
      .arg(step)
      .arg(QString::number(found->points[index].y(), 'g', 12));
}

void InsightPlot::zoomTo(const QRectF& pixels) {
  const View v = view();
  const QRectF plot = plotArea();
  const QRectF r = pixels.normalized().intersected(plot);
  if (r.width() < 2 || r.height() < 2) return;
  auto along = [](double a0, double a1, double p0, double p1, double px) {
    return a0 + (px - p0) / (p1 - p0) * (a1 - a0);
  };
  View z = v;
  z.x0 = along(v.x0, v.x1, plot.left(), plot.right(), r.left());
  z.x1 = along(v.x0, v.x1, plot.left(), plot.right(), r.right());
  z.r0 = along(v.r0, v.r1, plot.bottom(), plot.top(), r.bottom());
  z.r1 = along(v.r0, v.r1, plot.bottom(), plot.top(), r.top());
  z.s0 = along(v.s0, v.s1, plot.bottom(), plot.top(), r.bottom());
  z.s1 = along(v.s0, v.s1, plot.bottom(), plot.top(), r.top());
  zoom_ = z;
  update();
  if (zoomChanged_) zoomChanged_();
}

void InsightPlot::resetZoom() {
  zoom_.reset();
  update();
  if (zoomChanged_) zoomChanged_();
}

bool InsightPlot::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip &&
      !valueTextAt(static_cast<QHelpEvent*>(e)->pos().toPointF()).isEmpty()) {
    QToolTip::hideText();
    e->ignore();
    return true;
  }
  return QWidget::event(e);
}

void InsightPlot::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  dragFrom_ = e->position();
  dragTo_.reset();
}

void InsightPlot::mouseMoveEvent(QMouseEvent* e) {
  if (dragFrom_) {
    dragTo_ = e->position();
    hoverText_.clear();
  } else {
    hoverText_ = valueTextAt(e->position());
    hoverAt_ = e->position();
    if (!hoverText_.isEmpty()) QToolTip::hideText();
  }
  update();
}

void InsightPlot::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragFrom_) return QWidget::mouseReleaseEvent(e);
  const QRectF r = QRectF(*dragFrom_, e->position()).normalized();
  dragFrom_.reset();
  dragTo_.reset();
  if (r.width() >= kMinimumDrag && r.height() >= kMinimumDrag) zoomTo(r);
  update();
}

void InsightPlot::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) resetZoom();
}

void InsightPlot::leaveEvent(QEvent*) {
  hoverText_.clear();
  update();
}

}  // namespace qv
