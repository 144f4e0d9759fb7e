// A seeded random user on the real window. It clicks every button and check box,
// chooses list entries, types anything into every text box, presses Up, Down, Tab,
// Enter, Escape, Ctrl, the F-keys and the access keys, in any order: also while a
// run executes (its actions then arrive through the run's processing of pending
// events) and while a message box is up. Message boxes are answered at random, some
// through a real modal box that the user answers by key or click. Escape or closing
// the window ends the program through the terminate seam, and a fresh window starts.
//
// After every action it checks what must always hold: Test, Iterate and End/Clear
// agree with the run's state (Idle, Running, Paused, Cleared), lbSteps shows ct, the
// inputs are locked exactly while blLocked holds, no message box is left open, the
// widgets show their controls' state once no run executes, a stop request ends the
// run after one more step, and every results file holds whole lines of its layout
// only.
//
//   monkey [actions] [seed]     default: 20000 actions, a seed from the clock
//
// It prints its seed; the same seed replays the same actions (runs poll their events
// at every step here, so what a run does between two actions does not depend on the
// machine's speed; only the Insight window, once F2 has opened it, redraws on timers
// and can shift a replay). QV_MONKEY_TRACE=1 prints every action as it is made. Exit code 0
// when every check held, 1 at the first that failed (with the last actions), 2 for a
// bad argument; a hang (no action for 60 s) aborts with the last actions.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The sanitizer's death callback exists only in a build with the address sanitizer
// (its runtime defines the function); the header alone is on every machine with GCC.
#if defined(__SANITIZE_ADDRESS__)
#define QV_HAVE_SANITIZER_CALLBACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_HAVE_SANITIZER_CALLBACK 1
#endif
#endif
#ifdef QV_HAVE_SANITIZER_CALLBACK
#include <sanitizer/common_interface_defs.h>
#endif

#include "form/layout.h"
#include "numeric/variant.h"
#include "results_file_check.h"
#include "support/ui_fixture.h"
#include "ui/main_window.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The last actions, for the report of a failure, a crash or a hang.
class ActionLog {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    if (trace_) std::fprintf(stderr, "%s\n", line.c_str());
    lines_.push_back(std::move(line));
    if (lines_.size() > kKept) lines_.pop_front();
  }
  void print() {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "last actions:\n");
    for (const std::string& l : lines_) std::fprintf(stderr, "  %s\n", l.c_str());
  }
  void setTrace(bool on) { trace_ = on; }

 private:
  static constexpr size_t kKept = 40;
  std::mutex mutex_;
  std::deque<std::string> lines_;
  bool trace_ = false;
};

ActionLog& actionLog() {
  static ActionLog log;
  return log;
}

std::atomic<uint64_t> gSeed{0};
std::atomic<long> gProgress{0};

void printReplayHint() {
  std::fprintf(stderr, "monkey: replay with: scripts/monkey <actions> %llu\n",
               static_cast<unsigned long long>(gSeed.load()));
}

#ifdef QV_HAVE_SANITIZER_CALLBACK
void onSanitizerDeath() {
  actionLog().print();
  printReplayHint();
}
#endif

class Monkey {
 public:
  Monkey(long actions, uint64_t seed) : target_(actions), rng_(seed) {}

  int run();

 private:
  // ---- the window ----
  void startWindow();
  void endWindow();
  Form1& form() { return *form_; }
  WindowControls& c() { return form_->controls(); }
  const RunState& s() { return form_->engine().state(); }
  bool terminated() const { return form_ && form_->desktop().terminated(); }

  // ---- randomness ----
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  template <class T>
  T& pickOf(const std::vector<T*>& v) {
    return *v[static_cast<size_t>(pick(static_cast<int>(v.size())))];
  }
  std::string randomText();
  std::string usualText(const tk::Control& box);

  // ---- actions ----
  void act(bool nested);
  void note(const std::string& what);
  void clickButton();
  void clickCheckBox();
  void typeIntoBox();
  void editKeys();
  void arrowKey();
  void chooseInList();
  void popupAction(QWidget* popup);
  void otherKey();
  void accessKey();
  void ctrlClickTest();
  void clickElsewhere();
  void closeWindow();
  void settle();
  QWidget* keyTarget();
  void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier);

  // ---- actions inside a run ----
  void armNudge();
  void nudge();

  // ---- message boxes ----
  int answerBox(const std::string& text, int kind);
  int answerRealBox(const std::string& text, int kind);
  void boxNudge(QMessageBox* box, int kind, int& expected, int& tries);

  // ---- checks ----
  void check(bool nested);
  void checkWidgetsFollow();
  void checkResultsFiles();
  void checkOpenResultsFile(long waiting);
  void expect(bool ok, const std::string& what);

  long target_;
  long actions_ = 0;
  std::mt19937_64 rng_;
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<Form1> form_;
  std::map<std::string, CheckedFile> files_;
  std::string openFile_;  // the results file open at the last check
  long openLines_ = 0;    // its lines then
  int32_t openCt_ = 0;    // and ct then
  long boundsBoxes_ = 0;  // failures that can come after a step's count and before its line
  long boundsAtCheck_ = 0;

  bool trace_ = false;
  bool inAction_ = false;  // an action at the top level is being made
  bool nudgePosted_ = false;
  int gap_ = 0;             // steps of the current run before its next action
  long stopSeenIn_ = -1;    // the call in which a nested action left blStop set
  int32_t stopSeenAt_ = 0;  // and ct then
  long nestedInCall_ = 0;
  int boxDepth_ = 0;

  // statistics
  long windows_ = 0, nested_ = 0, runsStarted_ = 0, realBoxes_ = 0, blockedClicks_ = 0;
  long resultsFiles_ = 0, resultsLines_ = 0, mostSteps_ = 0;
  std::map<std::string, long> boxes_;
};

