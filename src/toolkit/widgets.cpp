/*
 * Ties the toolkit's controls to the Qt widgets that show them. WidgetBinder::create() makes the
 * widget, links it with its control and brings it up to date; write() later copies the control's
 * state to the widget, mostly where the two differ. In the other direction, signal handlers store
 * what the user typed, picked or selected in the control before they raise its event. The two
 * directions are kept apart: text, combo and check boxes are written with their signals blocked,
 * and readSelection() leaves a dirty control alone. The widget subclasses add what Qt's own lack,
 * such as locked lists, whole lines in text boxes and captions that assistive technology can
 * follow.
 */
#include "toolkit/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QWheelEvent>
#include <memory>

#include "toolkit/desktop.h"
#include "toolkit/style.h"

namespace qv::tk {
namespace {

QString toQt(const std::string& s) { return QString::fromStdString(s); }

void applyFont(QWidget* w, bool italic) {
  QFont f = w->font();
  if (f.italic() == italic) return;
  f.setItalic(italic);
  w->setFont(f);
}

// Controls count a selection in characters and Qt in UTF-16 units, so both ends are converted
// first. For units 0 to 4, a focused box gets setSelection(0, 4), which leaves the caret at 4; an
// unfocused one gets setSelection(4, -4), which selects the same text with the caret at 0. An
// empty selection only places the caret. Nothing is written when selection and caret already fit.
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

void readLineSelection(const QLineEdit* e, int& start, int& length) {
  const QString t = e->text();
  // Without a selection selectionStart() is -1, so the caret's position serves as the start and
  // the length comes out as 0.
  const int from = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
  const int to = from + e->selectionLength();
  start = unitsToChars(t, from);
  length = unitsToChars(t, to) - start;
}

void readTextSelection(const QPlainTextEdit* p, int& start, int& length) {
  const QString t = p->toPlainText();
  const QTextCursor c = p->textCursor();
  start = unitsToChars(t, c.selectionStart());
  length = unitsToChars(t, c.selectionEnd()) - start;
}

QWidget* createFrame(const Frame& frame, QWidget* parent) {
  // A frame with a caption draws its border; one without only groups controls.
  if (frame.Caption().empty()) return new QWidget(parent);
  return new QGroupBox(parent);
}

QLabel* createLabel(QLabel* l) {
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setWordWrap(true);
  return l;
}

// A caption as it reads: "&&" is an ampersand, a single "&" marks the access key.
QString withoutAccessKey(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // The marker is skipped and whatever follows it is copied unseen, which is how the second of
    // two ampersands survives: "&Save && Run" becomes "Save & Run". An ampersand at the very end
    // has nothing to mark and is dropped.
    if (caption[i] == u'&' && ++i == caption.size()) break;
    out += caption[i];
  }
  return out;
}

// Presents a label to assistive technology as static text. Name, value and the text interface draw
// on the same caption(), so they agree with each other and with the strings that
// LabelWidget::setCaption() announces. An accessible name set on the widget takes precedence over
// the caption as its name.
class LabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return caption();
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return caption();
    return QAccessibleWidget::text(t);
  }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto rels = QAccessibleWidget::relations(match);
    QWidget* buddy = label()->buddy();
    if ((match & QAccessible::Labelled) && buddy)
      if (QAccessibleInterface* b = QAccessible::queryAccessibleInterface(buddy))
        rels.append({b, QAccessible::Labelled});
    return rels;
  }

  // Qt asks here for the optional interfaces; without this branch the text methods below would not
  // be reached.
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // The text interface: the caption, read-only, without selection or caret.
  QString text(int start, int end) const override { return caption().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(caption().size()); }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int offset) const override {
    const QString t = caption();
    if (offset < 0 || offset >= t.size()) return {};
    const QFontMetrics fm = label()->fontMetrics();
    const QRect inside = label()->contentsRect();
    // The width of the text before the offset gives the character's left edge, counted from the
    // top left of the label's contents.
    const QPoint at(inside.left() + fm.horizontalAdvance(t.left(offset)), inside.top());
    return QRect(label()->mapToGlobal(at), QSize(fm.horizontalAdvance(t[offset]), fm.height()));
  }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  QLabel* label() const { return static_cast<QLabel*>(widget()); }
  // The control's caption, which during a run may be newer than the one the label
  // last drew: a listener hears what the step set.
  QString caption() const {
    // The control is missing once its binder has cleared the widget's property; the text the label
    // last drew then answers instead.
    if (const auto* c = dynamic_cast<const Label*>(WidgetBinder::controlOf(widget())))
      return withoutAccessKey(QString::fromStdString(c->Caption()));
    return withoutAccessKey(label()->text());
  }
};

