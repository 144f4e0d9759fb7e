// The main window as a user meets it: its state when it first shows, the lists,
// Tab and access keys, Enter, closing, the pictures and what a screen reader hears.

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <string>
#include <vector>

#include "form/layout.h"
#include "support/ui_fixture.h"
#include "ui/pictures.h"

namespace qv {
namespace {

// Drives the main window with synthetic keys, typing, clicks and property setters, then reads the
// result back from the wrapper controls, from the Qt widgets behind them, or from both, so that
// the two sides cannot drift apart. The fixture supplies the window, its controls, the engine and
// the record of message boxes. Tests of access keys, Enter and message box kinds are driven by
// tables of cases, while the picture tests need no window and scan pixels. Where a call blocks
// until a run or a box ends, a zero timer is queued first, so that its lambda acts from inside
// that call.
class WindowTest : public test::UiTest {};

TEST_F(WindowTest, FirstShowsAsLoadLeavesIt) {
  EXPECT_EQ(c().cbType.ListIndex(), 0);
  EXPECT_EQ(c().cbType.Text(), "Zeta");
  EXPECT_TRUE(c().cbType.hasFocus());
  EXPECT_EQ(c().cbSequence.ListIndex(), 0);
  EXPECT_EQ(c().cbSequence.Text(), "1 + x + x + x + ...");
  EXPECT_EQ(c().ckReciprocal.Value(), 1);
  EXPECT_EQ(c().ckPrime.Value(), 0);
  EXPECT_EQ(c().ckSqrt.Value(), 0);
  // Both the wrapper's flag and the widget's own state must say enabled; a flag that never reached
  // Qt would fail here.
  for (tk::Control* on : std::initializer_list<tk::Control*>{
           &c().txNum, &c().lbNum, &c().txDivisor, &c().lbDivisor, &c().txDenom, &c().txInterval,
           &c().lbInterval, &c().Command1, &c().Command2, &c().Command3})
    EXPECT_TRUE(on->Enabled() && on->widget()->isEnabled()) << on->name() << " should be enabled";
  EXPECT_EQ(c().txNum.Text(), "1");
  EXPECT_EQ(c().txDenom.Text(), "2");
  EXPECT_FALSE(c().txDenom.Locked());
  EXPECT_FALSE(c().txDenom.FontItalic());
  EXPECT_EQ(c().txDenom.ToolTipText(), "Natural number series");
  // The wrapper's tooltip was checked just above; this asks the widget, which is what the user
  // sees.
  EXPECT_EQ(c().txDenom.widget()->toolTip(), "Natural number series");
  EXPECT_EQ(c().txPower.Text(), "2");
  EXPECT_EQ(c().txPower.ToolTipText(), "For harmonic series, set the exponent to 1");
  EXPECT_EQ(c().txInterval.Text(), "1");
  EXPECT_EQ(c().txSteps.Text(), "1000000");
  EXPECT_EQ(c().txMultE.Text(), "1");
  EXPECT_EQ(c().txMultP.Text(), "1");
  for (tk::TextBox* empty : {&c().txEnd, &c().txProduct, &c().txDivisor})
    EXPECT_EQ(empty->Text(), "") << empty->name();
  EXPECT_EQ(c().lbSteps.Caption(), "");
  EXPECT_EQ(c().lbZero.Caption(), "");
  EXPECT_FALSE(c().txFunction.widget()->isVisible());
  EXPECT_FALSE(c().lbInfinity.widget()->isVisible());
  EXPECT_EQ(c().Command3.Caption(), "&End/Clear");
}

TEST_F(WindowTest, ListsHoldTheirEntriesCharacterForCharacter) {
  const std::vector<std::string> types = {"Zeta", "Factorial", "Fibonacci"};
  const std::vector<std::string> patterns = {
      "1 + x + x + x + ...", "1 - x + x - x + ...", "1 + x - x + x - ...", "+ x + x + x + ...",
      "- x + x - x + ...",   "+ x - x + x - ...",   "1 * x * x * x * ..."};
  // Returns the wrapper's entries after comparing each with the widget's. The checks inside are
  // EXPECT because ASSERT cannot be used in a lambda that returns a value; if the counts differ,
  // itemText gives an empty string for an index beyond the end.
  const auto entries = [](tk::ComboBox& box) {
    std::vector<std::string> out;
    auto* w = qobject_cast<QComboBox*>(box.widget());
    EXPECT_EQ(w->count(), box.ListCount()) << box.name() << ": the widget shows every entry";
    for (int i = 0; i < box.ListCount(); ++i) {
      out.push_back(box.List(i));
      EXPECT_EQ(w->itemText(i).toStdString(), box.List(i));
    }
    return out;
  };
  EXPECT_EQ(entries(c().cbType), types);
  EXPECT_EQ(entries(c().cbSequence), patterns);
}

TEST_F(WindowTest, TabVisitsTheControlsInTabIndexOrder) {
  const std::vector<std::string> order = {
      "ckReciprocal", "ckPrime",   "cbSequence", "txInterval", "txNum",    "txDenom",  "txPower",
      "txSteps",      "Command1",  "Command2",   "Command3",   "txMultE",  "cmdMultE", "ckSqrt",
      "txEnd",        "txDivisor", "txProduct",  "txMultP",    "cmdMultP", "cbType"};
  std::vector<std::string> visited;
  // The walk relies on cbType having the focus at the start: it is last in the order, so the first
  // Tab wraps to ckReciprocal and the twentieth comes back to cbType.
  for (size_t i = 0; i < order.size(); ++i) {
    pressKey(Qt::Key_Tab);
    visited.push_back(focusedName());
  }
  EXPECT_EQ(visited, order) << "txFunction is hidden and skipped";
}

TEST_F(WindowTest, TabFromTheStepsReachesTheCommandsThenTheResultMultiplier) {
  c().txSteps.SetFocus();
  std::vector<std::string> visited;
  for (int i = 0; i < 4; ++i) {
    pressKey(Qt::Key_Tab);
    visited.push_back(focusedName());
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"Command1", "Command2", "Command3", "txMultE"}));
}