// ---------------------------------------------------------------------------------
// The window

void Monkey::startWindow() {
  folder_ = std::make_unique<QTemporaryDir>();
  expect(folder_->isValid(), "no temporary folder");
  files_.clear();
  openFile_.clear();
  stopSeenIn_ = -1;
  form_ = std::make_unique<Form1>();
  tk::Desktop& d = form_->desktop();
  d.setProgramFolder(folder_->path().toStdString());
  d.setTerminateHandler([] {});
  d.setMessageBoxHandler(
      [this](const std::string& text, int kind) { return answerBox(text, kind); });
  d.setPollInterval(tk::Desktop::Clock::duration::zero());
  d.setFrameInterval(tk::Desktop::Clock::duration::zero());
  form_->show();
  form_->widget()->activateWindow();
  expect(QTest::qWaitForWindowActive(form_->widget()), "the window never became active");
  ++windows_;
  note("window " + std::to_string(windows_) + " opened");
}

void Monkey::endWindow() {
  checkResultsFiles();
  form_.reset();
  folder_.reset();
}

// ---------------------------------------------------------------------------------
// The driver

int Monkey::run() {
  trace_ = std::getenv("QV_MONKEY_TRACE") != nullptr;
  actionLog().setTrace(trace_);
  startWindow();
  while (actions_ < target_) {
    if (terminated()) {
      endWindow();
      startWindow();
    }
    inAction_ = true;
    nestedInCall_ = 0;
    gap_ = 1 + pick(40);
    armNudge();
    act(false);
    settle();
    inAction_ = false;
    check(false);
    if (trace_ && !terminated()) {
      tk::Control* f = tk::WidgetBinder::controlOf(QApplication::focusWidget());
      actionLog().add("    = focus " + (f ? f->name() : std::string("(none)")) + ", calls " +
                      std::to_string(form_->engine().calls()) + ", ct " + std::to_string(s().ct) +
                      ", Test " + std::to_string(c().Command1.Enabled()) + ", Iterate " +
                      std::to_string(c().Command2.Enabled()));
    }
  }
  endWindow();
  std::printf(
      "monkey: %ld actions (%ld inside runs), %ld runs started, %ld windows, %ld real message "
      "boxes, "
      "%ld clicks refused by a modal box\n",
      actions_, nested_, runsStarted_, windows_, realBoxes_, blockedClicks_);
  std::printf("  %ld results files with %ld lines checked; the longest run made %ld steps\n",
              resultsFiles_, resultsLines_, mostSteps_);
  for (const auto& [text, n] : boxes_) {
    std::string shown = text;
    for (auto& ch : shown)
      if (ch == '\r' || ch == '\n') ch = ' ';
    std::printf("  box \"%s\": %ld\n", shown.c_str(), n);
  }
  std::printf("monkey: every check held\n");
  return 0;
}

void Monkey::note(const std::string& what) {
  ++gProgress;
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "#" + text.
  std::string line = "#";
  line += std::to_string(actions_);
  line += form_ && form_->engine().running() ? " [in run] " : " ";
  line += what;
  actionLog().add(line);
}

// What a user's event loop does between two actions: every queued event runs.
void Monkey::settle() {
  for (int i = 0; i < 3 && !terminated(); ++i) QCoreApplication::processEvents();
}

void Monkey::act(bool nested) {
  ++actions_;
  if (nested) ++nested_;
  if (QWidget* popup = QApplication::activePopupWidget()) return popupAction(popup);
  // Weights in tenths of a percent; inside a run, Pause and Escape come more often
  // so that runs end.
  struct Choice {
    int weight;
    void (Monkey::*action)();
  };
  static const Choice kChoices[] = {
      {220, &Monkey::clickButton},   {80, &Monkey::clickCheckBox}, {230, &Monkey::typeIntoBox},
      {50, &Monkey::editKeys},       {110, &Monkey::arrowKey},     {70, &Monkey::chooseInList},
      {110, &Monkey::otherKey},      {60, &Monkey::accessKey},     {30, &Monkey::ctrlClickTest},
      {30, &Monkey::clickElsewhere}, {3, &Monkey::closeWindow},
  };
  if (nested && chance(0.04)) {
    note("click Command3 (Pause)");
    clickControl(c().Command3);
    return;
  }
  int total = 0;
  for (const Choice& ch : kChoices) total += ch.weight;
  int r = pick(total);
  for (const Choice& ch : kChoices) {
    if (r < ch.weight) return (this->*ch.action)();
    r -= ch.weight;
  }
}

QWidget* Monkey::keyTarget() {
  QWidget* f = QApplication::focusWidget();
  return f ? f : form_->widget();
}

