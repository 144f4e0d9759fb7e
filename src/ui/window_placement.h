#pragma once
// Where a second window goes beside the main one: on the screen, over none of the
// main window. All rectangles are frames (with the window manager's decoration).

#include <QPoint>
#include <QRect>
#include <QSize>

namespace qv {

struct Placement {
  QRect second;           // the second window's frame
  QPoint mainAt;          // the main window frame's top-left (moved only when it must)
  bool overlaps = false;  // no place on the screen holds the second window beside the main one
};

// Beside the main window (right, then left) when the screen has room for the
// preferred size there, else below or above it; else in the largest room around it
// that holds the minimum size, as large as the room allows up to the preferred size.
// When no room around it holds the minimum size, the main window moves towards a
// corner to make room; when even that cannot, the second window goes where it covers
// the least of the main window, whole on the screen.
Placement placeBeside(const QRect& mainFrame, const QRect& screen, QSize preferred, QSize minimum,
                      int gap = 8);

}  // namespace qv
