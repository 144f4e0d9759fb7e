#pragma once
// The shared fixture of the UI and engine tests: one real Form1 per test, shown,
// with every seam that would leave the test process replaced.
//
//   class MyTest : public qv::test::UiTest {};
//   TEST_F(MyTest, ...) {
//     expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
//     click(c().Command1);                 // a real mouse click on the widget
//     EXPECT_EQ(c().lbSteps.Caption(), "1000000");
//   }
//
// What it provides:
//   - the offscreen platform unless QT_QPA_PLATFORM is set; one QApplication for
//     the test binary;
//   - form(), c() (its controls), engine(), desktop(): a fresh Form1 per test, loaded,
//     shown, active, the focus on cbType;
//   - programFolder(): a temporary folder the desktop reports as the program's;
//   - message boxes: expectBox(text, kind, answer) scripts the next box (first in,
//     first out; an empty text matches any text). A box nobody scripted fails the
//     test with its text and is answered Cancel (kind 49) or OK. boxes() lists every
//     box shown. A scripted box never shown fails the test at its end;
//   - terminate: recorded, not executed; terminated() tells whether it ran;
//   - a watchdog that fails the test and closes any modal dialog that opens outside
//     the message-box seam, instead of hanging;
//   - click(control), pressKey(key, modifiers), typeText(text): real input through
//     QTest to the control's widget or to the focused widget; focused() is the
//     control that has the focus; waitUntil(condition) processes events until the
//     condition holds (fails after a timeout).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/message_box_script.h"
#include "support/test_application.h"
#include "toolkit/widgets.h"
#include "ui/main_window.h"

namespace qv::test {

// Where a user clicks a control: the middle of its widget, a check box on its box.
inline QPoint clickPointOf(tk::Control& control) {
  QWidget* w = control.widget();
  const bool isCheckBox = dynamic_cast<tk::CheckBox*>(&control) != nullptr;
  return isCheckBox ? QPoint(6, w->height() / 2) : w->rect().center();
}

inline void clickControl(tk::Control& control, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::mouseClick(control.widget(), Qt::LeftButton, modifiers, clickPointOf(control));
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    ASSERT_TRUE(folder_.isValid());
    form_ = std::make_unique<Form1>();
    installSeams();
    form_->show();
    form_->widget()->activateWindow();  // no window manager does it under Xvfb
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_->widget())) << "the window never became active";
    ASSERT_TRUE(QTest::qWaitFor([this] { return c().cbType.hasFocus(); }))
        << "cbType has no focus after show";
    watchdog_.setInterval(50);
    QObject::connect(&watchdog_, &QTimer::timeout, [] { closeUnexpectedDialog(); });
    watchdog_.start();
  }

  void TearDown() override {
    watchdog_.stop();
    boxes_.checkAllShown();
    form_.reset();
  }

  Form1& form() { return *form_; }
  WindowControls& c() { return form_->controls(); }
  SeriesEngine& engine() { return form_->engine(); }
  tk::Desktop& desktop() { return form_->desktop(); }
  std::string programFolder() const { return folder_.path().toStdString(); }

  void expectBox(std::string text, int kind, int answer = tk::kAnswerOk) {
    boxes_.expect(std::move(text), kind, answer);
  }
  const std::vector<ShownBox>& boxes() const { return boxes_.shown(); }
  bool terminated() const { return terminateCalls_ > 0; }

  // A left click in the middle of the control's widget (a check box: on its box).
  void click(tk::Control& control) {
    ASSERT_NE(control.widget(), nullptr) << control.name() << " has no widget";
    clickControl(control);
  }
  void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target(), key, modifiers);
  }
  void typeText(const QString& text) { QTest::keyClicks(target(), text); }
  tk::Control* focused() const { return tk::WidgetBinder::controlOf(QApplication::focusWidget()); }
  std::string focusedName() const {
    tk::Control* f = focused();
    return f ? f->name() : std::string("(none)");
  }
  bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
  }

 private:
  void installSeams() {
    tk::Desktop& d = form_->desktop();
    d.setProgramFolder(programFolder());
    d.setTerminateHandler([this] { ++terminateCalls_; });
    d.setMessageBoxHandler(
        [this](const std::string& text, int kind) { return boxes_.answer(text, kind); });
  }

  QWidget* target() const {
    QWidget* f = QApplication::focusWidget();
    return f ? f : form_->widget();
  }

  static void closeUnexpectedDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    ADD_FAILURE() << "unexpected modal dialog \"" << modal->windowTitle().toStdString() << "\"";
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  }

  QTemporaryDir folder_;
  std::unique_ptr<Form1> form_;
  MessageBoxScript boxes_;
  int terminateCalls_ = 0;
  QTimer watchdog_;
};

}  // namespace qv::test
