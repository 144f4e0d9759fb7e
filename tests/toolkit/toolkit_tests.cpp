// The toolkit's rules on real widgets: when handlers run, what Locked allows,
// selections in characters, focus, key preview, and when widgets follow the
// controls' state.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <string>
#include <vector>

#include "support/test_application.h"
#include "toolkit/controls.h"
#include "toolkit/desktop.h"
#include "toolkit/widgets.h"
#include "toolkit/window.h"

namespace qv::tk {
namespace {

// Drives one set of real widgets per test from two sides, with settings made on the controls and
// with keys, clicks and wheel events sent to the widgets, and compares what the control, the
// widget and the handlers saw. SetUp registers each control with the desktop and binds it to a
// widget before the window is shown, so a test body starts with an active window, three list
// entries and no control handlers bound. Handlers report through log or local counters, which
// makes both their number and their order checkable. Outside a run a setting reaches the widget at
// once; the later tests open a run and check what is held back until a flush, a message box or the
// end of the run.
class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Terminating is recorded in the log instead of carried out, so a test can check where it
    // falls among the other entries.
    desktop.setTerminateHandler([this] { log.push_back("terminated"); });
    // The order matters to the focus tests: Tab from other must reach combo, and Backtab from
    // other must reach box.
    for (Control* c :
         std::initializer_list<Control*>{&box, &other, &combo, &check, &button, &multi}) {
      desktop.registerControl(c);
      // Set before the widget is made, because multi needs a QPlainTextEdit where the other text
      // boxes get a QLineEdit.
      if (c == &multi) multi.setMultiLine(true);
      WidgetBinder::create(*c, window.widget());
    }
    box.widget()->setGeometry(0, 0, 100, 20);
    other.widget()->setGeometry(0, 25, 100, 20);
    combo.widget()->setGeometry(0, 50, 100, 22);
    // At this size the point (6, 10) that the tests click lies on the box itself, halfway down its
    // height.
    check.widget()->setGeometry(0, 75, 100, 20);
    button.widget()->setGeometry(0, 100, 100, 24);
    multi.widget()->setGeometry(0, 130, 100, 20);
    // The tests count on these positions: Zeta is 0, Factorial 1 and Fibonacci 2, so 3 is the
    // first index out of range.
    for (const char* item : {"Zeta", "Factorial", "Fibonacci"}) combo.AddItem(item);
    window.show();
    // Keyboard focus needs an active window. A failed assertion here keeps the test body from
    // running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
  }

  // Gives null for multi, whose widget is not a QLineEdit, so use it for single-line boxes only.
  QLineEdit* edit(TextBox& b) { return qobject_cast<QLineEdit*>(b.widget()); }
  QComboBox* comboWidget() { return qobject_cast<QComboBox*>(combo.widget()); }
  static bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
  }

  QApplication& app = test::testApplication();  // first: the widgets below need it
  Desktop desktop;
  TextBox box{"box"}, other{"other"}, multi{"multi"};
  ComboBox combo{"combo"};
  CheckBox check{"check"};
  CommandButton button{"button"};
  // Declared after the desktop it is built on and after the controls, so it is destroyed before
  // them.
  Window window{desktop, "Toolkit", 1800, 2400};
  std::vector<std::string> log;
};

TEST_F(ToolkitTest, SettingTextRaisesChangeOnceBeforeTheSetterReturns) {
  int changes = 0;
  std::string seen;
  box.Change = [&] {
    ++changes;
    seen = box.Text();
  };
  box.setText("42");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(seen, "42") << "the handler sees the new text";
  box.setText("42");
  EXPECT_EQ(changes, 1) << "setting the text it already holds raises nothing";
  EXPECT_EQ(edit(box)->text(), "42") << "outside a run the widget follows at once";
}

