#include "toolkit/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <algorithm>
#include <stdexcept>

#include "toolkit/desktop.h"
#include "toolkit/widgets.h"

namespace qv::tk {
namespace {

QString toQt(const std::string& s) { return QString::fromStdString(s); }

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

void applyFont(QWidget* w, bool italic) {
  QFont f = w->font();
  if (f.italic() == italic) return;
  f.setItalic(italic);
  w->setFont(f);
}

void applySelection(QLineEdit* e, int start, int length) {
  const QString t = e->text();
  const int from = charsToUnits(t, start);
  const int to = charsToUnits(t, start + length);
  if (to > from) {
    // The caret ends the selection while the user works in the box; elsewhere it
    // stands at its start, so the box shows the beginning of its text.
    const bool caretAtEnd = e->hasFocus();
    if (e->selectionStart() != from || e->selectionLength() != to - from ||
        (e->cursorPosition() == to) != caretAtEnd)
      caretAtEnd ? e->setSelection(from, to - from) : e->setSelection(to, from - to);
  } else if (e->hasSelectedText() || e->cursorPosition() != from) {
    e->setCursorPosition(from);
  }
}

void applySelection(QPlainTextEdit* e, int start, int length) {
  const QString t = e->toPlainText();
  QTextCursor c = e->textCursor();
  c.setPosition(charsToUnits(t, start));
  c.setPosition(charsToUnits(t, start + length), QTextCursor::KeepAnchor);
  e->setTextCursor(c);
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
  if (widget_) widget_->setProperty(WidgetBinder::kControlProperty, QVariant());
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
  if (!widget_ || !enabled_ || !visible_) return;
  if (dirty_) syncWidget();  // a pending Enabled or Visible must reach the widget first
  widget_->setFocus(Qt::OtherFocusReason);
}

bool Control::hasFocus() const { return widget_ && widget_->hasFocus(); }

void Control::syncWidget() {
  dirty_ = false;
  if (!widget_) return;
  if (widget_->testAttribute(Qt::WA_Disabled) == enabled_) widget_->setEnabled(enabled_);
  if (widget_->isHidden() == visible_) widget_->setVisible(visible_);
  const QString tip = toQt(toolTip_.str());
  if (widget_->toolTip() != tip) widget_->setToolTip(tip);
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

void Control::attachWidget(QWidget* w) {
  widget_ = w;
  w->setProperty(WidgetBinder::kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
  syncWidget();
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

void TextBox::syncWidget() {
  Control::syncWidget();
  if (!widget_) return;
  const QSignalBlocker block(widget_);
  const QString t = toQt(Text());
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
    const int maxLength = maxLength_ > 0 ? maxLength_ : 32767;
    if (e->maxLength() != maxLength) e->setMaxLength(maxLength);
    if (e->text() != t) e->setText(t);
    if (e->isReadOnly() != locked_) e->setReadOnly(locked_);
    applySelection(e, selStart_, selLength_);
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(widget_)) {
    if (p->toPlainText() != t) p->setPlainText(t);
    if (p->isReadOnly() != locked_) {
      p->setReadOnly(locked_);
      // A read-only box keeps keyboard selection so its text can still be copied.
      p->setTextInteractionFlags(locked_ ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                         : Qt::TextEditorInteraction);
    }
    applySelection(p, selStart_, selLength_);
  }
  applyFont(widget_, italic_);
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

void ComboBox::syncWidget() {
  Control::syncWidget();
  auto* c = dynamic_cast<ComboWidget*>(widget_);
  if (!c) return;
  const QSignalBlocker block(c);
  const QSignalBlocker blockEdit(c->lineEdit());
  for (int i = c->count(); i < ListCount(); ++i) c->addItem(toQt(items_[static_cast<size_t>(i)]));
  if (c->currentIndex() != listIndex_) c->setCurrentIndex(listIndex_);
  const QString t = toQt(text_);
  if (c->lineEdit()->text() != t) c->lineEdit()->setText(t);
  c->setLocked(locked_);
  c->lineEdit()->setReadOnly(locked_);
  applySelection(c->lineEdit(), selStart_, selLength_);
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

void CheckBox::syncWidget() {
  Control::syncWidget();
  auto* b = qobject_cast<QCheckBox*>(widget_);
  if (!b) return;
  const QSignalBlocker block(b);
  const QString t = toQt(caption_);
  if (b->text() != t) b->setText(t);
  if (b->isChecked() != (value_ == 1)) b->setChecked(value_ == 1);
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

void CommandButton::syncWidget() {
  Control::syncWidget();
  auto* b = qobject_cast<QPushButton*>(widget_);
  if (!b) return;
  const QString t = toQt(caption_);
  if (b->text() != t) b->setText(t);
  applyFont(b, italic_);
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
  if (position == 1 && widget_) widget_->lower();
}

void Label::syncWidget() {
  Control::syncWidget();
  if (auto* l = qobject_cast<LabelWidget*>(widget_)) l->setCaption(toQt(caption_.str()));
}

// ---- Frame

void Frame::syncWidget() {
  Control::syncWidget();
  if (auto* g = qobject_cast<QGroupBox*>(widget_)) g->setTitle(toQt(caption_));
}

}  // namespace qv::tk