QAccessibleInterface* labelAccessible(const QString& className, QObject* object) {
  // Qt tries its factories with the class names up an object's inheritance chain. Null leaves the
  // object to the others, so plain QLabels keep their usual interface.
  if (className != QLatin1String(LabelWidget::staticMetaObject.className())) return nullptr;
  auto* l = qobject_cast<LabelWidget*>(object);
  return l ? new LabelAccessible(l) : nullptr;
}

}  // namespace

// A surrogate pair is one character but two units. In "a", an emoji and "b", which make 4 units, 2
// characters end at unit 3. A count past the end stops at the text's length, and a negative one
// gives 0, so the result is a valid position in the text.
int charsToUnits(const QString& s, int chars) {
  int i = 0;
  for (int n = 0; i < s.size() && n < chars; ++n)
    i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
  return i;
}

// Inverse of charsToUnits(). A position in the middle of a surrogate pair counts the whole
// character: in the same text of 4 units, both unit 2 and unit 3 give 2 characters.
int unitsToChars(const QString& s, int units) {
  int n = 0;
  for (int i = 0; i < units && i < s.size(); ++n)
    i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
  return n;
}

QWidget* WidgetBinder::create(Control& control, QWidget* parent) {
  // The signal handlers made below capture the binder's address, which stays the same when the
  // control takes ownership of it further down.
  auto binder = std::make_unique<WidgetBinder>(control);
  WidgetBinder* b = binder.get();
  QWidget* w = nullptr;
  // The writer of the control's kind, chosen once.
  if (auto* t = dynamic_cast<TextBox*>(&control)) {
    w = b->createTextBox(*t, parent);
    b->writeKind_ = &WidgetBinder::writeTextBox;
  } else if (auto* c = dynamic_cast<ComboBox*>(&control)) {
    w = b->createComboBox(*c, parent);
    b->writeKind_ = &WidgetBinder::writeComboBox;
  } else if (auto* k = dynamic_cast<CheckBox*>(&control)) {
    w = b->createCheckBox(*k, parent);
    b->writeKind_ = &WidgetBinder::writeCheckBox;
  } else if (auto* p = dynamic_cast<CommandButton*>(&control)) {
    w = b->createButton(*p, parent);
    b->writeKind_ = &WidgetBinder::writeButton;
  } else if (auto* f = dynamic_cast<Frame*>(&control)) {
    w = createFrame(*f, parent);
    b->writeKind_ = &WidgetBinder::writeFrame;
  } else if (dynamic_cast<Line*>(&control)) {
    // Lines, like the images below, are given no writer of their own, which is why write() tests
    // for one and otherwise stops at the common settings.
    w = new LineWidget(parent);
  } else if (dynamic_cast<Label*>(&control)) {
    w = createLabel(new LabelWidget(parent));
    b->writeKind_ = &WidgetBinder::writeLabel;
  } else {
    w = createLabel(new QLabel(parent));  // images
  }
  w->setObjectName(QString::fromStdString(control.name()));
  w->installEventFilter(b);
  // The widget can go before its control, for instance with its parent. Clearing the pointer keeps
  // the control from reaching a deleted widget; with the binder as context, the connection ends
  // when the binder does.
  connect(w, &QObject::destroyed, b, [&control] { control.widget_ = nullptr; });
  control.link_ = std::move(binder);
  control.widget_ = w;
  // The pointer is stored as a Control*, not as the derived type, because controlOf() casts the
  // void* straight back to Control*. It has to be set before the first sync, so that a label's
  // accessibility update already finds its control.
  w->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(&control)));
  control.syncWidget();
  return w;
}

// The control goes first (its members after its destructor's body): its widget
// no longer names it.
WidgetBinder::~WidgetBinder() {
  if (control_.widget_) control_.widget_->setProperty(kControlProperty, QVariant());
}

void WidgetBinder::write() {
  writeControl();
  if (writeKind_) (this->*writeKind_)();
}

// Needs an existing widget, as lower() does; hasFocus() answers false without one.
void WidgetBinder::setFocus() { control_.widget_->setFocus(Qt::OtherFocusReason); }

bool WidgetBinder::hasFocus() const { return control_.widget_ && control_.widget_->hasFocus(); }