// Handlers nest instead of queuing: the Change of other runs inside the setText call made by the
// Change of box, so "box done" comes last.
TEST_F(ToolkitTest, HandlersCascadeInTheOrderOfTheSettings) {
  box.Change = [&] {
    log.push_back("box:" + box.Text());
    other.setText("from box");
    log.push_back("box done");
  };
  other.Change = [&] { log.push_back("other:" + other.Text()); };
  box.setText("1");
  EXPECT_EQ(log, (std::vector<std::string>{"box:1", "other:from box", "box done"}));
}

TEST_F(ToolkitTest, TypingRaisesChangePerEditAndACodeSettingNeverComesBackThroughQt) {
  std::vector<std::string> texts;
  box.Change = [&] { texts.push_back(box.Text()); };
  box.SetFocus();
  QTest::keyClicks(box.widget(), "ab");
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "ab"}));
  // The widget's own text changes here too. If that signal came back as an edit, texts would hold
  // four entries instead of three.
  box.setText("xyz");
  EXPECT_EQ(texts.size(), 3u) << "one Change for the setting, none from the widget's own signals";
  EXPECT_EQ(edit(box)->text(), "xyz");
}

TEST_F(ToolkitTest, CheckBoxRaisesClickOnlyWhenItsValueChanges) {
  std::vector<int> values;
  check.Click = [&] { values.push_back(check.Value()); };
  check.setValue(0);
  EXPECT_TRUE(values.empty()) << "already unchecked: nothing is raised";
  // Of these two settings only the first changes the value, from 0 to 1, so Click is raised once.
  check.setValue(1);
  check.setValue(1);
  EXPECT_EQ(values, std::vector<int>{1});
  QTest::mouseClick(check.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 10));
  EXPECT_EQ(values, (std::vector<int>{1, 0})) << "the user's click raises the same handler";
  EXPECT_FALSE(qobject_cast<QCheckBox*>(check.widget())->isChecked());
}

// The click takes the value from 1 to 0 and raises Click. The handler's setting back to 1 is a
// change as well and raises Click again, nested. That inner call sets 1 on a value already 1,
// which raises nothing and ends the recursion after two calls.
TEST_F(ToolkitTest, AHandlerThatUndoesAClickLeavesTheBoxAsItWas) {
  check.setValue(1);
  int clicks = 0;
  check.Click = [&] {
    ++clicks;
    check.setValue(1);  // the frozen toggles of a running series do this
  };
  QTest::mouseClick(check.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 10));
  EXPECT_EQ(clicks, 2) << "the user's click, then the undoing setting";
  EXPECT_EQ(check.Value(), 1);
  EXPECT_TRUE(qobject_cast<QCheckBox*>(check.widget())->isChecked());
}

// Unlike a check box or a text, a list raises its handler even when the setting changes nothing.
TEST_F(ToolkitTest, ListIndexRaisesClickOnEverySettingAndTheTextFollowsTheEntry) {
  std::vector<int> indexes;
  combo.Click = [&] { indexes.push_back(combo.ListIndex()); };
  combo.setListIndex(1);
  combo.setListIndex(1);
  EXPECT_EQ(indexes, (std::vector<int>{1, 1})) << "also the entry already selected raises Click";
  EXPECT_EQ(combo.Text(), "Factorial");
  EXPECT_EQ(comboWidget()->currentText(), "Factorial");
  // Index -1 means no entry and empties the text. The rejected index 3 below must leave this state
  // as it is.
  combo.setListIndex(-1);
  EXPECT_EQ(combo.Text(), "");
  EXPECT_THROW(combo.setListIndex(3), std::out_of_range);
  EXPECT_EQ(combo.ListIndex(), -1);
}

TEST_F(ToolkitTest, ChoosingAnEntryWithTheKeyboardRaisesClick) {
  combo.setListIndex(0);
  std::vector<int> indexes;
  // Bound after the first setting, so that the list records only the key's move from entry 0 to
  // entry 1.
  combo.Click = [&] { indexes.push_back(combo.ListIndex()); };
  combo.SetFocus();
  QTest::keyClick(combo.widget(), Qt::Key_Down);
  EXPECT_EQ(indexes, std::vector<int>{1});
  EXPECT_EQ(combo.Text(), "Factorial");
}