void Monkey::key(Qt::Key k, Qt::KeyboardModifiers m) { QTest::keyClick(keyTarget(), k, m); }

void Monkey::clickButton() {
  const std::vector<tk::CommandButton*> buttons{&c().Command1, &c().Command1, &c().Command2,
                                                &c().Command2, &c().Command3, &c().Command3,
                                                &c().cmdMultE, &c().cmdMultP};
  tk::CommandButton& b = pickOf(buttons);
  note("click " + b.name() + " \"" + b.Caption() + "\"" + (b.Enabled() ? "" : " (disabled)"));
  if ((&b == &c().Command1 || &b == &c().Command2) && b.Enabled() && !s().blPaused) ++runsStarted_;
  clickControl(b);
}

void Monkey::clickCheckBox() {
  const std::vector<tk::CheckBox*> boxes{&c().ckPrime, &c().ckReciprocal, &c().ckSqrt};
  tk::CheckBox& b = pickOf(boxes);
  if (chance(0.3) && b.widget()->isEnabled()) {
    b.SetFocus();
    note("space on " + b.name());
    key(Qt::Key_Space);
    return;
  }
  note("click " + b.name() + " (was " + std::to_string(b.Value()) + ")");
  clickControl(b);
}

std::string Monkey::randomText() {
  static const std::vector<std::string> kTokens = {"0",
                                                   "1",
                                                   "2",
                                                   "3",
                                                   "5",
                                                   "10",
                                                   "30",
                                                   "100",
                                                   "-1",
                                                   "-2",
                                                   "0.5",
                                                   "2.5",
                                                   "1/2",
                                                   "2/3",
                                                   "3 / 4",
                                                   "2/0",
                                                   "a/2",
                                                   "1/2/3",
                                                   "/",
                                                   "40000",
                                                   "32767",
                                                   "32768",
                                                   "-32768",
                                                   "-32769",
                                                   "65535",
                                                   "2147483647",
                                                   "2147483648",
                                                   "-2147483648",
                                                   "1E30",
                                                   "1e-30",
                                                   "1E-28",
                                                   "1E28",
                                                   "&H10",
                                                   "&HFFFF",
                                                   "&H7FFFFFFF",
                                                   "&H80000000",
                                                   "&O17",
                                                   " 3 ",
                                                   "",
                                                   " ",
                                                   "x",
                                                   "abc",
                                                   "E",
                                                   "-",
                                                   "+",
                                                   ".",
                                                   "1.",
                                                   ".5",
                                                   "-.5",
                                                   "1E",
                                                   "1E+",
                                                   "1D5",
                                                   "1,5",
                                                   "79228162514264337593543950335",
                                                   "79228162514264337593543950336",
                                                   "-79228162514264337593543950336",
                                                   "1.7976931348623157E308",
                                                   "1.8E308",
                                                   "4.9E-324",
                                                   "1E400",
                                                   "-1E309",
                                                   "0.0",
                                                   "00",
                                                   "1E-400",
                                                   "12345678901234567890",
                                                   "3"};
  static const std::vector<std::string> kPieces = {"0", "1", "2", "7",  "9",  "-",   "+", ".",
                                                   "/", "E", "e", "&H", "&h", " ",   "a", "x",
                                                   "Z", "D", ",", "F",  "00", "123", "%", "#"};
  switch (pick(10)) {
    case 0:
    case 1:
    case 2:
    case 3:
      return kTokens[static_cast<size_t>(pick(static_cast<int>(kTokens.size())))];
    case 4:
    case 5:
    case 6: {
      std::string t;
      for (int i = 1 + pick(5); i > 0; --i)
        t += kPieces[static_cast<size_t>(pick(static_cast<int>(kPieces.size())))];
      return t;
    }
    case 7: {
      std::string t;
      for (int i = 30 + pick(300); i > 0; --i)
        t += kPieces[static_cast<size_t>(pick(static_cast<int>(kPieces.size())))];
      return t;
    }
    case 8:
      switch (pick(4)) {
        case 0:
          return "1E" + std::to_string(300 + pick(5000));
        case 1:
          return "-" + std::string(static_cast<size_t>(20 + pick(400)), '9');
        case 2:
          return std::string(static_cast<size_t>(20 + pick(400)), '9');
        default:
          return "0." + std::string(static_cast<size_t>(pick(400)), '0') + "1";
      }
    default:
      return std::string(static_cast<size_t>(pick(3)), ' ');
  }
}

// What a user who means it types into the field: runs that go on for a while, with
// checkpoints, logs and the special sources.
std::string Monkey::usualText(const tk::Control& box) {
  static const std::map<std::string, std::vector<std::string>> kUsual = {
      {"txNum", {"1", "2", "0", "-1", "0.5"}},
      {"txDenom", {"1", "2", "3", "10"}},
      {"txPower", {"2", "1", "3", "0.5", "1/2", "2/3", "30", "0"}},
      {"txInterval", {"1", "2", "0", "-1", "3"}},
      {"txSteps", {"1", "2", "3", "5", "10", "100"}},
      {"txMultE", {"1", "2", "0.5", "-1", "0"}},
      {"txMultP", {"1", "2", "0.5", "-1"}},
  };
  const auto it = kUsual.find(box.name());
  if (it == kUsual.end()) return randomText();
  return it->second[static_cast<size_t>(pick(static_cast<int>(it->second.size())))];
}