void WidgetBinder::lower() { control_.widget_->lower(); }

void WidgetBinder::writeControl() {
  QWidget* w = control_.widget_;
  // One side says disabled and the other enabled, so the two being equal means that widget and
  // control disagree. The same holds for hidden and visible below. isHidden() reports the widget's
  // own state, whereas isVisible() would also be false while merely the parent is not shown.
  if (w->testAttribute(Qt::WA_Disabled) == control_.enabled_) w->setEnabled(control_.enabled_);
  if (w->isHidden() == control_.visible_) w->setVisible(control_.visible_);
  const QString tip = toQt(control_.toolTip_.str());
  if (w->toolTip() != tip) w->setToolTip(tip);
}

void WidgetBinder::writeTextBox() {
  auto& box = static_cast<TextBox&>(control_);
  QWidget* w = box.widget_;
  // A QPlainTextEdit emits textChanged for text set by code too; unblocked, this write would come
  // back as a Change event.
  const QSignalBlocker block(w);
  const QString t = toQt(box.Text());
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    // A limit of 0 or less means none was set, and 32767 is the line edit's own default. The limit
    // goes in before the text because setText() cuts to it: raising it from 3 to 10 after writing
    // "12345" would leave "123".
    const int maxLength = box.maxLength_ > 0 ? box.maxLength_ : 32767;
    if (e->maxLength() != maxLength) e->setMaxLength(maxLength);
    if (e->text() != t) e->setText(t);
    if (e->isReadOnly() != box.locked_) e->setReadOnly(box.locked_);
    // Comes after the text, since setText() moves the caret and drops the selection.
    applySelection(e, box.selStart_, box.selLength_);
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    if (p->toPlainText() != t) p->setPlainText(t);
    if (p->isReadOnly() != box.locked_) {
      p->setReadOnly(box.locked_);
      // A read-only box keeps keyboard selection so its text can still be copied.
      p->setTextInteractionFlags(box.locked_
                                     ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                     : Qt::TextEditorInteraction);
    }
    applySelection(p, box.selStart_, box.selLength_);
  }
  applyFont(w, box.italic_);
}

void WidgetBinder::writeComboBox() {
  auto& box = static_cast<ComboBox&>(control_);
  auto* c = dynamic_cast<ComboWidget*>(box.widget_);
  if (!c) return;
  const QSignalBlocker block(c);
  const QSignalBlocker blockEdit(c->lineEdit());
  // Appends the entries the widget lacks, before setCurrentIndex() can ask for them: with 3 in the
  // widget and 5 in the control, entries 3 and 4 are added.
  for (int i = c->count(); i < box.ListCount(); ++i)
    c->addItem(toQt(box.items_[static_cast<size_t>(i)]));
  if (c->currentIndex() != box.listIndex_) c->setCurrentIndex(box.listIndex_);
  const QString t = toQt(box.text_);
  // Choosing an index also fills the edit part, with the entry's text or, for -1, with nothing.
  // Typed text that belongs to no entry must therefore be written after it.
  if (c->lineEdit()->text() != t) c->lineEdit()->setText(t);
  c->setLocked(box.locked_);
  c->lineEdit()->setReadOnly(box.locked_);
  applySelection(c->lineEdit(), box.selStart_, box.selLength_);
}

void WidgetBinder::writeCheckBox() {
  auto& box = static_cast<CheckBox&>(control_);
  auto* b = qobject_cast<QCheckBox*>(box.widget_);
  if (!b) return;
  const QSignalBlocker block(b);
  const QString t = toQt(box.caption_);
  if (b->text() != t) b->setText(t);
  // Only the value 1 shows as checked.
  if (b->isChecked() != (box.value_ == 1)) b->setChecked(box.value_ == 1);
}

void WidgetBinder::writeButton() {
  auto& button = static_cast<CommandButton&>(control_);
  auto* b = qobject_cast<QPushButton*>(button.widget_);
  if (!b) return;
  const QString t = toQt(button.caption_);
  if (b->text() != t) b->setText(t);
  applyFont(b, button.italic_);
}

void WidgetBinder::writeLabel() {
  auto& label = static_cast<Label&>(control_);
  if (auto* l = qobject_cast<LabelWidget*>(label.widget_)) l->setCaption(toQt(label.Caption()));
}

void WidgetBinder::writeFrame() {
  auto& frame = static_cast<Frame&>(control_);
  if (auto* g = qobject_cast<QGroupBox*>(frame.widget_)) g->setTitle(toQt(frame.Caption()));
}

