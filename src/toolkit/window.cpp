#include "toolkit/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "toolkit/widgets.h"

namespace qv::tk {

class FormWidget : public QWidget {
 public:
  explicit FormWidget(Window& owner) : owner_(owner) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Unload terminates the program; the window itself stays until it does.
    e->ignore();
    if (owner_.Unload && !owner_.desktop_.terminated()) owner_.Unload();
  }

 private:
  Window& owner_;
};

// Sees a key before the focused widget does (an application filter runs before the
// widget's own filters and handlers), which is what key preview needs.
class KeyPreviewFilter : public QObject {
 public:
  explicit KeyPreviewFilter(Window& owner) : owner_(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int modifiers = static_cast<int>(key->modifiers());
    // A previewed window's keys as its platform window receives them, once each,
    // before they go on to its focus widget and propagate to its parents.
    if (auto* platformWindow = qobject_cast<QWindow*>(watched)) {
      if (!owner_.previewsPlatformWindow(platformWindow)) return false;
      const int code = virtualKeyOf(key->key(), modifiers);
      if (owner_.KeyDown) owner_.KeyDown(code, shiftStateOf(modifiers));
      if (owner_.desktop_.terminated()) return true;
      // Enter there presses this window's default button, as it does here where no
      // button has the focus (none of a previewed window's widgets takes Enter).
      if (code != kKeyReturn || (modifiers & (Qt::AltModifier | Qt::ControlModifier)) ||
          !owner_.defaultButton_)
        return false;
      owner_.defaultButton_->click();
      return true;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    // Only the first delivery, to the focus widget; not its propagation to parents.
    if (!w || w != QApplication::focusWidget() || w->window() != owner_.widget()) return false;
    return owner_.previewKey(w, key->key(), modifiers);
  }

 private:
  Window& owner_;
};

// The desktop's screen while the window exists: Qt's event queue, the window's
// repaint and the message boxes, which belong to the window.
class WindowScreen : public Screen {
 public:
  explicit WindowScreen(QWidget* window) : window_(window) {}

  void processEvents() override { QCoreApplication::processEvents(); }
  void repaint() override { window_->repaint(); }
  int messageBox(const std::string& text, int kind) override {
    QMessageBox box(iconOf(kind), QStringLiteral("Quorvane"), QString::fromStdString(text),
                    QMessageBox::Ok, window_);
    if (kind == kMbOkCancelExclamation) {
      box.addButton(QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Cancel);
    }
    return box.exec() == QMessageBox::Cancel ? kAnswerCancel : kAnswerOk;
  }

 private:
  static QMessageBox::Icon iconOf(int kind) {
    switch (kind) {
      case kMbError:
        return QMessageBox::Critical;
      case kMbExclamation:
      case kMbOkCancelExclamation:
        return QMessageBox::Warning;
      default:
        return QMessageBox::NoIcon;
    }
  }

  QWidget* window_;
};

int virtualKeyOf(int qtKey, int qtModifiers) {
  if (qtModifiers & Qt::KeypadModifier && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    return 96 + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Pause:
      return 19;
    case Qt::Key_CapsLock:
      return 20;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    case Qt::Key_Meta:
      return 91;
    case Qt::Key_Asterisk:
      return 106;
    case Qt::Key_Plus:
      return 187;
    case Qt::Key_Comma:
      return 188;
    case Qt::Key_Minus:
      return 189;
    case Qt::Key_Period:
      return 190;
    case Qt::Key_Slash:
      return 191;
    default:
      break;
  }
  // Letters and digits: Qt's codes are their upper-case ASCII codes, as the
  // virtual-key codes are.
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
    return qtKey;
  return 0;
}

int shiftStateOf(int qtModifiers) {
  return ((qtModifiers & Qt::ShiftModifier) ? 1 : 0) |
         ((qtModifiers & Qt::ControlModifier) ? 2 : 0) | ((qtModifiers & Qt::AltModifier) ? 4 : 0);
}

Window::Window(Desktop& desktop, const std::string& caption, int clientWidthTwips,
               int clientHeightTwips)
    : desktop_(desktop),
      widget_(std::make_unique<FormWidget>(*this)),
      filter_(std::make_unique<KeyPreviewFilter>(*this)),
      screen_(std::make_unique<WindowScreen>(widget_.get())) {
  widget_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  widget_->setWindowTitle(QString::fromStdString(caption));
  widget_->setFixedSize(twipsToPixels(clientWidthTwips), twipsToPixels(clientHeightTwips));
  desktop_.setWindow(widget_.get());
  desktop_.setScreen(screen_.get());
  qApp->installEventFilter(filter_.get());
}

Window::~Window() {
  if (qApp) qApp->removeEventFilter(filter_.get());
  if (desktop_.window() == widget_.get()) desktop_.setWindow(nullptr);
  if (desktop_.screen() == screen_.get()) desktop_.setScreen(nullptr);
}

QWidget* Window::widget() const { return widget_.get(); }

void Window::show() {
  if (QScreen* screen = widget_->screen()) {
    const QRect area = screen->availableGeometry();
    widget_->move(area.center() - widget_->rect().center());
  }
  widget_->show();
}

void Window::previewKeysOf(QWidget* other) {
  std::erase_if(others_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  if (other && !previews(other)) others_.emplace_back(other);
}

bool Window::previews(const QWidget* window) const {
  for (const QPointer<QWidget>& w : others_)
    if (w == window) return true;
  return false;
}

bool Window::previewsPlatformWindow(const QWindow* window) const {
  for (const QPointer<QWidget>& w : others_)
    if (w && w->windowHandle() == window) return true;
  return false;
}

bool Window::previewKey(QWidget* focus, int qtKey, int qtModifiers) {
  const int code = virtualKeyOf(qtKey, qtModifiers);
  const int shift = shiftStateOf(qtModifiers);
  if (KeyDown) KeyDown(code, shift);
  if (desktop_.terminated()) return true;
  Control* focused = WidgetBinder::controlOf(focus);
  auto* box = dynamic_cast<TextBox*>(focused);
  if (box && box->KeyDown) box->KeyDown(code, shift);
  if (desktop_.terminated()) return true;
  if (code != kKeyReturn || (qtModifiers & (Qt::AltModifier | Qt::ControlModifier))) return false;
  if (box && box->MultiLine()) return false;  // Enter belongs to a multi-line box
  if (auto* button = dynamic_cast<CommandButton*>(focused)) {
    button->click();
    return true;
  }
  if (defaultButton_) defaultButton_->click();
  return true;
}

}  // namespace qv::tk
