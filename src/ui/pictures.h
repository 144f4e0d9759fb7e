#pragma once
// The window's two pictures, drawn by our own code: the window icon (a black,
// hand-drawn small zeta on a white square, 16 x 16, no transparent pixel) and the
// infinity picture of lbInfinity (a red figure-eight, 13 x 9 in the middle of a
// transparent 21 x 17 image, pale-red pixels smoothing its curves).

#include <QImage>

namespace qv {

QImage zetaIcon();
QImage infinityPicture();

}  // namespace qv