void Monkey::typeIntoBox() {
  const std::vector<tk::Control*> boxes{
      &c().txNum,      &c().txDenom, &c().txPower,    &c().txInterval, &c().txSteps,
      &c().txMultP,    &c().txMultE, &c().txEnd,      &c().txProduct,  &c().txDivisor,
      &c().txFunction, &c().cbType,  &c().cbSequence, &c().txNum,      &c().txPower,
      &c().txSteps,    &c().txMultE, &c().txMultP};
  tk::Control& box = pickOf(boxes);
  const std::string text = chance(0.25) ? usualText(box) : randomText();
  const bool replace = chance(0.6);
  note("type \"" +
       (text.size() > 60 ? text.substr(0, 60) + "...(" + std::to_string(text.size()) + ")" : text) +
       "\" into " + box.name() + (replace ? " over its text" : ""));
  if (box.Visible()) clickControl(box);
  if (terminated() || QApplication::activePopupWidget()) return;
  // A locked box (or list) with the focus takes no typing.
  auto* textBox = dynamic_cast<tk::TextBox*>(&box);
  auto* list = dynamic_cast<tk::ComboBox*>(&box);
  QWidget* focus = QApplication::focusWidget();
  const bool locked = focus && ((textBox && textBox->Locked() && focus == box.widget()) ||
                                (list && list->Locked() && box.widget()->isAncestorOf(focus)));
  const std::string before = textBox ? textBox->Text() : list ? list->Text() : std::string();
  const int entry = list ? list->ListIndex() : 0;
  if (replace) {
    key(Qt::Key_Home);
    key(Qt::Key_End, Qt::ShiftModifier);
  }
  QTest::keyClicks(keyTarget(), QString::fromStdString(text));
  if (!locked || terminated()) return;
  const std::string after = textBox ? textBox->Text() : list->Text();
  expect(after == before && (!list || list->ListIndex() == entry),
         "the locked " + box.name() + " took typing: \"" + before + "\" became \"" + after + "\"");
}

void Monkey::editKeys() {
  static const Qt::Key kKeys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Home,
                                  Qt::Key_End,       Qt::Key_Left,   Qt::Key_Right};
  const Qt::Key k = kKeys[pick(6)];
  const bool shift = chance(0.3);
  note(std::string("edit key ") + QTest::toString(k) + (shift ? " with Shift" : ""));
  for (int i = 1 + pick(4); i > 0 && !terminated(); --i)
    key(k, shift ? Qt::ShiftModifier : Qt::NoModifier);
}

void Monkey::arrowKey() {
  const std::vector<tk::TextBox*> fields{&c().txNum,   &c().txDenom, &c().txPower,
                                         &c().txMultE, &c().txMultP, &c().txInterval};
  if (chance(0.6)) {
    tk::TextBox& f = pickOf(fields);
    f.SetFocus();
  }
  const bool up = chance(0.5);
  const int times = 1 + (chance(0.2) ? pick(30) : 0);
  tk::Control* focused = tk::WidgetBinder::controlOf(QApplication::focusWidget());
  note(std::string(up ? "Up" : "Down") + " x" + std::to_string(times) + " in " +
       (focused ? focused->name() : "(none)"));
  for (int i = 0; i < times && !terminated() && !QApplication::activePopupWidget(); ++i)
    key(up ? Qt::Key_Up : Qt::Key_Down);
}

void Monkey::chooseInList() {
  const std::vector<tk::ComboBox*> lists{&c().cbType, &c().cbSequence};
  tk::ComboBox& list = pickOf(lists);
  clickControl(list);
  if (terminated()) return;
  switch (pick(5)) {
    case 4: {
      // The mouse wheel over the list: a locked list keeps its entry.
      const bool up = chance(0.5);
      note(std::string("wheel ") + (up ? "up" : "down") + " over " + list.name());
      const int entry = list.ListIndex();
      const bool locked = list.Locked();
      QWidget* w = list.widget();
      const QPointF at = QPointF(w->rect().center());
      QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(w, &wheel);
      if (locked && !terminated())
        expect(list.ListIndex() == entry, "the wheel changed the locked " + list.name());
      break;
    }
    case 0:
      note("open the list of " + list.name() + " by F4");
      key(Qt::Key_F4);
      break;
    case 1:
      note("open the list of " + list.name() + " by Alt+Down");
      key(Qt::Key_Down, Qt::AltModifier);
      break;
    default: {
      const bool up = chance(0.4);
      const int times = 1 + pick(4);
      note(std::string(up ? "Up" : "Down") + " x" + std::to_string(times) + " in the list " +
           list.name());
      for (int i = 0; i < times && !terminated(); ++i) key(up ? Qt::Key_Up : Qt::Key_Down);
    }
  }
}