TEST_F(WindowTest, TabPassesOverDisabledControls) {
  c().ckReciprocal.setValue(0);  // disables txNum, lbNum, txDivisor, lbDivisor
  c().txInterval.SetFocus();
  pressKey(Qt::Key_Tab);
  // In the full order txNum stands between txInterval and txDenom, so one press landing on txDenom
  // proves that it was skipped.
  EXPECT_EQ(focusedName(), "txDenom");
}

struct AccessKey {
  Qt::Key key;
  const char* target;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Qt's letter keys have the codes of the capital letters, so the cast yields the letter: Key_A
// with txInterval prints as AltA_txInterval.
void PrintTo(const AccessKey& k, std::ostream* os) {
  *os << "Alt" << char(k.key) << '_' << k.target;
}

// UiTest already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class AccessKeyTest : public test::UiTest, public ::testing::WithParamInterface<AccessKey> {};

TEST_P(AccessKeyTest, LabelKeyHandsTheFocusToTheNextControl) {
  pressKey(GetParam().key, Qt::AltModifier);
  // Waits for the focus instead of reading it once, since the move may come only after the key
  // press has returned.
  EXPECT_TRUE(waitUntil([&] { return focusedName() == GetParam().target; }))
      << "focus is on " << focusedName();
}

INSTANTIATE_TEST_SUITE_P(
    Labels, AccessKeyTest,
    ::testing::Values(AccessKey{Qt::Key_A, "txInterval"}, AccessKey{Qt::Key_N, "txNum"},
                      AccessKey{Qt::Key_D, "txDenom"}, AccessKey{Qt::Key_X, "txPower"},
                      AccessKey{Qt::Key_M, "txSteps"}, AccessKey{Qt::Key_S, "txEnd"},
                      AccessKey{Qt::Key_V, "txDivisor"}));

TEST_F(WindowTest, ADisabledLabelsKeyDoesNothing) {
  c().ckReciprocal.setValue(0);
  // Establishes that unchecking the box really disabled the label, without which the rest would
  // test something else.
  ASSERT_FALSE(c().lbNum.widget()->isEnabled());
  c().txSteps.SetFocus();
  pressKey(Qt::Key_N, Qt::AltModifier);
  // Nothing is expected to happen, so there is no condition to wait for; the fixed pause gives a
  // wrong focus move time to show itself.
  QTest::qWait(50);
  EXPECT_EQ(focusedName(), "txSteps");
}

TEST_F(WindowTest, ButtonAndCheckBoxKeysClickThem) {
  int iterate = 0;
  // The counter takes the place of the button's action, so the key press is observed without
  // running an iteration.
  c().Command2.Click = [&] { ++iterate; };
  pressKey(Qt::Key_I, Qt::AltModifier);
  EXPECT_TRUE(waitUntil([&] { return iterate == 1; }));
  pressKey(Qt::Key_P, Qt::AltModifier);
  EXPECT_TRUE(waitUntil([&] { return c().ckPrime.Value() == 1; })) << "Alt+P clicks ckPrime";
}

TEST_F(WindowTest, RepeatedKeysMoveTheFocusInTurn) {
  // E belongs to "S&equence" and "&End/Clear": each press moves to the next owner.
  std::vector<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    pressKey(Qt::Key_E, Qt::AltModifier);
    // Lets the focus settle before it is recorded and before the next press moves it on.
    QTest::qWait(20);
    seen.push_back(focusedName());
  }
  // Which owner comes first is left open; only visiting both matters. Capitals sort before small
  // letters, hence Command3 ahead of cbSequence.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"Command3", "cbSequence"}));
}

