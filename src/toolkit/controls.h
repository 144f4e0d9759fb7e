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
// Deferred texts. During a run a text, caption or tooltip may be set as a
// DeferredText: a number and the function that writes it. The control then holds
// the number and writes its characters only when something reads the text (Text,
// Caption, ToolTipText, the selection, the widget when a frame is drawn, a message
// box's flush). Every reader sees exactly the text the setting gave, and the
// setting keeps the event rule: a text box with a Change handler, or any control
// outside a run, takes the text at once, as from a string. Most of a run's steps
// are never shown, so most of their numbers are never written.
//
// Controls need no widget: without one they keep their state alone (the command
// line, the engine's tests). The toolkit's widget part (toolkit/widgets.h) links a
// control to its widget through a WidgetLink. This header and controls.cpp use no
// Qt, so the engine can use the controls without Qt (target qv_toolkit).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "toolkit/desktop.h"

class QWidget;

namespace qv::tk {

class Control;
class Desktop;
class WidgetBinder;

using Handler = std::function<void()>;
using KeyHandler = std::function<void(int keyCode, int shift)>;

// Windows virtual-key codes the program uses.
enum KeyCode : int {
  kKeyReturn = 13,
  kKeyCtrl = 17,
  kKeyEscape = 27,
  kKeyUp = 38,
  kKeyDown = 40,
  kKeyF2 = 113
};

// Copies n bytes, whole 8-byte words through general registers where n allows. A
// step's number was often written just before as two 8-byte halves (a decimal
// returned in two registers); a copy that reads it back in one 16-byte piece cannot
// take it from the two pending writes and waits for them to reach the cache.
inline void copyByWords(void* to, const void* from, size_t n) {
  if (n % 8 != 0) {
    std::memcpy(to, from, n);
    return;
  }
  for (size_t i = 0; i < n; i += 8) {
    uint64_t word;
    std::memcpy(&word, static_cast<const unsigned char*>(from) + i, 8);
    __asm__("" : "+r"(word));  // keeps the compiler from joining two words into one move
    std::memcpy(static_cast<unsigned char*>(to) + i, &word, 8);
  }
}

// A text given as a value and the function that writes it: at most kMaxBytes of a
// trivially copyable value, at most kMaxChars characters of text.
class DeferredText {
 public:
  static constexpr size_t kMaxBytes = 32;
  static constexpr size_t kMaxChars = 48;

  // Builds the text of `value` that Write(value, out) writes, returning its length.
  template <class T, size_t (*Write)(const T&, char*)>
  static DeferredText of(const T& value) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kMaxBytes &&
                  alignof(T) <= kAlign);
    DeferredText t;
    copyByWords(t.bytes_, &value, sizeof(T));
    t.write_ = &writeAs<T, Write>;
    return t;
  }

  // Writes the text to out (room for kMaxChars); returns its length.
  size_t write(char* out) const { return write_(bytes_, out); }
  std::string text() const;

 private:
  friend class KeptText;
  static constexpr size_t kAlign = 16;
  DeferredText() = default;
  template <class T, size_t (*Write)(const T&, char*)>
  static size_t writeAs(const unsigned char* bytes, char* out) {
    return Write(*std::launder(reinterpret_cast<const T*>(bytes)), out);
  }
  alignas(kAlign) unsigned char bytes_[kMaxBytes]{};
  size_t (*write_)(const unsigned char*, char*) = nullptr;
};

// The text a control keeps for one of its properties: a string, or a DeferredText
// not yet written. Reading it writes a deferred text first.
class KeptText {
 public:
  const std::string& str() const {
    if (pending_) resolve();
    return text_;
  }
  bool pending() const { return pending_; }
  // Writes a deferred text into the string; gives whether the string changed.
  bool resolve() const;
  void defer(const DeferredText& t) {
    deferred_ = t;
    pending_ = true;
  }
  // A deferred text not yet written takes the value of another of the same kind in
  // its place, as defer() would; false when the kept text is no such text.
  template <class T, size_t (*Write)(const T&, char*)>
  bool redefer(const T& value) {
    if (!pending_ || deferred_.write_ != &DeferredText::writeAs<T, Write>) return false;
    copyByWords(deferred_.bytes_, &value, sizeof(T));
    return true;
  }
  // A string replaces whatever was kept.
  void assign(std::string_view v) {
    pending_ = false;
    text_.assign(v);
  }

