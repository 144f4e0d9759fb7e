#pragma once
// The window toolkit: one class per control kind. Each control keeps the state the
// program relies on (text, caption, value, enabled, visible, locked, tooltip,
// selection) itself and mirrors it into its Qt widget, at most once per display
// frame while a run loops (Desktop::processPendingEvents), and at once otherwise.
//
// Event rule: setting Text, Value or ListIndex from code raises the control's
// handler before the setter returns, exactly once; a user's change raises the same
// handler. A check box set to its current value raises nothing.
//
// Whether setting a value the control already holds raises its handler:
//   Text      no: Change reports a change of the text, as an edit control's
//             change notification does.
//   Value     no: a check box set to its current value raises nothing.
//   ListIndex yes: every setting raises Click, also to the entry already selected,
//             so selecting entry 0 of cbType from ckPrime's handler always runs
//             the series-type handler (which sets txPower to "2" again).
//
// A setting only marks the control dirty; Desktop decides when its widget is
// written (see desktop.h). Handlers are not raised any more once the program has
// terminated.
//
// This header includes no Qt header, so the engine can use the controls without Qt.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace qv::tk {

class Desktop;
class WidgetBinder;

using Handler = std::function<void()>;
using KeyHandler = std::function<void(int keyCode, int shift)>;

// Windows virtual-key codes the program uses.
enum KeyCode : int { kKeyReturn = 13, kKeyCtrl = 17, kKeyEscape = 27, kKeyUp = 38, kKeyDown = 40 };

class Control {
 public:
  explicit Control(std::string name);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& name() const { return name_; }

  bool Enabled() const { return enabled_; }
  void setEnabled(bool v);
  bool Visible() const { return visible_; }
  void setVisible(bool v);
  const std::string& ToolTipText() const { return toolTip_; }
  void setToolTipText(std::string_view v);

  // Moves the focus to this control when it is enabled and shown; raises GotFocus.
  void SetFocus();
  bool hasFocus() const;

  // Raised when the focus moves to the control (Tab, a click, an access key,
  // SetFocus) from another control of the window, and for the window's first focus;
  // not when it returns to the control that had it (a drop-down list or a message
  // box closed, the window activated again).
  Handler GotFocus;

  QWidget* widget() const { return widget_; }

  // Writes the kept state into the widget now (the toolkit calls this; the window
  // builder after creating widgets).
  virtual void syncWidget();
  bool dirty() const { return dirty_; }

 protected:
  void markDirty();
  void attachWidget(QWidget* w);
  // Runs a handler unless the program has terminated.
  void raise(const Handler& h) const;
  friend class Desktop;
  friend class WidgetBinder;

  std::string name_;
  QWidget* widget_ = nullptr;
  Desktop* desktop_ = nullptr;
  std::unique_ptr<WidgetBinder> binder_;
  bool enabled_ = true;
  bool visible_ = true;
  bool dirty_ = false;
  std::string toolTip_;
};

class TextBox : public Control {
 public:
  using Control::Control;
  const std::string& Text() const { return text_; }
  void setText(std::string_view v);  // raises Change
  bool Locked() const { return locked_; }
  void setLocked(bool v);
  bool FontItalic() const { return italic_; }
  void setFontItalic(bool v);
  // Selection in characters from 0.
  int SelStart() const;
  void setSelStart(int v);
  int SelLength() const;
  void setSelLength(int v);
  int MaxLength() const { return maxLength_; }
  void setMaxLength(int v);
  bool MultiLine() const { return multiLine_; }
  void setMultiLine(bool v);

  Handler Change;
  KeyHandler KeyDown;

  void syncWidget() override;

 private:
  friend class WidgetBinder;
  std::string text_;
  bool locked_ = false;
  bool italic_ = false;
  bool multiLine_ = false;
  int maxLength_ = 0;  // 0: no limit
  int selStart_ = 0;
  int selLength_ = 0;
};

class ComboBox : public Control {
 public:
  using Control::Control;
  void AddItem(std::string_view item);
  const std::string& List(int index) const { return items_.at(static_cast<size_t>(index)); }
  int ListCount() const { return static_cast<int>(items_.size()); }
  int ListIndex() const { return listIndex_; }
  void setListIndex(int v);  // raises Click
  const std::string& Text() const { return text_; }
  bool Locked() const { return locked_; }
  void setLocked(bool v);
  int SelStart() const;
  void setSelStart(int v);
  int SelLength() const;
  void setSelLength(int v);

  Handler Click;

  void syncWidget() override;

 private:
  friend class WidgetBinder;
  std::vector<std::string> items_;
  std::string text_;
  int listIndex_ = -1;
  bool locked_ = false;
  int selStart_ = 0;
  int selLength_ = 0;
};

class CheckBox : public Control {
 public:
  using Control::Control;
  const std::string& Caption() const { return caption_; }
  void setCaption(std::string_view v);
  int Value() const { return value_; }   // 0 unchecked, 1 checked
  void setValue(int v);                  // raises Click when the value changes

  Handler Click;

  void syncWidget() override;

 private:
  friend class WidgetBinder;
  std::string caption_;
  int value_ = 0;
};

class CommandButton : public Control {
 public:
  using Control::Control;
  const std::string& Caption() const { return caption_; }
  void setCaption(std::string_view v);
  bool FontItalic() const { return italic_; }
  void setFontItalic(bool v);
  // A click from code, as the user's: runs Click when enabled.
  void click();

  Handler Click;

  void syncWidget() override;

 private:
  friend class WidgetBinder;
  std::string caption_;
  bool italic_ = false;
};

class Label : public Control {
 public:
  using Control::Control;
  const std::string& Caption() const { return caption_; }
  void setCaption(std::string_view v);
  // 1 sends the label behind the other labels and images of its container.
  void ZOrder(int position);

  void syncWidget() override;

 private:
  std::string caption_;
};

class Image : public Control {
 public:
  using Control::Control;
};

class Frame : public Control {
 public:
  using Control::Control;
  const std::string& Caption() const { return caption_; }
  void setCaption(std::string_view v) { caption_ = v; markDirty(); }

  void syncWidget() override;

 private:
  std::string caption_;
};

class Line : public Control {
 public:
  using Control::Control;
};

}  // namespace qv::tk