// One case: the control that has the focus when Enter is pressed, and the button whose click is
// expected, both by name.
struct EnterCase {
  const char* focus;
  const char* clicked;
};

void PrintTo(const EnterCase& e, std::ostream* os) { *os << e.focus << "_clicks_" << e.clicked; }

class EnterKeyTest : public test::UiTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterKeyTest, EnterClicksTheDefaultButtonUnlessAnotherButtonHasTheFocus) {
  std::vector<std::string> clicks;
  // All three buttons record into one list, so a click on the wrong button shows up as well as a
  // missing one. The pointer is captured by value because it changes with each pass.
  for (tk::CommandButton* b : {&c().Command1, &c().Command2, &c().Command3})
    b->Click = [&clicks, b] { clicks.push_back(b->name()); };
  tk::Control* start = nullptr;
  // Turns the case's name into a control. A control newly used in the table below must be added to
  // this list too, or start stays null and the test stops.
  for (tk::Control* k : std::initializer_list<tk::Control*>{
           &c().txNum, &c().txSteps, &c().cbType, &c().cbSequence, &c().ckPrime, &c().Command1,
           &c().Command2, &c().Command3})
    if (k->name() == GetParam().focus) start = k;
  ASSERT_NE(start, nullptr);
  start->SetFocus();
  ASSERT_EQ(focusedName(), GetParam().focus);
  pressKey(Qt::Key_Return);
  // Comparing the whole list demands exactly one click: a second one, even from the right button,
  // fails.
  EXPECT_EQ(clicks, std::vector<std::string>{GetParam().clicked});
}

INSTANTIATE_TEST_SUITE_P(
    Focus, EnterKeyTest,
    ::testing::Values(EnterCase{"txNum", "Command1"}, EnterCase{"txSteps", "Command1"},
                      EnterCase{"cbType", "Command1"}, EnterCase{"cbSequence", "Command1"},
                      EnterCase{"ckPrime", "Command1"}, EnterCase{"Command1", "Command1"},
                      EnterCase{"Command2", "Command2"}, EnterCase{"Command3", "Command3"}));

