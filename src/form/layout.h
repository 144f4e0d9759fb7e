#pragma once
// The main window as data: every control in the order it is created, with its
// container, place and size (twips), tab index, caption or initial text, tooltip,
// accessible name and look. The window's builder (main_window.cpp) reads this one
// table; nothing else places a control. No Qt here: the command line gives its
// widgetless controls the same initial state.

#include <span>
#include <string_view>

#include "form/window_controls.h"

namespace qv {

// How a control looks and behaves beyond its text (bits of ControlRow::look).
enum Look : unsigned {
  kPlain = 0,
  kReadOnly = 1 << 0,      // a locked text box: focus, selection and copy, no typing
  kButtonFace = 1 << 1,    // background in the system colour of button faces
  kDarkBlueText = 1 << 2,  // text in red 0, green 0, blue 192
  kDragSource = 1 << 3,    // the selected text can be dragged out
  kHidden = 1 << 4,
  kMultiLine = 1 << 5,  // text wraps inside the box
  kSingleBorder = 1 << 6,
  kZeroMark = 1 << 7,       // red text, Tahoma 9.75 points
  kDefaultButton = 1 << 8,  // Enter clicks it
};

struct ControlRow {
  tk::Control& (*control)(WindowControls&);
  std::string_view container;  // name of an earlier frame; empty for the window itself
  int left, top, width,
      height;             // twips from the container's top-left; a line: its from-point and length
  int tabIndex;           // -1 where the control has none
  std::string_view text;  // caption or initial text
  std::string_view toolTip;
  std::string_view accessibleName;  // for controls whose caption does not name them
  unsigned look;
  int maxLength;  // 0: no limit
};

// The rows in creation order.
std::span<const ControlRow> windowLayout();

// The state a row gives its control before any widget exists: its text or caption,
// tooltip and visibility, and a text box's lock, length limit and lines. The window
// builds on it; the command line's run, which has no widgets, starts from it alone.
void applyContent(tk::Control& c, const ControlRow& row);

// The client area of the window, in twips.
inline constexpr int kClientWidthTwips = 4905;
inline constexpr int kClientHeightTwips = 4290;
// Line1 is drawn this many pixels thick.
inline constexpr int kLineThicknessPixels = 3;

}  // namespace qv