// An open drop-down list takes the keys until it closes.
void Monkey::popupAction(QWidget* popup) {
  auto* view = popup->findChild<QAbstractItemView*>();
  QWidget* to = view ? static_cast<QWidget*>(view) : popup;
  switch (pick(6)) {
    case 0: {
      if (view && view->model() && view->model()->rowCount() > 0) {
        const int row = pick(view->model()->rowCount());
        note("click entry " + std::to_string(row) + " of the open list");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(view->model()->index(row, 0)).center());
        break;
      }
      [[fallthrough]];
    }
    case 1:
      note("Enter in the open list");
      QTest::keyClick(to, Qt::Key_Return);
      break;
    case 2:
      note("Escape in the open list");
      QTest::keyClick(to, Qt::Key_Escape);
      break;
    default: {
      // No letters: the list's search by typing joins letters typed within a moment.
      static const Qt::Key kKeys[] = {Qt::Key_Up,  Qt::Key_Down,     Qt::Key_Home,
                                      Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp};
      const Qt::Key k = kKeys[pick(6)];
      note(std::string("key ") + QTest::toString(k) + " in the open list");
      QTest::keyClick(to, k);
    }
  }
}

void Monkey::otherKey() {
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int weight;
  };
  static const Key kKeys[] = {
      {Qt::Key_Tab, Qt::NoModifier, 20},    {Qt::Key_Backtab, Qt::ShiftModifier, 8},
      {Qt::Key_Return, Qt::NoModifier, 14}, {Qt::Key_Enter, Qt::KeypadModifier, 2},
      {Qt::Key_Escape, Qt::NoModifier, 6},  {Qt::Key_Control, Qt::NoModifier, 12},
      {Qt::Key_Space, Qt::NoModifier, 8},   {Qt::Key_F1, Qt::NoModifier, 2},
      {Qt::Key_F2, Qt::NoModifier, 1},      {Qt::Key_F3, Qt::NoModifier, 1},
      {Qt::Key_F4, Qt::NoModifier, 3},      {Qt::Key_F5, Qt::NoModifier, 1},
      {Qt::Key_F10, Qt::NoModifier, 1},     {Qt::Key_F12, Qt::NoModifier, 1},
      {Qt::Key_PageUp, Qt::NoModifier, 2},  {Qt::Key_PageDown, Qt::NoModifier, 2},
      {Qt::Key_Alt, Qt::NoModifier, 2},     {Qt::Key_Shift, Qt::NoModifier, 1},
      {Qt::Key_C, Qt::ControlModifier, 2},  {Qt::Key_V, Qt::ControlModifier, 2},
      {Qt::Key_X, Qt::ControlModifier, 1},  {Qt::Key_Z, Qt::ControlModifier, 2},
      {Qt::Key_A, Qt::ControlModifier, 2},  {Qt::Key_Insert, Qt::NoModifier, 1},
  };
  int total = 0;
  for (const Key& k : kKeys) total += k.weight;
  int r = pick(total);
  for (const Key& k : kKeys) {
    if (r >= k.weight) {
      r -= k.weight;
      continue;
    }
    tk::Control* focused = tk::WidgetBinder::controlOf(QApplication::focusWidget());
    note(std::string("key ") + QTest::toString(k.key) +
         (k.modifiers & Qt::ControlModifier ? " with Ctrl" : "") + " on " +
         (focused ? focused->name() : "(none)"));
    // A shortcut with Ctrl is typed with the Ctrl key going down first.
    if (k.modifiers & Qt::ControlModifier) QTest::keyPress(keyTarget(), Qt::Key_Control);
    if (terminated()) return;
    key(k.key, k.modifiers);
    if (k.modifiers & Qt::ControlModifier && !terminated())
      QTest::keyRelease(keyTarget(), Qt::Key_Control);
    return;
  }
}

void Monkey::accessKey() {
  static const Qt::Key kLetters[] = {Qt::Key_T, Qt::Key_I, Qt::Key_E, Qt::Key_P, Qt::Key_R,
                                     Qt::Key_A, Qt::Key_N, Qt::Key_D, Qt::Key_X, Qt::Key_M,
                                     Qt::Key_S, Qt::Key_V, Qt::Key_Q, Qt::Key_T};
  const Qt::Key k = kLetters[pick(14)];
  note(std::string("Alt+") + QTest::toString(k));
  key(k, Qt::AltModifier);
  // A button's access key clicks it a tenth of a second later, as the button comes
  // back up; the user waits for it, so the click lands in this action.
  for (QAbstractButton* b : form_->widget()->findChildren<QAbstractButton*>())
    if (b->isDown())
      expect(QTest::qWaitFor([&] { return terminated() || !b->isDown(); }, 2000),
             "an access key's click never came");
}

// Holding Ctrl while clicking Test: the way a logged run starts.
void Monkey::ctrlClickTest() {
  note("Ctrl held while clicking Command1");
  if (c().Command1.Enabled() && !s().blPaused) ++runsStarted_;
  QTest::keyPress(keyTarget(), Qt::Key_Control);
  if (terminated()) return;
  clickControl(c().Command1, Qt::ControlModifier);
  if (!terminated()) QTest::keyRelease(keyTarget(), Qt::Key_Control);
}

void Monkey::clickElsewhere() {
  const std::vector<tk::Control*> targets{&c().lbSteps, &c().Label3_0, &c().lbNum,
                                          &c().lbZero,  &c().Frame2,   &c().Label2};
  tk::Control& t = pickOf(targets);
  note("click " + t.name());
  clickControl(t);
}

void Monkey::closeWindow() {
  note("close the window");
  form_->widget()->close();
}

// ---------------------------------------------------------------------------------
// Actions inside a run: a queued call that the run's event processing runs after a
// step. It makes an action every few steps and queues itself again.