TEST_F(WindowTest, EnterInTheProductBoxClicksNothing) {
  int clicks = 0;
  // Command1 is the one to watch, being the button Enter clicks from the other input controls.
  c().Command1.Click = [&] { ++clicks; };
  c().txProduct.SetFocus();
  pressKey(Qt::Key_Return);
  EXPECT_EQ(clicks, 0);
}

TEST_F(WindowTest, ReadOnlyBoxesTakeTheFocusButNoTyping) {
  for (tk::TextBox* box : {&c().txEnd, &c().txDivisor, &c().txProduct}) {
    box->SetFocus();
    // Without the focus the typed text would go elsewhere, and the empty box would prove nothing.
    ASSERT_TRUE(box->hasFocus()) << box->name();
    typeText("12");
    EXPECT_EQ(box->Text(), "") << box->name();
  }
}

TEST_F(WindowTest, TheProductBoxWrapsItsTextAndShowsOnlyTheFirstLine) {
  // Longer than any term a run shows (those fit on the line), to see the wrapping.
  c().txProduct.setText("0.00000000002499975000187498750000000000249997500018749875");
  auto* edit = qobject_cast<QPlainTextEdit*>(c().txProduct.widget());
  ASSERT_NE(edit, nullptr) << "txProduct is a multi-line box";
  // The text has no line break, so it is a single block, and the lines counted here come from
  // wrapping alone.
  const QTextLayout* layout = edit->document()->firstBlock().layout();
  ASSERT_GT(layout->lineCount(), 1) << "the text wraps inside the box";
  const int line = edit->fontMetrics().lineSpacing();
  // The visible height must lie between one and two line spacings: the first line shows whole, the
  // second not completely.
  EXPECT_GE(edit->viewport()->height(), line);
  EXPECT_LT(edit->viewport()->height(), 2 * line) << "nothing of the second line shows";
  // Guards against a wrap at an early break, such as just after the decimal point, which would
  // leave almost nothing visible.
  EXPECT_GT(layout->lineAt(0).textLength(), 20)
      << "the first line holds as much of the number as fits";
}

TEST_F(WindowTest, TheStepsBoxTakesAtMost24Characters) {
  c().txSteps.SetFocus();
  // Puts the caret behind the initial 1000000. Its 7 characters leave room for 17 of the 30 nines,
  // and the other 13 are dropped.
  pressKey(Qt::Key_End);
  typeText(QString(30, '9'));
  EXPECT_EQ(c().txSteps.Text().size(), 24u);
}

TEST_F(WindowTest, ClosingTheWindowTerminatesAtOnceWithoutAQuestion) {
  form().widget()->close();
  EXPECT_TRUE(terminated());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(WindowTest, ClosingDuringARunEndsItWithoutAnotherStepOrMessage) {
  // A checkpoint far beyond the first processing of events, on any machine; an
  // engine that ignored the close would ask there.
  c().txSteps.setText("100000000");
  std::string stepsAtClose;
  // Queued before the click because the click returns only when the run is over; the timer fires
  // when the run first processes events.
  QTimer::singleShot(0, form().widget(), [&] {
    ASSERT_TRUE(engine().running()) << "the run should be executing";
    // Must be read before the close, as it is the reference for the last check.
    stepsAtClose = c().lbSteps.Caption();
    form().widget()->close();
  });
  click(c().Command1);
  EXPECT_TRUE(terminated());
  // The streamed text is evaluated only when the check fails, and then the list has a front
  // element.
  EXPECT_TRUE(boxes().empty()) << boxes().front().text;
  EXPECT_FALSE(engine().running());
  EXPECT_EQ(c().lbSteps.Caption(), stepsAtClose) << "no step after the close";
}

TEST_F(WindowTest, EscapeBeforeAnyRunTerminates) {
  pressKey(Qt::Key_Escape);
  EXPECT_TRUE(terminated());
}

TEST_F(WindowTest, TheWindowHasItsFixedClientAreaAndCaption) {
  QWidget* w = form().widget();
  EXPECT_EQ(w->windowTitle(), "Quorvane");
  // A widget's size leaves out the window frame, so this is the client area.
  EXPECT_EQ(w->size(), QSize(327, 286));
  EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the user cannot resize it";
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w->windowIcon().isNull());
}

