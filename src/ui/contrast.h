#pragma once
// How readable a text colour is on its background: the contrast ratio of their
// relative luminances (1 to 21; 4.5 is the least for normal text), and the least
// change of a colour that reaches a ratio.

#include <QColor>

namespace qv {

double contrastRatio(const QColor& a, const QColor& b);
// `colour` darkened or lightened, as little as needed, until it reaches the
// contrast `ratio` against `background`.
QColor readableOn(const QColor& colour, const QColor& background, double ratio = 4.5);
// a and b mixed: t = 0 gives a, 1 gives b.
QColor mixed(const QColor& a, const QColor& b, double t);

}  // namespace qv