 private:
  mutable std::string text_;
  DeferredText deferred_;
  mutable bool pending_ = false;
};

// A control's widget, as the control sees it: writes the control's kept state into
// the widget and passes the focus on. The toolkit's widget part implements it.
class WidgetLink {
 public:
  virtual ~WidgetLink() = default;
  virtual void write() = 0;
  virtual void setFocus() = 0;
  virtual bool hasFocus() const = 0;
  // Sends the widget behind its siblings.
  virtual void lower() = 0;
};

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
  const std::string& ToolTipText() const { return toolTip_.str(); }
  void setToolTipText(std::string_view v);
  void setToolTipText(const DeferredText& v);
  // setToolTipText(DeferredText::of<T, Write>(value)), made in place when the control
  // waits for its next frame with a deferred tooltip of the same kind (a run's steps).
  template <class T, size_t (*Write)(const T&, char*)>
  void setDeferredToolTipText(const T& value) {
    if (dirty_ && deferring() && toolTip_.redefer<T, Write>(value)) return;
    setToolTipText(DeferredText::of<T, Write>(value));
  }

  // Moves the focus to this control when it is enabled and shown; raises GotFocus.
  // A control without a widget has the desktop note the focus (Desktop::focus()).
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
  void syncWidget() {
    dirty_ = false;
    if (widget_) link_->write();
  }
  bool dirty() const { return dirty_; }

 protected:
  void markDirty();
  // True while the desktop defers widget writing (a run executes).
  bool deferring() const { return desktop_ && desktop_->deferring(); }
  // Runs a handler unless the program has terminated.
  void raise(const Handler& h) const;
  friend class Desktop;
  friend class WidgetBinder;

  std::string name_;
  QWidget* widget_ = nullptr;
  Desktop* desktop_ = nullptr;
  std::unique_ptr<WidgetLink> link_;  // set with widget_
  bool enabled_ = true;
  bool visible_ = true;
  bool dirty_ = false;
  KeptText toolTip_;
};

class TextBox : public Control {
 public:
  using Control::Control;
  const std::string& Text() const {
    resolveText();
    return text_.str();
  }
  void setText(std::string_view v);  // raises Change
  // The same, deferred during a run while no Change handler is bound.
  void setText(const DeferredText& v);
  // setText(DeferredText::of<T, Write>(value)), made in place when the box waits for
  // its next frame with a deferred text of the same kind and no selection.
  template <class T, size_t (*Write)(const T&, char*)>
  void setDeferredText(const T& value) {
    if (dirty_ && !Change && selStart_ == 0 && selLength_ == 0 && deferring() &&
        text_.redefer<T, Write>(value))
      return;
    setText(DeferredText::of<T, Write>(value));
  }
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

 private:
  friend class WidgetBinder;
  // Writes a deferred text; a text that changed puts the caret before its first
  // character, as a setting from a string does.
  void resolveText() const;

  KeptText text_;
  bool locked_ = false;
  bool italic_ = false;
  bool multiLine_ = false;
  int maxLength_ = 0;  // 0: no limit
  // Mutable: writing a deferred text that changed resets the selection.
  mutable int selStart_ = 0;
  mutable int selLength_ = 0;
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
  int Value() const { return value_; }  // 0 unchecked, 1 checked
  void setValue(int v);                 // raises Click when the value changes

  Handler Click;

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

 private:
  friend class WidgetBinder;
  std::string caption_;
  bool italic_ = false;
};

class Label : public Control {
 public:
  using Control::Control;
  const std::string& Caption() const { return caption_.str(); }
  void setCaption(std::string_view v);
  void setCaption(const DeferredText& v);
  // setCaption(DeferredText::of<T, Write>(value)), made in place as a text box's.
  template <class T, size_t (*Write)(const T&, char*)>
  void setDeferredCaption(const T& value) {
    if (dirty_ && deferring() && caption_.redefer<T, Write>(value)) return;
    setCaption(DeferredText::of<T, Write>(value));
  }
  // 1 sends the label behind the other labels and images of its container.
  void ZOrder(int position);

 private:
  KeptText caption_;
};

class Image : public Control {
 public:
  using Control::Control;
};

class Frame : public Control {
 public:
  using Control::Control;
  const std::string& Caption() const { return caption_; }
  void setCaption(std::string_view v) {
    caption_ = v;
    markDirty();
  }

 private:
  std::string caption_;
};

class Line : public Control {
 public:
  using Control::Control;
};

}  // namespace qv::tk
