#pragma once
// The Qt side of the controls: creates the widget for a control, writes the kept
// state into it (the control's WidgetLink, which syncWidget calls) and carries the
// user's changes back into the control, raising the same handlers as a setting
// from code.
//
// A control writes its widget with the widget's signals blocked, so a setting from
// code never comes back through Qt's signals; user changes arrive only through the
// signals Qt emits for the user (textEdited, activated, clicked).

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QWidget>

#include "toolkit/controls.h"

namespace qv::tk {

class WidgetBinder : public QObject, public WidgetLink {
 public:
  explicit WidgetBinder(Control& control) : control_(control) {}
  ~WidgetBinder() override;

  void write() override;
  void setFocus() override;
  bool hasFocus() const override;
  void lower() override;

  // The widget property that names the control a widget shows.
  static constexpr const char* kControlProperty = "qvControl";

  // Creates the widget that shows `control` inside `parent`, attaches it and writes
  // the control's state into it. Returns the widget (owned by `parent`).
  static QWidget* create(Control& control, QWidget* parent);
  // The control a widget shows, or nullptr.
  static Control* controlOf(const QObject* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* createTextBox(TextBox& box, QWidget* parent);
  QWidget* createComboBox(ComboBox& box, QWidget* parent);
  QWidget* createCheckBox(CheckBox& box, QWidget* parent);
  QWidget* createButton(CommandButton& button, QWidget* parent);
  void readSelection();
  // The writers of each kind of control, after the properties every control has.
  void writeControl();
  void writeTextBox();
  void writeComboBox();
  void writeCheckBox();
  void writeButton();
  void writeLabel();
  void writeFrame();

  Control& control_;
  void (WidgetBinder::*writeKind_)() = nullptr;  // the writer of the control's kind
};

// An editable drop-down list that, while locked, refuses every change of its entry
// (popup, wheel, arrow keys) but still takes the focus and lets its text be selected.
class ComboWidget : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void setLocked(bool v) { locked_ = v; }
  bool locked() const { return locked_; }
  void showPopup() override;

 protected:
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool locked_ = false;
};

// A multi-line text box that wraps its text and shows whole lines only: a box one
// line high shows the first line and nothing of the second.
class WrappingTextEdit : public QPlainTextEdit {
 public:
  explicit WrappingTextEdit(QWidget* parent);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void showWholeLines();
};

// A label. To assistive technology it is static text named by its accessible name,
// or by its caption where it has none, whose text and value are its caption: an
// output label named for what it counts (lbSteps "Steps") is heard with what it
// shows. The caption is what the widget shows, so it is as current as the window's
// last paint; each new caption is announced as a text change.
class LabelWidget : public QLabel {
  Q_OBJECT

 public:
  explicit LabelWidget(QWidget* parent);
  void setCaption(const QString& caption);
};

// Line1: a horizontal rule in the 3-D dark shadow colour.
class LineWidget : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// Character positions (code points) against Qt's UTF-16 positions.
int charsToUnits(const QString& s, int chars);
int unitsToChars(const QString& s, int units);

}  // namespace qv::tk
