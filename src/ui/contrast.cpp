/*
 * Computes contrast from linearised, weighted colour channels, and finds a readable shade by
 * stepping a colour towards black or white until the ratio is met.
 */
#include "ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

double luminance(const QColor& c) {
  auto channel = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

QColor mixed(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& background, double ratio) {
  if (contrastRatio(colour, background) >= ratio) return colour;
  // At luminance 0.18 black gives 0.23 / 0.05 = 4.6 and white 1.05 / 0.23 = 4.57, so the split
  // picks the stronger target.
  const QColor target = luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
  for (int i = 1; i <= 20; ++i) {
    const QColor c = mixed(colour, target, i / 20.0);
    if (contrastRatio(c, background) >= ratio) return c;
  }
  // Reached when even the pure target misses `ratio`, so the result can fall short.
  return target;
}

}  // namespace qv
