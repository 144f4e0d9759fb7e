#include "ui/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace qv {
namespace {

// An icon with a transparency mask has opaque and transparent pixels only: the
// picture is drawn smooth on white, then only the untouched white becomes
// transparent, so the smoothing pixels stay as opaque pale red.
QImage maskWhite(const QImage& onWhite) {
  QImage out = onWhite.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] & 0xFFFFFF) == 0xFFFFFF) line[x] = qRgba(0, 0, 0, 0);
  }
  return out;
}

QImage whiteCanvas(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

}  // namespace

QImage zetaIcon() {
  QImage image = whiteCanvas(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath zeta;
  zeta.moveTo(5.0, 2.2);  // the short stroke on top, joined at its right end
  zeta.cubicTo(7.0, 3.2, 9.0, 2.0, 11.0, 2.4);
  zeta.cubicTo(7.0, 4.6, 3.6, 7.6, 4.0, 10.4);      // the body, down to the left
  zeta.cubicTo(4.4, 12.6, 7.6, 12.0, 9.6, 12.4);    // round to the right at the bottom
  zeta.cubicTo(11.6, 12.9, 11.4, 14.8, 8.8, 15.0);  // and the tail below the line
  p.drawPath(zeta);
  return image;
}

QImage infinityPicture() {
  QImage image = whiteCanvas(21, 17);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(252, 2, 4), 1.5));
  // Two joined loops around the centre; with the pen they cover 13 x 9 pixels.
  const double cx = 10.5, cy = 8.5, w = 5.75, h = 5.0;
  QPainterPath loops;
  loops.moveTo(cx, cy);
  loops.cubicTo(cx + 2, cy - h, cx + w, cy - h, cx + w, cy);
  loops.cubicTo(cx + w, cy + h, cx + 2, cy + h, cx, cy);
  loops.cubicTo(cx - 2, cy - h, cx - w, cy - h, cx - w, cy);
  loops.cubicTo(cx - w, cy + h, cx - 2, cy + h, cx, cy);
  p.drawPath(loops);
  p.end();
  return maskWhite(image);
}

}  // namespace qv
