/*
 * Finds a frame for a second window that leaves the main window uncovered, and moves the main one
 * only when that fails. placeBeside tries the four rooms around the main window where it stands,
 * then again with it shifted to the screen's left edge, top edge and corner. If no try yields a
 * room of the minimum size, it returns a placement marked as overlapping. The side numbers 0 to 3
 * tie the order in roomsAround to the cases in within, so the two must change together.
 */
#include "ui/window_placement.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qv {

namespace {

// The room on each side of `main` within `screen`: right, left, below, above.
std::array<QRect, 4> roomsAround(const QRect& main, const QRect& screen, int gap) {
  // QRect's right() and bottom() are the last pixel inside: a main window at x 100, 800 wide, has
  // right() 899, so with a gap of 8 the right room starts at 908.
  return {QRect(QPoint(main.right() + 1 + gap, screen.top()), screen.bottomRight()),
          QRect(screen.topLeft(), QPoint(main.left() - 1 - gap, screen.bottom())),
          QRect(QPoint(screen.left(), main.bottom() + 1 + gap), screen.bottomRight()),
          QRect(screen.topLeft(), QPoint(screen.right(), main.top() - 1 - gap))};
}

bool holds(const QRect& room, QSize size) {
  return room.width() >= size.width() && room.height() >= size.height();
}

// The window of `size` in `room`, as near the main window's top-left as it can be.
QRect within(const QRect& room, QSize size, const QRect& main, int side) {
  // Cutting the size to the room first keeps the upper bound of each clamp at or above its lower
  // one, as std::clamp requires.
  size = size.boundedTo(room.size());
  QPoint at;
  if (side == 0) at = {room.left(), main.top()};
  if (side == 1) at = {room.right() + 1 - size.width(), main.top()};
  if (side == 2) at = {main.left(), room.top()};
  if (side == 3) at = {main.left(), room.bottom() + 1 - size.height()};
  at.setX(std::clamp(at.x(), room.left(), room.right() + 1 - size.width()));
  at.setY(std::clamp(at.y(), room.top(), room.bottom() + 1 - size.height()));
  return {at, size};
}

std::optional<QRect> placedAround(const QRect& main, const QRect& screen, QSize preferred,
                                  QSize minimum, int gap) {
  const auto rooms = roomsAround(main, screen, gap);
  for (int side = 0; side < 4; ++side)
    if (holds(rooms[size_t(side)], preferred))
      return within(rooms[size_t(side)], preferred, main, side);
  int best = -1;
  int64_t bestArea = 0;
  // Compares the sizes the window would get, not the rooms themselves; on a tie the earlier side
  // stays.
  for (int side = 0; side < 4; ++side) {
    const QRect& r = rooms[size_t(side)];
    const QSize s = preferred.boundedTo(r.size());
    const int64_t area = int64_t(s.width()) * s.height();
    if (holds(r, minimum) && area > bestArea) {
      best = side;
      bestArea = area;
    }
  }
  if (best < 0) return std::nullopt;
  return within(rooms[size_t(best)], preferred, main, best);
}

}  // namespace

Placement placeBeside(const QRect& mainFrame, const QRect& screen, QSize preferred, QSize minimum,
                      int gap) {
  minimum = minimum.boundedTo(screen.size());
  preferred = preferred.expandedTo(minimum);
  if (auto r = placedAround(mainFrame, screen, preferred, minimum, gap))
    return {*r, mainFrame.topLeft(), false};
  // The main window to the left or top edge, whichever leaves the larger room.
  const QRect main =
      mainFrame.size().width() <= screen.width() && mainFrame.size().height() <= screen.height()
          ? mainFrame
          : QRect(screen.topLeft(), mainFrame.size());
  for (const QPoint corner :
       {QPoint(screen.left(), main.top()), QPoint(main.left(), screen.top()), screen.topLeft()}) {
    QRect moved(corner, main.size());
    moved.moveTop(std::clamp(moved.top(), screen.top(), screen.bottom() + 1 - moved.height()));
    if (auto r = placedAround(moved, screen, preferred, minimum, gap))
      return {*r, moved.topLeft(), false};
  }
  // No room: at the minimum size on the side with the most room, on the screen.
  QRect moved(screen.topLeft(), main.size());
  QRect second(QPoint(std::max(screen.left(), screen.right() + 1 - minimum.width()), screen.top()),
               minimum);
  // With 400 spare pixels in height and 100 in width, the second window goes to the bottom left.
  if (screen.height() - moved.height() > screen.width() - moved.width())
    second.moveTopLeft(
        {screen.left(), std::max(screen.top(), screen.bottom() + 1 - minimum.height())});
  return {second, moved.topLeft(), true};
}

}  // namespace qv