void Monkey::armNudge() {
  if (nudgePosted_) return;
  nudgePosted_ = true;
  QMetaObject::invokeMethod(
      qApp, [this] { nudge(); }, Qt::QueuedConnection);
}

void Monkey::nudge() {
  nudgePosted_ = false;
  if (!form_ || terminated()) return;
  if (boxDepth_ > 0 || !form_->engine().running()) {
    if (inAction_) armNudge();
    return;
  }
  // The loop processes its events once per step, after the stop test: a stop
  // request seen here again at a later step means the run went on past the step
  // after it. (The same processing may run queued calls more than once.)
  expect(stopSeenIn_ != form_->engine().calls() || s().ct == stopSeenAt_,
         "the run went on to step " + std::to_string(s().ct) + " after a stop request at step " +
             std::to_string(stopSeenAt_));
  if (--gap_ <= 0) {
    gap_ = 1 + pick(chance(0.7) ? 5 : 60);
    ++nestedInCall_;
    if (nestedInCall_ > 400) {
      note("click Command3 (Pause) after 400 actions in this call");
      ++actions_;
      clickControl(c().Command3);
    } else {
      act(true);
    }
    if (!terminated()) {
      check(true);
      if (form_->engine().running() && s().blStop) {
        stopSeenIn_ = form_->engine().calls();
        stopSeenAt_ = s().ct;
      }
    }
  }
  if (!terminated()) armNudge();
}

// ---------------------------------------------------------------------------------
// Message boxes

int Monkey::answerBox(const std::string& text, int kind) {
  ++boxes_[text];
  if (text.rfind("The expression has exceeded", 0) == 0) ++boundsBoxes_;
  if (chance(0.15)) return answerRealBox(text, kind);
  ++boxDepth_;
  const int answer =
      kind == tk::kMbOkCancelExclamation && chance(0.5) ? tk::kAnswerCancel : tk::kAnswerOk;
  note("box \"" + text.substr(0, 40) + "\" answered " +
       (answer == tk::kAnswerOk ? "OK" : "Cancel"));
  --boxDepth_;
  return answer;
}

// A real modal box, as the program shows one; the user tries the window behind it
// (refused) and answers it by key or by click.
int Monkey::answerRealBox(const std::string& text, int kind) {
  ++realBoxes_;
  ++boxDepth_;
  note("real box \"" + text.substr(0, 40) + "\"");
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Quorvane"), QString::fromStdString(text),
                  QMessageBox::Ok, form_->widget());
  if (kind == tk::kMbOkCancelExclamation) {
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
  }
  int expected = 0, tries = 0;
  QMetaObject::invokeMethod(
      &box, [this, &box, kind, &expected, &tries] { boxNudge(&box, kind, expected, tries); },
      Qt::QueuedConnection);
  const int answer = box.exec() == QMessageBox::Cancel ? tk::kAnswerCancel : tk::kAnswerOk;
  // A window manager gives the window back its activation when the box goes; the
  // offscreen platform has none.
  if (!form_->widget()->isActiveWindow()) {
    form_->widget()->activateWindow();
    expect(QTest::qWaitForWindowActive(form_->widget()),
           "the window is not active again after a message box");
  }
  --boxDepth_;
  expect(expected != 0, "a real message box closed without an answer");
  expect(answer == expected, "the real message box answered " + std::to_string(answer) +
                                 ", the user chose " + std::to_string(expected));
  return answer;
}

void Monkey::boxNudge(QMessageBox* box, int kind, int& expected, int& tries) {
  ++gProgress;
  expect(++tries < 50, "a real message box stays open after 50 answers");
  const bool okCancel = kind == tk::kMbOkCancelExclamation;
  switch (pick(okCancel ? 7 : 5)) {
    case 0:
    case 1: {
      // A click on the window behind the box: the box is modal, nothing happens.
      const std::vector<tk::Control*> targets{&c().Command1, &c().Command2, &c().Command3,
                                              &c().ckPrime, &c().ckSqrt};
      tk::Control& t = pickOf(targets);
      const RunState before = s();
      const std::string caption = c().Command3.Caption();
      const int prime = c().ckPrime.Value(), sqrt = c().ckSqrt.Value();
      note("click " + t.name() + " behind the box");
      QWindow* window = form_->widget()->windowHandle();
      const QPoint at = t.widget()->mapTo(form_->widget(), clickPointOf(t));
      QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
      ++blockedClicks_;
      expect(s().blStop == before.blStop && s().blIterate == before.blIterate &&
                 s().ct == before.ct && s().blPaused == before.blPaused &&
                 c().Command3.Caption() == caption && c().ckPrime.Value() == prime &&
                 c().ckSqrt.Value() == sqrt,
             "a click on " + t.name() + " went through while a message box was up");
      QMetaObject::invokeMethod(
          box, [this, box, kind, &expected, &tries] { boxNudge(box, kind, expected, tries); },
          Qt::QueuedConnection);
      return;
    }
    case 2:
      note("Enter on the box");
      expected = tk::kAnswerOk;
      QTest::keyClick(box, Qt::Key_Return);
      return;
    case 3:
      note("Escape on the box");
      expected = okCancel ? tk::kAnswerCancel : tk::kAnswerOk;
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    case 4:
      note("click OK on the box");
      expected = tk::kAnswerOk;
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
      return;
    case 5:
      note("click Cancel on the box");
      expected = tk::kAnswerCancel;
      QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
      return;
    default:
      note("Tab to Cancel and Space on the box");
      expected = tk::kAnswerCancel;
      box->button(QMessageBox::Cancel)->setFocus();
      QTest::keyClick(box->button(QMessageBox::Cancel), Qt::Key_Space);
      return;
  }
}