Control* WidgetBinder::controlOf(const QObject* widget) {
  if (!widget) return nullptr;
  // A widget without the property, or with a cleared one, yields a null pointer.
  return static_cast<Control*>(widget->property(kControlProperty).value<void*>());
}

QWidget* WidgetBinder::createTextBox(TextBox& box, QWidget* parent) {
  if (box.MultiLine()) {
    auto* p = new WrappingTextEdit(parent);
    connect(p, &QPlainTextEdit::textChanged, this, [this, &box, p] {
      // Text and selection are stored before Change is raised, so that its handler reads the state
      // after the edit.
      box.text_.assign(p->toPlainText().toStdString());
      readSelection();
      box.raise(box.Change);
    });
    connect(p, &QPlainTextEdit::selectionChanged, this, [this] { readSelection(); });
    connect(p, &QPlainTextEdit::cursorPositionChanged, this, [this] { readSelection(); });
    return p;
  }
  auto* e = new QLineEdit(parent);
  // textEdited reports only the user's edits, not setText().
  connect(e, &QLineEdit::textEdited, this, [this, &box](const QString& t) {
    box.text_.assign(t.toStdString());
    readSelection();
    box.raise(box.Change);
  });
  connect(e, &QLineEdit::selectionChanged, this, [this] { readSelection(); });
  connect(e, &QLineEdit::cursorPositionChanged, this, [this] { readSelection(); });
  return e;
}

QWidget* WidgetBinder::createComboBox(ComboBox& box, QWidget* parent) {
  auto* c = new ComboWidget(parent);
  c->setStyle(layoutStyle());
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);  // typed text never becomes an entry
  c->setCompleter(nullptr);
  connect(c, &QComboBox::activated, this, [&box, c](int index) {
    if (box.locked_ || index < 0 || index >= box.ListCount()) {
      box.syncWidget();  // a locked list keeps its entry
      return;
    }
    // The new entry is complete before Click is raised. Its whole text counts as selected, with
    // the length in characters: an entry of 4 characters gives start 0 and length 4.
    box.listIndex_ = index;
    box.text_ = box.items_[static_cast<size_t>(index)];
    box.selStart_ = 0;
    const QString t = c->lineEdit()->text();
    box.selLength_ = unitsToChars(t, static_cast<int>(t.size()));
    box.raise(box.Click);
  });
  // Typing in the edit part leaves no entry selected.
  connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, &box](const QString& t) {
    box.text_ = t.toStdString();
    box.listIndex_ = -1;
    readSelection();
  });
  connect(c->lineEdit(), &QLineEdit::selectionChanged, this, [this] { readSelection(); });
  connect(c->lineEdit(), &QLineEdit::cursorPositionChanged, this, [this] { readSelection(); });
  return c;
}

QWidget* WidgetBinder::createCheckBox(CheckBox& box, QWidget* parent) {
  auto* b = new QCheckBox(parent);
  b->setStyle(layoutStyle());
  // clicked comes after the box has toggled and is not emitted by setChecked(), so a value set by
  // code raises no Click here.
  connect(b, &QCheckBox::clicked, this, [&box](bool checked) {
    box.value_ = checked ? 1 : 0;
    box.raise(box.Click);
  });
  return b;
}

QWidget* WidgetBinder::createButton(CommandButton& button, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setAutoDefault(false);  // the window decides what Enter clicks
  b->setFocusPolicy(Qt::StrongFocus);
  connect(b, &QPushButton::clicked, this, [&button] { button.click(); });
  return b;
}

// Takes over the arrival of the focus so that work can follow the widget's own handling. Calling
// event() directly bypasses the event filters, so this method is not entered again for the same
// event, and returning true stops Qt from delivering it a second time.
bool WidgetBinder::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusIn || watched != control_.widget_) return false;
  // The widget handles its focus first, so GotFocus sees (and may change) the
  // selection the control has once it holds the focus.
  if (auto* box = dynamic_cast<TextBox*>(&control_)) {
    // Qt selects a line edit's whole text when tabbed into; an edit control keeps
    // its caret and selection, so the kept selection is written back.
    const int selStart = box->SelStart(), selLength = box->SelLength();
    watched->event(event);
    // Signals emitted during event() may have overwritten both fields through readSelection(),
    // hence the copies taken before it.
    box->selStart_ = selStart;
    box->selLength_ = selLength;
    box->syncWidget();
  } else if (auto* combo = dynamic_cast<ComboBox*>(&control_)) {
    watched->event(event);
    // The edit part of a drop-down list selects its whole text on arrival.
    if (auto* c = qobject_cast<QComboBox*>(combo->widget_)) c->lineEdit()->selectAll();
    readSelection();
  } else {
    watched->event(event);
  }
  // GotFocus belongs to the focus moving to the control, not to its return there.
  const bool moved = !control_.desktop_ || control_.desktop_->focusMovedTo(&control_);
  if (moved) control_.raise(control_.GotFocus);
  // Inside a run, settings only mark the control dirty; writing them here shows the handler's
  // changes without waiting for a frame.
  if (control_.dirty_) control_.syncWidget();
  return true;
}

