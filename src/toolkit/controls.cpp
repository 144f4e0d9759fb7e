#include "toolkit/controls.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/desktop.h"

// The controls' own state and events; writing a widget is the toolkit's widget part
// (widgets.cpp), reached through the control's WidgetLink.

namespace qv::tk {
namespace {

int charCount(std::string_view utf8) {
  return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The selection rules of an edit control: a start beyond the text stands at its
// end, and a length reaches at most to the end.
void clampSelection(std::string_view text, int& start, int& length) {
  const int n = charCount(text);
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
}

}  // namespace

std::string DeferredText::text() const {
  char buf[kMaxChars];
  return std::string(buf, write(buf));
}

bool KeptText::resolve() const {
  if (!pending_) return false;
  pending_ = false;
  char buf[DeferredText::kMaxChars];
  const std::string_view written(buf, deferred_.write(buf));
  if (text_ == written) return false;
  text_.assign(written);
  return true;
}

Control::Control(std::string name) : name_(std::move(name)) {}

Control::~Control() {
  if (desktop_) desktop_->unregisterControl(this);
}

void Control::setEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  markDirty();
}

void Control::setVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  markDirty();
}

void Control::setToolTipText(std::string_view v) {
  if (toolTip_.str() == v) return;
  toolTip_.assign(v);
  markDirty();
}

void Control::setToolTipText(const DeferredText& v) {
  if (!deferring()) return setToolTipText(v.text());
  toolTip_.defer(v);
  markDirty();
}

void Control::SetFocus() {
  if (!enabled_ || !visible_) return;
  if (!widget_) {
    // As a window's control whose widget takes the focus at once.
    if (desktop_ && desktop_->focusMovedTo(this)) raise(GotFocus);
    return;
  }
  if (dirty_) syncWidget();  // a pending Enabled or Visible must reach the widget first
  link_->setFocus();
}

bool Control::hasFocus() const {
  if (widget_) return link_->hasFocus();
  return desktop_ && desktop_->focus() == this;
}

void Control::markDirty() {
  if (desktop_ && desktop_->deferring()) {
    if (!dirty_) {
      dirty_ = true;
      desktop_->noteDirty(this);
    }
    return;
  }
  dirty_ = true;
  if (widget_) syncWidget();
}

void Control::raise(const Handler& h) const {
  if (desktop_ && desktop_->terminated()) return;
  if (h) h();
}

// ---- TextBox

void TextBox::setText(std::string_view v) {
  if (Text() == v) return;
  text_.assign(v);
  selStart_ = 0;  // a new text puts the caret before its first character
  selLength_ = 0;
  markDirty();
  raise(Change);
}

void TextBox::setText(const DeferredText& v) {
  // A Change handler runs before the setting returns, so it needs the text now.
  if (Change || !deferring()) return setText(v.text());
  // A deferred text that replaces another unwritten one decides the selection
  // only together with it; a selection of nothing is the same either way.
  if (text_.pending() && (selStart_ != 0 || selLength_ != 0)) resolveText();
  text_.defer(v);
  markDirty();
}

void TextBox::resolveText() const {
  if (text_.pending() && text_.resolve()) {
    selStart_ = 0;
    selLength_ = 0;
  }
}

void TextBox::setLocked(bool v) {
  if (locked_ == v) return;
  locked_ = v;
  markDirty();
}

void TextBox::setFontItalic(bool v) {
  if (italic_ == v) return;
  italic_ = v;
  markDirty();
}

int TextBox::SelStart() const {
  resolveText();
  return selStart_;
}

void TextBox::setSelStart(int v) {
  resolveText();
  selStart_ = v;
  selLength_ = 0;  // moving the start drops the selection, as in an edit control
  clampSelection(text_.str(), selStart_, selLength_);
  markDirty();
}

int TextBox::SelLength() const {
  resolveText();
  return selLength_;
}

void TextBox::setSelLength(int v) {
  resolveText();
  selLength_ = v;
  clampSelection(text_.str(), selStart_, selLength_);
  markDirty();
}

void TextBox::setMaxLength(int v) {
  maxLength_ = std::max(0, v);
  markDirty();
}

void TextBox::setMultiLine(bool v) {
  if (widget_) throw std::logic_error("MultiLine is fixed once the widget exists: " + name_);
  multiLine_ = v;
}

// ---- ComboBox

void ComboBox::AddItem(std::string_view item) {
  items_.emplace_back(item);
  markDirty();
}

void ComboBox::setListIndex(int v) {
  if (v < -1 || v >= ListCount())
    throw std::out_of_range("Invalid property value: ListIndex of " + name_);
  listIndex_ = v;
  text_ = v >= 0 ? items_[static_cast<size_t>(v)] : std::string();
  selStart_ = 0;  // choosing an entry selects the whole text of the edit part
  selLength_ = charCount(text_);
  markDirty();
  raise(Click);
}

void ComboBox::setLocked(bool v) {
  if (locked_ == v) return;
  locked_ = v;
  markDirty();
}

int ComboBox::SelStart() const { return selStart_; }

void ComboBox::setSelStart(int v) {
  selStart_ = v;
  selLength_ = 0;
  clampSelection(text_, selStart_, selLength_);
  markDirty();
}

int ComboBox::SelLength() const { return selLength_; }

void ComboBox::setSelLength(int v) {
  selLength_ = v;
  clampSelection(text_, selStart_, selLength_);
  markDirty();
}

// ---- CheckBox

void CheckBox::setCaption(std::string_view v) {
  caption_.assign(v);
  markDirty();
}

void CheckBox::setValue(int v) {
  v = v ? 1 : 0;
  if (v == value_) return;
  value_ = v;
  markDirty();
  raise(Click);
}

// ---- CommandButton

void CommandButton::setCaption(std::string_view v) {
  if (caption_ == v) return;
  caption_.assign(v);
  markDirty();
}

void CommandButton::setFontItalic(bool v) {
  if (italic_ == v) return;
  italic_ = v;
  markDirty();
}

void CommandButton::click() {
  if (enabled_) raise(Click);
}

// ---- Label

void Label::setCaption(std::string_view v) {
  if (caption_.str() == v) return;
  caption_.assign(v);
  markDirty();
}

void Label::setCaption(const DeferredText& v) {
  if (!deferring()) return setCaption(v.text());
  caption_.defer(v);
  markDirty();
}

void Label::ZOrder(int position) {
  if (position == 1 && widget_) link_->lower();
}

}  // namespace qv::tk