// ---------------------------------------------------------------------------------
// Checks

// A failed check ends the program at once, also from inside a run or a box: the
// state it found is the one to replay.
void Monkey::expect(bool ok, const std::string& what) {
  if (ok) return;
  std::fflush(stdout);
  std::fprintf(stderr, "monkey: FAILED at action %ld: %s\n", actions_, what.c_str());
  actionLog().print();
  printReplayHint();
  std::fflush(stderr);
  std::_Exit(1);
}

void Monkey::check(bool nested) {
  if (terminated()) return;
  const RunState& st = s();
  WindowControls& w = c();
  const bool running = form_->engine().running();
  auto flags = [&] {
    return " (blPaused " + std::to_string(st.blPaused) + ", blStop " + std::to_string(st.blStop) +
           ", blIterate " + std::to_string(st.blIterate) + ", blLocked " +
           std::to_string(st.blLocked) + ", limit " + std::to_string(st.limit) + ", ct " +
           std::to_string(st.ct) + ", Command3 \"" + w.Command3.Caption() + "\", Command1 " +
           std::to_string(w.Command1.Enabled()) + ", Command2 " +
           std::to_string(w.Command2.Enabled()) + ")";
  };

  expect(boxDepth_ == 0, "a message box is still open when the action returned");
  if (QWidget* modal = QApplication::activeModalWidget())
    expect(false, "a modal dialog \"" + modal->windowTitle().toStdString() + "\" is still open");

  mostSteps_ = std::max<long>(mostSteps_, st.ct);
  expect(w.lbSteps.Caption() == (st.ct == 0 ? std::string() : std::to_string(st.ct)),
         "lbSteps shows \"" + w.lbSteps.Caption() + "\" while ct is " + std::to_string(st.ct));
  expect(compare(st.rnumber, Variant::int16(0)) <= 0, "rnumber is positive");

  const std::vector<tk::TextBox*> lockedBoxes{&w.txNum, &w.txDenom, &w.txPower,
                                              &w.txEnd, &w.txSteps, &w.txInterval};
  if (st.blLocked) {
    for (tk::TextBox* b : lockedBoxes)
      expect(b->Locked(), b->name() + " is not locked while blLocked" + flags());
    expect(w.cbSequence.Locked() && w.cbType.Locked(),
           "a list is not locked while blLocked" + flags());
    expect(w.ckPrime.Value() == (st.blPrime ? 1 : 0),
           "ckPrime changed while the inputs are locked");
    expect(w.ckReciprocal.Value() == (st.blReciprocal ? 1 : 0),
           "ckReciprocal changed while the inputs are locked");
  } else {
    // txDenom, cbType and txEnd are also locked by the series type, primes or the layout.
    for (tk::TextBox* b : {&w.txNum, &w.txPower, &w.txSteps, &w.txInterval})
      expect(!b->Locked(), b->name() + " is locked while blLocked is False" + flags());
    expect(!w.cbSequence.Locked(), "cbSequence is locked while blLocked is False" + flags());
  }

  if (running) {
    expect(nested, "a run still executes after its action returned" + flags());
    expect(w.Command3.Caption() == "&Pause",
           "Command3 does not read \"&Pause\" while a run executes" + flags());
    expect(st.blLocked, "the inputs are not locked while a run executes" + flags());
    expect(w.Command2.Enabled() == (st.blIterate || st.blStop),
           "Iterate is enabled while a run executes that Test made and nothing asked to stop, or "
           "the reverse" +
               flags());
  } else {
    expect(!form_->desktop().deferring(), "the window still defers its drawing after the run");
    expect(w.Command3.Caption() == "&End/Clear",
           "Command3 does not read \"&End/Clear\" while no run executes" + flags());
    if (st.blPaused) {
      expect(st.blLocked, "Paused with the inputs unlocked" + flags());
    } else {
      const bool idle = st.limit == 0;
      const std::string state = idle ? "Idle" : "Cleared";
      expect(st.ct == 0 && !st.blLocked, state + " with steps or locked inputs" + flags());
      expect(w.Command1.Enabled() && w.Command2.Enabled(),
             state + " with Test or Iterate disabled" + flags());
      expect(w.txProduct.Text().empty() && w.txDivisor.Text().empty() &&
                 w.lbZero.Caption().empty() && !w.lbInfinity.Visible(),
             state + " with outputs shown" + flags());
    }
    checkWidgetsFollow();
  }
  // Once the results file's writer has ended its write, every file holds whole lines.
  const long waiting = form_->engine().resultsLinesWaiting();
  checkResultsFiles();
  checkOpenResultsFile(waiting);
}