TEST_F(ToolkitTest, TypingInAListLeavesNoEntrySelected) {
  combo.setListIndex(2);
  combo.SetFocus();
  // The text ends up as "x" alone, so the typed character replaces "Fibonacci" and does not join
  // it.
  QTest::keyClicks(combo.widget(), "x");
  EXPECT_EQ(combo.ListIndex(), -1);
  EXPECT_EQ(combo.Text(), "x");
}

TEST_F(ToolkitTest, LockedTextBoxTakesFocusAndSelectionButRefusesTyping) {
  box.setText("123");
  box.setLocked(true);
  int changes = 0;
  box.Change = [&] { ++changes; };
  box.SetFocus();
  EXPECT_TRUE(box.hasFocus());
  QTest::keyClicks(box.widget(), "9");
  // Backspace is tried as well as a character, because deleting is an edit that inserts nothing.
  QTest::keyClick(box.widget(), Qt::Key_Backspace);
  EXPECT_EQ(box.Text(), "123");
  EXPECT_EQ(changes, 0);
  // Home puts the caret at 0 and Shift+End extends to the end of "123", hence start 0 and length
  // 3.
  QTest::keyClick(box.widget(), Qt::Key_Home);
  QTest::keyClick(box.widget(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(box.SelStart(), 0);
  EXPECT_EQ(box.SelLength(), 3) << "the user can still select (and copy)";
}

// Tries each way a user could change the entry: keys that move or open the list, typed text, the
// wheel and the popup. The control and the widget are both checked, since either could move
// without the other.
TEST_F(ToolkitTest, LockedListKeepsItsEntryAgainstKeysWheelAndPopup) {
  combo.setListIndex(0);
  combo.setLocked(true);
  int clicks = 0;
  combo.Click = [&] { ++clicks; };
  combo.SetFocus();
  EXPECT_TRUE(combo.hasFocus());
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_F4}) QTest::keyClick(combo.widget(), k);
  QTest::keyClicks(combo.widget(), "abc");
  // An angle of -120 is one notch downwards, which would move an unlocked list on to the next
  // entry.
  QWheelEvent wheel(QPointF(5, 5), combo.widget()->mapToGlobal(QPointF(5, 5)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(combo.widget(), &wheel);
  comboWidget()->showPopup();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(combo.ListIndex(), 0);
  EXPECT_EQ(comboWidget()->currentText(), "Zeta");
  EXPECT_EQ(comboWidget()->currentIndex(), 0);
  // Locking leaves selection alone: start 1 and length 2 in "Zeta" pick "et".
  combo.setSelStart(1);
  combo.setSelLength(2);
  EXPECT_EQ(comboWidget()->lineEdit()->selectedText(), "et") << "its text is still selectable";
}

TEST_F(ToolkitTest, SelectionCountsCharactersAndClampsToTheText) {
  // The literal is split because a hex escape takes in every hex digit after it: "\x80" directly
  // followed by b would be read as one longer escape, and so would "\xA4" followed by d.
  box.setText(
      "\xF0\x9F\x98\x80"
      "b\xC3\xA4"
      "d");  // an emoji (two UTF-16 units), b, a-umlaut, d
  // The text has 4 characters but 5 UTF-16 units. Start 1 therefore has to land after both units
  // of the emoji, and the length 10 is cut to the 3 characters left.
  box.setSelStart(1);
  box.setSelLength(10);
  EXPECT_EQ(box.SelStart(), 1);
  EXPECT_EQ(box.SelLength(), 3) << "the length reaches at most to the end";
  EXPECT_EQ(edit(box)->selectedText(), QString::fromUtf8("b\xC3\xA4"
                                                         "d"));
  // A start beyond the text is cut to its length in characters, 4, and not to the 5 units that Qt
  // counts.
  box.setSelStart(99);
  EXPECT_EQ(box.SelStart(), 4);
  EXPECT_EQ(box.SelLength(), 0) << "moving the start drops the selection";
  box.setSelStart(0);
  box.setSelLength(4);
  EXPECT_EQ(edit(box)->selectedText(), QString::fromUtf8("\xF0\x9F\x98\x80"
                                                         "b\xC3\xA4"
                                                         "d"));
}

// The selection is made with keys alone, so the control has to read it back from the widget. A
// multi-line box is used because its widget is of another class than the single-line one.
TEST_F(ToolkitTest, SelectionReadsWhatTheUserSelected) {
  multi.setText("one two");
  multi.SetFocus();
  QTest::keyClick(multi.widget(), Qt::Key_Home);
  QTest::keyClick(multi.widget(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(multi.widget(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(multi.SelStart(), 0);
  EXPECT_EQ(multi.SelLength(), 2);
}

TEST_F(ToolkitTest, SetFocusRaisesGotFocusOnceAndOnlyOnAnEnabledShownControl) {
  // Puts the focus elsewhere first, so that the first SetFocus on box is a real move.
  other.SetFocus();
  int got = 0;
  box.GotFocus = [&] { ++got; };
  box.SetFocus();
  box.SetFocus();
  EXPECT_EQ(got, 1) << "a second SetFocus finds the focus already there";
  EXPECT_TRUE(box.hasFocus());
  other.SetFocus();
  box.setEnabled(false);
  box.SetFocus();
  EXPECT_EQ(got, 1);
  EXPECT_TRUE(other.hasFocus());
  // Enabled again so that only being hidden can now keep the focus away.
  box.setEnabled(true);
  box.setVisible(false);
  box.SetFocus();
  EXPECT_TRUE(other.hasFocus());
}

// The focus leaves the window's controls and comes back to the one that had it.
enum class FocusReturn { DropDownClosed, WindowActivatedAgain };
// GoogleTest finds this by argument-dependent lookup and prints the name of the parameter in its
// messages.
void PrintTo(FocusReturn r, std::ostream* os) {
  *os << (r == FocusReturn::DropDownClosed ? "DropDownClosed" : "WindowActivatedAgain");
}

// Runs the same test body once for each way the focus can leave the list and return.
class FocusReturnTest : public ToolkitTest, public ::testing::WithParamInterface<FocusReturn> {};

TEST_P(FocusReturnTest, GotFocusIsRaisedWhenTheFocusMovesNotWhenItReturns) {
  combo.setListIndex(0);
  other.SetFocus();
  int got = 0;
  combo.GotFocus = [&] { ++got; };
  QTest::keyClick(other.widget(), Qt::Key_Tab);
  ASSERT_TRUE(combo.hasFocus());
  ASSERT_EQ(got, 1) << "Tab moved the focus to the list";

  // Asking only whether combo has the focus could succeed before the focus had left. The counted
  // FocusIn shows that it really came back.
  int focusIns = 0;
  struct Counter : QObject {
    int& n;
    explicit Counter(int& count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::FocusIn) ++n;
      // False lets the event go on to the widget, so counting does not alter the behaviour under
      // test.
      return false;
    }
  } filter(focusIns);
  // Installed after the Tab above, whose FocusIn must not be counted as the return.
  combo.widget()->installEventFilter(&filter);
  if (GetParam() == FocusReturn::DropDownClosed) {
    comboWidget()->showPopup();
    ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
    // Down goes from entry 0 to entry 1 and Return takes it, which closes the popup.
    QTest::keyClick(comboWidget()->view(), Qt::Key_Down);
    QTest::keyClick(comboWidget()->view(), Qt::Key_Return);
    ASSERT_EQ(combo.ListIndex(), 1) << "the list choice was made";
  } else {
    // A second top-level window takes the activation away. It stays alive until the toolkit's
    // window is active again, so the return comes from activateWindow and not from this one
    // closing.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    window.widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
  }
  ASSERT_TRUE(waitFor([&] { return combo.hasFocus() && focusIns > 0; }))
      << "the focus came back to the list";
  combo.widget()->removeEventFilter(&filter);
  EXPECT_EQ(got, 1) << "no GotFocus for the focus coming back";

  // Here the focus moves to another control and back, which counts as a move, so the count goes
  // from 1 to 2.
  other.SetFocus();
  combo.SetFocus();
  EXPECT_EQ(got, 2) << "moving it away and back again raises GotFocus";
}

INSTANTIATE_TEST_SUITE_P(Returns, FocusReturnTest,
                         ::testing::Values(FocusReturn::DropDownClosed,
                                           FocusReturn::WindowActivatedAgain),
                         [](const ::testing::TestParamInfo<FocusReturn>& info) {
                           // These strings become part of the test names, so they must be unique
                           // and made only of letters and digits.
                           return info.param == FocusReturn::DropDownClosed
                                      ? "DropDownClosed"
                                      : "WindowActivatedAgain";
                         });

TEST_F(ToolkitTest, TabbingIntoATextBoxKeepsItsCaretAndSelection) {
  box.setText("1000000");
  box.setSelStart(2);
  other.SetFocus();
  // Backtab is the case to test, because a QLineEdit selects all its text when it gets the focus
  // by Tab or Backtab.
  QTest::keyClick(other.widget(), Qt::Key_Backtab);
  ASSERT_TRUE(box.hasFocus());
  EXPECT_EQ(edit(box)->cursorPosition(), 2);
  EXPECT_FALSE(edit(box)->hasSelectedText()) << "Qt's select-all on Tab is not an edit control's";
  EXPECT_EQ(box.SelStart(), 2);
  EXPECT_EQ(box.SelLength(), 0);
}

TEST_F(ToolkitTest, GotFocusPlacesTheCaretAfterTheWidgetTookTheFocus) {
  box.setText("1000000");
  // The handler moves the caret to 7, the length of the text. Had the widget handled its focus
  // afterwards, the caret or a selection could differ from that.
  box.GotFocus = [&] { box.setSelStart(static_cast<int>(box.Text().size())); };
  other.SetFocus();
  QTest::keyClick(other.widget(), Qt::Key_Backtab);
  ASSERT_TRUE(box.hasFocus());
  EXPECT_EQ(edit(box)->cursorPosition(), 7);
  EXPECT_FALSE(edit(box)->hasSelectedText());
}

TEST_F(ToolkitTest, KeyPreviewRunsTheWindowFirstThenTheControlAndTheKeyStillArrives) {
  window.KeyDown = [&](int code, int shift) {
    log.push_back("window " + std::to_string(code) + "/" + std::to_string(shift));
  };
  box.KeyDown = [&](int code, int) { log.push_back("box " + std::to_string(code)); };
  box.SetFocus();
  QTest::keyClick(box.widget(), Qt::Key_Up);
  // QTest presses Shift before the key itself, so this line gives two key codes, 16 and then 40,
  // both with shift state 1. With the window and the box each logging, the four presses make eight
  // entries.
  QTest::keyClick(box.widget(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(box.widget(), Qt::Key_7);
  EXPECT_EQ(log, (std::vector<std::string>{"window 38/0", "box 38", "window 16/1", "box 16",
                                           "window 40/1", "box 40", "window 55/0", "box 55"}))
      << "Shift goes down first, as on a keyboard";
  EXPECT_EQ(box.Text(), "7") << "the key reached the widget after both handlers";
}

TEST_F(ToolkitTest, KeyCodesAreTheWindowsVirtualKeys) {
  struct Row {
    Qt::Key key;
    int code;
  };
  // Letters and digits have their ASCII codes, A 65 and 5 53, and both Enter keys share 13.
  for (Row r : {Row{Qt::Key_Control, 17}, Row{Qt::Key_Escape, 27}, Row{Qt::Key_Up, 38},
                Row{Qt::Key_Down, 40}, Row{Qt::Key_Return, 13}, Row{Qt::Key_Enter, 13},
                Row{Qt::Key_Left, 37}, Row{Qt::Key_A, 65}, Row{Qt::Key_5, 53}, Row{Qt::Key_F1, 112},
                Row{Qt::Key_Delete, 46}})
    EXPECT_EQ(virtualKeyOf(r.key, 0), r.code) << "Qt key " << r.key;
  // The state is a sum of bits, 1 for Shift, 2 for Ctrl and 4 for Alt, so Shift with Alt gives 5.
  EXPECT_EQ(shiftStateOf(Qt::ShiftModifier | Qt::AltModifier), 5);
  EXPECT_EQ(shiftStateOf(Qt::ControlModifier), 2);
}

TEST_F(ToolkitTest, EnterClicksTheFocusedButtonOrElseTheDefaultButton) {
  // It is neither registered nor bound to a widget, so Enter has to reach its Click handler
  // through the control alone.
  CommandButton fallback{"fallback"};
  int defaults = 0, buttons = 0;
  fallback.Click = [&] { ++defaults; };
  button.Click = [&] { ++buttons; };
  window.setDefaultButton(&fallback);
  box.SetFocus();
  QTest::keyClick(box.widget(), Qt::Key_Return);
  button.SetFocus();
  QTest::keyClick(button.widget(), Qt::Key_Enter);
  multi.SetFocus();
  QTest::keyClick(multi.widget(), Qt::Key_Return);
  EXPECT_EQ(defaults, 1) << "from a single-line box only; a multi-line box keeps its Enter";
  EXPECT_EQ(buttons, 1);
  // fallback is a local and ends before the window does, so the window must not keep pointing to
  // it.
  window.setDefaultButton(nullptr);
}

TEST_F(ToolkitTest, LookSettingsReachTheWidget) {
  box.setFontItalic(true);
  box.setToolTipText("Fibonacci number series");
  button.setFontItalic(true);
  button.setCaption("&Pause");
  EXPECT_TRUE(box.widget()->font().italic());
  EXPECT_EQ(box.widget()->toolTip(), "Fibonacci number series");
  EXPECT_TRUE(button.widget()->font().italic());
  EXPECT_EQ(qobject_cast<QPushButton*>(button.widget())->text(), "&Pause");
  box.setVisible(false);
  // isHidden tells whether the widget itself was hidden, whatever the state of its parents.
  EXPECT_TRUE(box.widget()->isHidden());
}

TEST_F(ToolkitTest, ZOrderOneSendsALabelBehindItsSiblings) {
  Label back{"back"}, front{"front"};
  for (Label* l : {&back, &front}) {
    desktop.registerControl(l);
    WidgetBinder::create(*l, window.widget());
  }
  // Qt paints sibling widgets in the order of their parent's child list, so a lower index lies
  // further behind.
  const auto indexIn = [&](Label& l) { return window.widget()->children().indexOf(l.widget()); };
  // Creation order puts back first, so the ZOrder call has something to reverse.
  ASSERT_LT(indexIn(back), indexIn(front));
  front.ZOrder(1);
  EXPECT_LT(indexIn(front), indexIn(back)) << "drawn first, so behind";
}

// Checks both ways out of deferral: "7" reaches the widget through an explicit flush, "8" through
// endRun with no flush before it.
TEST_F(ToolkitTest, DeferredSettingsReachTheWidgetAtFlushAndAtTheEndOfTheRun) {
  desktop.beginRun();
  box.setText("7");
  box.setEnabled(false);
  EXPECT_EQ(box.Text(), "7") << "the control holds the new state at once";
  EXPECT_EQ(edit(box)->text(), "") << "the widget waits for the frame";
  desktop.flush();
  EXPECT_EQ(edit(box)->text(), "7");
  EXPECT_FALSE(box.widget()->isEnabled());
  box.setText("8");
  desktop.endRun();
  EXPECT_EQ(edit(box)->text(), "8");
  EXPECT_FALSE(desktop.deferring());
}

// A number written on demand, counting how often its digits are written.
int digitsWritten = 0;
// Writes the digits without a terminating null and returns their count. The caller's buffer must
// have room for them. It is passed as a template argument and has no state of its own, hence the
// global counter.
size_t writeCounted(const int& v, char* out) {
  ++digitsWritten;
  const std::string t = std::to_string(v);
  t.copy(out, t.size());
  return t.size();
}
DeferredText numberText(int v) { return DeferredText::of<int, writeCounted>(v); }

// No Change handler is bound here, so nothing needs the digits when a text is set. Of the 4000
// texts set in the loop only the last four are ever written, one for each property.
TEST_F(ToolkitTest, ADeferredTextIsWhatEveryReaderSeesAndIsWrittenOnlyWhenRead) {
  Label label{"label"};
  desktop.registerControl(&label);
  WidgetBinder::create(label, window.widget());
  // The counter is global and keeps its value between tests in one process, so it starts again
  // here.
  digitsWritten = 0;
  Desktop::RunScope run(desktop);
  for (int step = 1; step <= 1000; ++step) {
    box.setText(numberText(step));
    multi.setText(numberText(-step));
    label.setCaption(numberText(step * 2));
    other.setToolTipText(numberText(step * 3));
  }
  EXPECT_EQ(digitsWritten, 0) << "nothing read them yet";
  EXPECT_EQ(box.Text(), "1000");
  // The second read must use the digits already written, or the count below would be 5.
  EXPECT_EQ(box.Text(), "1000");
  EXPECT_EQ(multi.Text(), "-1000");
  EXPECT_EQ(label.Caption(), "2000");
  EXPECT_EQ(other.ToolTipText(), "3000");
  EXPECT_EQ(digitsWritten, 4) << "each written once, when first read";
  label.setCaption(numberText(99));
  // Asked for during the run, before any flush, so the caption has to be supplied on this request.
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(label.widget());
  ASSERT_NE(heard, nullptr);
  EXPECT_EQ(heard->text(QAccessible::Value).toStdString(), "99")
      << "assistive technology hears the caption the step set";
  std::string shown;
  // Reads the widgets and not the controls, to show what a user would see behind the box. The 7
  // and the 99 were set after the loop, while -1000 and 3000 are its last values.
  desktop.setMessageBoxHandler([&](const std::string&, int) {
    shown = edit(box)->text().toStdString() + " " +
            qobject_cast<QPlainTextEdit*>(multi.widget())->toPlainText().toStdString() + " " +
            qobject_cast<QLabel*>(label.widget())->text().toStdString() + " " +
            other.widget()->toolTip().toStdString();
    return kAnswerOk;
  });
  box.setText(numberText(7));
  desktop.MsgBox("Continue?", kMbOkCancelExclamation);
  EXPECT_EQ(shown, "7 -1000 99 3000")
      << "a message box shows the window with the deferred texts written";
}

TEST_F(ToolkitTest, ADeferredTextRaisesChangeBeforeTheSetterReturnsWhenAHandlerIsBound) {
  Desktop::RunScope run(desktop);
  std::vector<std::string> seen;
  // A bound handler makes the difference: the text has to be written and compared at once, since
  // Change is raised only for a text that differs.
  box.Change = [&] { seen.push_back(box.Text()); };
  box.setText(numberText(5));
  EXPECT_EQ(seen, (std::vector<std::string>{"5"})) << "the handler ran at once and saw the text";
  box.setText(numberText(5));
  box.setText(numberText(6));
  EXPECT_EQ(seen, (std::vector<std::string>{"5", "6"})) << "the same text again raises nothing";
}

TEST_F(ToolkitTest, ADeferredTextKeepsTheSelectionRuleOfAStringSetting) {
  box.setText("12345");
  box.setSelStart(1);
  box.setSelLength(3);
  Desktop::RunScope run(desktop);
  box.setText(numberText(12345));
  EXPECT_EQ(box.SelStart(), 1) << "the same text keeps the selection";
  EXPECT_EQ(box.SelLength(), 3);
  // Neither text is read in between. Comparing only the last text read with the new one would find
  // "12345" twice and wrongly keep the selection, so the passing change to 9 has to count.
  box.setText(numberText(9));
  box.setText(numberText(12345));
  EXPECT_EQ(box.Text(), "12345");
  EXPECT_EQ(box.SelStart(), 0) << "the text changed in between, which put the caret first";
  EXPECT_EQ(box.SelLength(), 0);
}

TEST_F(ToolkitTest, AMessageBoxShowsTheWindowUpToDate) {
  std::string shownText;
  // Runs while the run is still deferring, so the widget can hold the new text only if MsgBox
  // brought it up to date first.
  desktop.setMessageBoxHandler([&](const std::string&, int) {
    shownText = edit(box)->text().toStdString();
    return kAnswerCancel;
  });
  Desktop::RunScope run(desktop);
  box.setText("before the box");
  EXPECT_EQ(desktop.MsgBox("Continue?", kMbOkCancelExclamation), kAnswerCancel);
  EXPECT_EQ(shownText, "before the box");
}

TEST_F(ToolkitTest, DuringARunPendingEventsArePolledOftenButWidgetsSyncOncePerFrame) {
  Desktop::RunScope run(desktop);
  bool clicked = false;
  // A zero timer fires only when events are processed, so it stands in for a waiting click.
  QTimer::singleShot(0, [&] { clicked = true; });
  const auto start = Desktop::Clock::now();
  const auto elapsed = [&] { return Desktop::Clock::now() - start; };
  // The two-second limit ends the loop if events are never polled, and the assertion after it then
  // fails.
  while (!clicked && elapsed() < std::chrono::seconds(2)) {
    box.setText(std::to_string(elapsed().count()));
    desktop.processPendingEvents();
  }
  ASSERT_TRUE(clicked);
  EXPECT_LT(elapsed(), std::chrono::milliseconds(50))
      << "a posted click waits at most a poll interval";
  const auto frames0 = desktop.framesSynced();
  const auto spinStart = Desktop::Clock::now();
  while (Desktop::Clock::now() - spinStart < std::chrono::milliseconds(100)) {
    // A new text each round means there is always something to sync, so only the frame limit can
    // hold the count down.
    box.setText(std::to_string((Desktop::Clock::now() - spinStart).count()));
    desktop.processPendingEvents();
  }
  const auto frames = desktop.framesSynced() - frames0;
  EXPECT_GE(frames, 3);
  // In whole numbers 100 / 16 is 6, and one more allows for a frame at the edge of the interval,
  // so at most 7 syncs.
  EXPECT_LE(frames, 100 / 16 + 1) << "at most one sync per display frame";
}

TEST_F(ToolkitTest, TerminateRunsTheClosersFirstAndThenNoHandlerRuns) {
  desktop.addCloser([&] { log.push_back("closed file"); });
  int changes = 0;
  box.Change = [&] { ++changes; };
  desktop.terminate();
  // The second call must do nothing, neither run the closer again nor log again.
  desktop.terminate();
  EXPECT_EQ(log, (std::vector<std::string>{"closed file", "terminated"})) << "once, closers first";
  EXPECT_TRUE(desktop.terminated());
  // Setting a text is still allowed after termination, but its Change handler no longer runs.
  box.setText("after");
  EXPECT_EQ(changes, 0);
}

TEST_F(ToolkitTest, ProgramFolderHasNoTrailingSeparator) {
  // A new desktop on which no folder was set shows the default, the directory of the executable.
  // The fixture's QApplication must exist for Qt to know it.
  Desktop fresh;
  EXPECT_FALSE(fresh.programFolder().empty());
  EXPECT_NE(fresh.programFolder().back(), '/');
  EXPECT_EQ(fresh.programFolder(), QCoreApplication::applicationDirPath().toStdString());
}

}  // namespace
}  // namespace qv::tk