TEST_F(WindowTest, TheZeroMarkIsRedInTahomaOrItsClosestMatch) {
  auto* label = qobject_cast<QLabel*>(c().lbZero.widget());
  const QFont f = label->font();
  // This is the family asked for, not the one found, so the check holds on machines without
  // Tahoma; the QFontInfo check below looks at the matched face.
  EXPECT_EQ(f.families().value(0), "Tahoma");
  EXPECT_DOUBLE_EQ(f.pointSizeF(), 9.75);
  EXPECT_FALSE(f.bold() || f.italic());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_FALSE(QFontInfo(f).family().isEmpty()) << "font matching found a face";
}

TEST_F(WindowTest, EveryInputAndOutputHasAnAccessibleName) {
  // Walks the layout table, so a control added there is checked without touching this test.
  // Frames, lines and caption labels are passed over; of the labels only lbSteps and lbZero count,
  // because they show results.
  for (const ControlRow& row : windowLayout()) {
    tk::Control& control = row.control(c());
    if (dynamic_cast<tk::Frame*>(&control) || dynamic_cast<tk::Line*>(&control)) continue;
    if (dynamic_cast<tk::Label*>(&control) && &control != &c().lbSteps && &control != &c().lbZero)
      continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control.widget());
    ASSERT_NE(a, nullptr) << control.name();
    const QString name = a->text(QAccessible::Name);
    EXPECT_FALSE(name.isEmpty()) << control.name() << " has no accessible name";
    // An ampersand marks the access key in a caption and must not reach the spoken name.
    EXPECT_FALSE(name.contains('&')) << control.name() << ": " << name.toStdString();
  }
}

TEST_F(WindowTest, OutputLabelsGiveAssistiveTechnologyWhatTheyShow) {
  // Returns the accessible name and text of a label. A missing text interface is reported without
  // stopping, which is why the next statement tests the pointer again.
  const auto heard = [](tk::Label& label) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label.widget());
    EXPECT_NE(a->textInterface(), nullptr) << label.name() << " has a text interface";
    const QString text =
        a->textInterface() ? a->textInterface()->text(0, a->textInterface()->characterCount()) : "";
    EXPECT_EQ(text, a->text(QAccessible::Value)) << label.name() << ": its text and value agree";
    return std::pair(a->text(QAccessible::Name).toStdString(), text.toStdString());
  };
  using Heard = std::pair<std::string, std::string>;
  c().txMultP.setText("0");  // the first term is below the zero threshold: one step, then "~0"
  click(c().Command1);
  EXPECT_EQ(heard(c().lbSteps), (Heard{"Steps", "1"}));
  EXPECT_EQ(heard(c().lbZero), (Heard{"Approaching zero", "~0"}));
  // After the finished run this button clears both outputs; their names must stay while their
  // texts become empty.
  click(c().Command3);
  EXPECT_EQ(heard(c().lbSteps), (Heard{"Steps", ""}));
  EXPECT_EQ(heard(c().lbZero), (Heard{"Approaching zero", ""}));
  EXPECT_EQ(heard(c().lbNum), (Heard{"Num.", "Num."})) << "a caption label is named by its caption";
}

// A kind passed to MsgBox with the icon it must show. hasCancel also decides which button the test
// presses and which answer it expects.
struct BoxKind {
  int kind;
  QMessageBox::Icon icon;
  bool hasCancel;
};

void PrintTo(const BoxKind& b, std::ostream* os) { *os << "kind" << b.kind; }