// A logged run writes one line for every step it counts: the open file and the lines
// still waiting in the program hold as many lines as ct has grown since it was opened
// (at ct 0). Only an overflow of the
// step's counters, reported as the bounds failure, counts a step without its line.
void Monkey::checkOpenResultsFile(long waiting) {
  const std::string open(form_->engine().resultsFileOpen());
  const bool bounds = boundsBoxes_ != boundsAtCheck_;
  boundsAtCheck_ = boundsBoxes_;
  if (open.empty()) {
    openFile_.clear();
    return;
  }
  const bool opened = open != openFile_;
  const long lines = files_[open].lines + waiting;
  const long expected = opened ? s().ct : openLines_ + (s().ct - openCt_);
  const long least = opened ? 0 : openLines_;
  expect(bounds ? lines >= least && lines <= expected : lines == expected,
         "the results file " + open + " holds " + std::to_string(lines) +
             " lines where the run counted " + std::to_string(expected));
  openFile_ = open;
  openLines_ = lines;
  openCt_ = s().ct;
}

// Once no run executes, every widget shows its control's state.
void Monkey::checkWidgetsFollow() {
  for (const ControlRow& row : windowLayout()) {
    tk::Control& control = row.control(c());
    expect(!control.dirty(), control.name() + " is not drawn as it is once no run executes");
    QWidget* wid = control.widget();
    if (!wid) continue;
    expect(wid->isEnabledTo(wid->parentWidget()) == control.Enabled(),
           control.name() + " shows the wrong enabled state");
    if (auto* box = dynamic_cast<tk::TextBox*>(&control)) {
      if (auto* e = qobject_cast<QLineEdit*>(wid)) {
        expect(e->text().toStdString() == box->Text(), box->name() + " shows \"" +
                                                           e->text().toStdString() +
                                                           "\" but holds \"" + box->Text() + "\"");
        expect(e->isReadOnly() == box->Locked(), box->name() + " shows the wrong locked state");
      }
    } else if (auto* k = dynamic_cast<tk::CheckBox*>(&control)) {
      expect(static_cast<QAbstractButton*>(wid)->isChecked() == (k->Value() == 1),
             k->name() + " shows the wrong value");
    } else if (auto* b = dynamic_cast<tk::CommandButton*>(&control)) {
      expect(static_cast<QAbstractButton*>(wid)->text().toStdString() == b->Caption(),
             b->name() + " shows the wrong caption");
    }
  }
}

// Every results file holds whole lines: fields of trimmed numbers joined by "  ;  ",
// four for primes, factorials and Fibonacci numbers (named with P, Ft or Fb before
// the pattern), three for natural numbers, each line ended by CR LF.
void Monkey::checkResultsFiles() {
  const std::string open(form_ && !terminated() ? std::string(form_->engine().resultsFileOpen())
                                                : std::string());
  if (!open.empty() && open != openFile_) {  // a new run created it afresh
    files_[open] = {};
    ++resultsFiles_;
  }
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder_->path().toStdString(), ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string name = e.path().filename().string();
    std::string kind = name.rfind('R', 0) == 0 ? name.substr(1) : name;
    const size_t fields =
        kind.rfind("P(", 0) == 0 || kind.rfind("Ft(", 0) == 0 || kind.rfind("Fb(", 0) == 0 ? 4 : 3;
    if (!files_.contains(name)) ++resultsFiles_;
    const FileCheck found = checkResultsFile(e.path().string(), name, fields, files_[name]);
    resultsLines_ += found.newLines;
    expect(!found.fault, found.fault.value_or(""));
  }
}

// ---------------------------------------------------------------------------------

// Aborts with the last actions when no action has been made for a minute.
void startHangWatch() {
  std::thread([] {
    long last = -1;
    int still = 0;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const long now = gProgress.load();
      still = now == last ? still + 1 : 0;
      last = now;
      if (still >= 60) {
        std::fprintf(stderr, "monkey: HANG: no action for 60 s\n");
        actionLog().print();
        printReplayHint();
        std::abort();
      }
    }
  }).detach();
}

}  // namespace
}  // namespace qv::test

int main(int argc, char** argv) {
  using namespace qv::test;
  long actions = 20000;
  uint64_t seed =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<uint64_t>(std::random_device{}()) << 32);
  try {
    if (argc > 1) actions = std::stol(argv[1]);
    if (argc > 2) seed = std::stoull(argv[2]);
  } catch (const std::exception&) {
    std::fprintf(stderr, "usage: monkey [actions] [seed]\n");
    return 2;
  }
  if (argc > 3 || actions < 0) {
    std::fprintf(stderr, "usage: monkey [actions] [seed]\n");
    return 2;
  }
  gSeed = seed;
  std::printf("monkey: seed %llu, %ld actions\n", static_cast<unsigned long long>(seed), actions);
  std::fflush(stdout);
#ifdef QV_HAVE_SANITIZER_CALLBACK
  __sanitizer_set_death_callback(onSanitizerDeath);
#endif
  // The offscreen platform says for every popup and box what it cannot do.
  qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QLatin1String("This plugin does not support"))) return;
        std::fprintf(stderr, "%s\n",
                     qFormatLogMessage(type, context, message).toLocal8Bit().constData());
      });
  testApplication();
  startHangWatch();
  Monkey monkey(actions, seed);
  const int rc = monkey.run();
  std::fflush(stdout);
  std::_Exit(rc);  // the watch thread is still running
}