void WidgetBinder::readSelection() {
  if (control_.dirty_) return;  // the widget still shows an older state
  if (auto* box = dynamic_cast<TextBox*>(&control_)) {
    if (auto* e = qobject_cast<QLineEdit*>(box->widget_))
      readLineSelection(e, box->selStart_, box->selLength_);
    if (auto* p = qobject_cast<QPlainTextEdit*>(box->widget_))
      readTextSelection(p, box->selStart_, box->selLength_);
  } else if (auto* combo = dynamic_cast<ComboBox*>(&control_)) {
    if (auto* c = qobject_cast<QComboBox*>(combo->widget_))
      readLineSelection(c->lineEdit(), combo->selStart_, combo->selLength_);
  }
}

void ComboWidget::showPopup() {
  if (!locked_) QComboBox::showPopup();
}

void ComboWidget::wheelEvent(QWheelEvent* e) {
  if (locked_) {
    // Accepted although nothing happens, so that the wheel does not go on to scroll a parent.
    e->accept();
    return;
  }
  QComboBox::wheelEvent(e);
}

void ComboWidget::keyPressEvent(QKeyEvent* e) {
  const bool changesEntry = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down ||
                            e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown ||
                            e->key() == Qt::Key_F4;
  // Only the keys that change the entry or open the list are swallowed. Others still reach the
  // read-only edit part, where the caret can move and text can be copied.
  if (locked_ && changesEntry) {
    e->accept();
    return;
  }
  QComboBox::keyPressEvent(e);
}

WrappingTextEdit::WrappingTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The texts are numbers: a line holds as many characters as fit, as an edit
  // control breaks a word longer than its line (Qt would break after "0." already).
  setWordWrapMode(QTextOption::WrapAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  document()->setDocumentMargin(1);
}

void WrappingTextEdit::resizeEvent(QResizeEvent* e) {
  QPlainTextEdit::resizeEvent(e);
  showWholeLines();
}

void WrappingTextEdit::changeEvent(QEvent* e) {
  QPlainTextEdit::changeEvent(e);
  if (e->type() == QEvent::FontChange) showWholeLines();
}

// Hides a partly visible last line by widening the bottom margin. With a height of 40, a frame of
// 1, a document margin of 1 and lines of 15, room is 36 and cut is 6, which leaves exactly two
// lines. A box with room for one line or less is not cut. The sum starts from the widget's height,
// not the viewport's, so the margin set here does not alter the next result.
void WrappingTextEdit::showWholeLines() {
  const int line = fontMetrics().lineSpacing();
  const int margin = 2 * static_cast<int>(document()->documentMargin());
  const int room = height() - 2 * frameWidth() - margin;
  const int cut = room > line ? room % line : 0;
  setViewportMargins(0, 0, 0, cut);
}

LabelWidget::LabelWidget(QWidget* parent) : QLabel(parent) {
  // The static initialiser runs once, with the first label, so the factory is in place before any
  // label can be queried.
  static const bool installed = (QAccessible::installFactory(&labelAccessible), true);
  (void)installed;
}

void LabelWidget::setCaption(const QString& caption) {
  if (text() == caption) return;
  // Kept because the announcement needs both texts, while the event is sent only after the label
  // holds the new one. Both go out without access keys, as LabelAccessible reports them.
  const QString old = text();
  setText(caption);
  if (!QAccessible::isActive()) return;  // no assistive technology listens
  QAccessibleTextUpdateEvent changed(this, 0, withoutAccessKey(old), withoutAccessKey(caption));
  QAccessible::updateAccessibility(&changed);
}

void LineWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Fills the whole widget, so the line's length and thickness are simply the widget's size.
  p.fillRect(rect(), palette().color(QPalette::Shadow));
}

}  // namespace qv::tk
