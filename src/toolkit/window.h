#pragma once
// The window (form) of the toolkit: a top-level widget with a fixed client area, a
// fixed single-line border (close box and minimize, no maximize), centred when it
// first shows; key preview, a default button, and the Unload event. While it exists
// it is its desktop's screen: the desktop's events, repaints and message boxes are
// the window's.
//
// Keys: every key pressed while a control of the window has the focus first runs
// KeyDown of the window, then KeyDown of the focused text box, and then reaches the
// widget, unless the program terminated meanwhile. A key pressed in a window whose
// keys it previews (previewKeysOf) runs KeyDown of the window before it reaches its
// own widget. Enter clicks the focused command
// button, or else the default button, except in a multi-line text box.

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/desktop.h"

class QWidget;
class QWindow;

namespace qv::tk {

// Places and sizes are in twips, 15 to a device-independent pixel.
constexpr int kTwipsPerPixel = 15;
constexpr int twipsToPixels(int twips) {
  return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                    : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

// The Windows virtual-key code and shift state (1 Shift, 2 Ctrl, 4 Alt) of a Qt key.
int virtualKeyOf(int qtKey, int qtModifiers);
int shiftStateOf(int qtModifiers);

class FormWidget;
class KeyPreviewFilter;
class WindowScreen;

class Window {
 public:
  Window(Desktop& desktop, const std::string& caption, int clientWidthTwips, int clientHeightTwips);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  QWidget* widget() const;
  void setDefaultButton(CommandButton* b) { defaultButton_ = b; }
  CommandButton* defaultButton() const { return defaultButton_; }

  // Shows the window centred on its screen.
  void show();
  // Keys pressed in `other` (a second top-level window of the program) reach KeyDown
  // too, as if pressed here; only KeyDown: the text boxes' KeyDown and Enter's click
  // stay this window's own. Until `other` is destroyed.
  void previewKeysOf(QWidget* other);

  KeyHandler KeyDown;  // key preview: runs before the focused control's KeyDown
  Handler Unload;      // the user closed the window

 private:
  friend class KeyPreviewFilter;
  friend class FormWidget;
  // Returns true when the key was consumed (Enter's click, or termination).
  bool previewKey(QWidget* focus, int qtKey, int qtModifiers);
  bool previews(const QWidget* window) const;
  bool previewsPlatformWindow(const QWindow* window) const;

  Desktop& desktop_;
  CommandButton* defaultButton_ = nullptr;
  std::unique_ptr<FormWidget> widget_;
  std::unique_ptr<KeyPreviewFilter> filter_;
  std::vector<QPointer<QWidget>> others_;  // whose keys KeyDown sees as well
  std::unique_ptr<WindowScreen> screen_;   // the desktop's while the window exists
};

}  // namespace qv::tk
