#pragma once
// The engine's tests run on a session without widgets (engine/session.h), as the
// command line does: no Qt, no window. A click, a key and the focus are what the
// window makes of them for the engine; tests of real clicks and keys on widgets
// are the window's (tests/ui).
//
//   class MyTest : public qv::test::EngineTest {};
//   TEST_F(MyTest, ...) {
//     expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
//     test();                              // clicks Test
//     EXPECT_EQ(c().lbSteps.Caption(), "1000000");
//   }
//
// What it provides:
//   - session(), c() (its controls), engine(), desktop(): a fresh session per test,
//     loaded, the focus on cbType, as the window is after its first show;
//   - programFolder(): a temporary folder the desktop reports as the program's;
//   - message boxes: expectBox(text, kind, answer) scripts the next box (first in,
//     first out; an empty text matches any text). A box nobody scripted fails the
//     test with its text and is answered Cancel (kind 49) or OK. boxes() lists every
//     box shown. A scripted box never shown fails the test at its end;
//   - terminate: recorded, not executed; terminated() tells whether it ran;
//   - click(control): the control takes the focus, as its widget does under the
//     mouse, then a button clicks and a check box turns over; a disabled or hidden
//     control takes no click. pressKey(code, shift): the window's key preview
//     (Form1_KeyDown), then the focused text box's KeyDown. focusedName() names the
//     control that has the focus;
//   - whenEventsRun(action): the action waits, as a click queued for the window
//     would, for the next look at the event queue (inside a running call: its next
//     poll); waitUntil(condition) looks at the queue until the condition holds.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands.h"
#include "engine/session.h"
#include "support/engine_steps.h"
#include "support/message_box_script.h"
#include "support/temporary_folder.h"

namespace qv::test {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.valid());
    session_ = std::make_unique<Session>();
    installSeams();
    session_->load();
    c().cbType.SetFocus();
  }

  void TearDown() override {
    boxes_.checkAllShown();
    session_.reset();
  }

  Session& session() { return *session_; }
  WindowControls& c() { return session_->controls(); }
  SeriesEngine& engine() { return session_->engine(); }
  tk::Desktop& desktop() { return session_->desktop(); }
  std::string programFolder() const { return folder_.path(); }

  void expectBox(std::string text, int kind, int answer = tk::kAnswerOk) {
    boxes_.expect(std::move(text), kind, answer);
  }
  const std::vector<ShownBox>& boxes() const { return boxes_.shown(); }
  bool terminated() const { return terminateCalls_ > 0; }

  void click(tk::Control& control) {
    if (!control.Enabled() || !control.Visible()) return;
    control.SetFocus();
    if (auto* button = dynamic_cast<tk::CommandButton*>(&control)) {
      button->click();
    } else if (auto* box = dynamic_cast<tk::CheckBox*>(&control)) {
      box->setValue(box->Value() == 1 ? 0 : 1);
    }
  }
  void pressKey(int keyCode, int shift = 0) {
    Form1_KeyDown(engine(), keyCode, shift);
    if (desktop().terminated()) return;
    auto* box = dynamic_cast<tk::TextBox*>(desktop().focus());
    if (box && box->KeyDown) box->KeyDown(keyCode, shift);
  }
  tk::Control* focused() const { return session_->desktop().focus(); }
  std::string focusedName() const {
    tk::Control* f = focused();
    return f ? f->name() : std::string("(none)");
  }

  void whenEventsRun(std::function<void()> action) { queue_.actions.push_back(std::move(action)); }
  bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      queue_.processEvents();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  // The session's screen: an event queue of the test's actions, nothing to draw.
  struct ActionQueue : tk::Screen {
    void processEvents() override {
      std::deque<std::function<void()>> due;
      due.swap(actions);  // what an action queues runs at the next look
      for (auto& action : due) action();
    }
    void repaint() override {}
    int messageBox(const std::string&, int) override { return tk::kAnswerOk; }
    std::deque<std::function<void()>> actions;
  };

  void installSeams() {
    tk::Desktop& d = desktop();
    d.setScreen(&queue_);
    d.setProgramFolder(programFolder());
    d.setTerminateHandler([this] { ++terminateCalls_; });
    d.setMessageBoxHandler(
        [this](const std::string& text, int kind) { return boxes_.answer(text, kind); });
  }

  TemporaryFolder folder_;
  ActionQueue queue_;  // outlives the session, whose desktop it serves
  std::unique_ptr<Session> session_;
  MessageBoxScript boxes_;
  int terminateCalls_ = 0;
};

class EngineTest : public EngineSteps<SessionTest> {};

}  // namespace qv::test