class RealMessageBoxTest : public test::UiTest, public ::testing::WithParamInterface<BoxKind> {};

TEST_P(RealMessageBoxTest, IsModalTitledQuorvaneWithTheKindsIconAndButtons) {
  // With the handler removed, MsgBox has to open a real box, which the lambda then finds as the
  // active modal widget.
  desktop().setMessageBoxHandler(nullptr);
  // Queued first because MsgBox blocks until it is answered; the timer fires in the box's own
  // event loop. GetParam is static, so the lambda needs no capture.
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr) << "no modal message box";
    EXPECT_EQ(box->windowTitle(), "Quorvane");
    EXPECT_EQ(box->text(), "Continue?");
    EXPECT_EQ(box->icon(), GetParam().icon);
    EXPECT_EQ(box->button(QMessageBox::Cancel) != nullptr, GetParam().hasCancel);
    QAbstractButton* answer =
        GetParam().hasCancel ? box->button(QMessageBox::Cancel) : box->button(QMessageBox::Ok);
    // Closes the box and lets MsgBox return; without an answer the test would hang.
    answer->click();
  });
  EXPECT_EQ(desktop().MsgBox("Continue?", GetParam().kind),
            GetParam().hasCancel ? tk::kAnswerCancel : tk::kAnswerOk);
}

// The warning icon appears both with and without Cancel, so the buttons are tested independently
// of the icon.
INSTANTIATE_TEST_SUITE_P(Kinds, RealMessageBoxTest,
                         ::testing::Values(BoxKind{tk::kMbOk, QMessageBox::NoIcon, false},
                                           BoxKind{tk::kMbError, QMessageBox::Critical, false},
                                           BoxKind{tk::kMbExclamation, QMessageBox::Warning, false},
                                           BoxKind{tk::kMbOkCancelExclamation, QMessageBox::Warning,
                                                   true}));

TEST(Pictures, TheIconIsABlackZetaOnAnOpaqueWhiteSquare) {
  const QImage icon = zetaIcon();
  ASSERT_EQ(icon.size(), QSize(16, 16));
  int black = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const QColor p = icon.pixelColor(x, y);
      EXPECT_EQ(p.alpha(), 255) << "no transparent pixel at " << x << "," << y;
      EXPECT_EQ(p.red(), p.green()) << "black, white and greys only";
      // Lightness runs from 0 to 255, so only the darkest quarter counts as black and the paler
      // greys of smoothed edges do not.
      if (p.lightness() < 64) ++black;
    }
  EXPECT_GT(black, 8);
  EXPECT_EQ(icon.pixelColor(0, 0), QColor(Qt::white));
}

TEST(Pictures, TheInfinitySignIsRedThirteenByNineInTheMiddleOfATransparentImage) {
  const QImage image = infinityPicture();
  ASSERT_EQ(image.size(), QSize(21, 17));
  QRect drawn;
  bool pureRed = false;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 21; ++x) {
      const QColor p = image.pixelColor(x, y);
      // Masked pixels are left out, so the rectangle collected below bounds only what is drawn.
      if (p.alpha() == 0) continue;
      EXPECT_EQ(p.alpha(), 255) << "a pixel is either masked or opaque";
      EXPECT_GE(p.red(), p.green()) << "red and pale red only";
      pureRed = pureRed || p == QColor(252, 2, 4);
      // The rectangle starts null, and uniting a null rectangle with another gives the other; from
      // then on it grows to the bounding box.
      drawn |= QRect(x, y, 1, 1);
    }
  EXPECT_TRUE(pureRed);
  EXPECT_EQ(drawn.size(), QSize(13, 9));
  // A 13 by 9 sign in 21 by 17 leaves 4 pixels on each side: columns 4 to 16 and rows 4 to 12,
  // whose middle is (10, 8).
  EXPECT_EQ(drawn.center(), QPoint(10, 8));
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

}  // namespace
}  // namespace qv
