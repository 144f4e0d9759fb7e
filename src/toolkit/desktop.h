#pragma once
// The toolkit's services besides the controls: message boxes, the event pump,
// repaint, terminate, the program folder and the output that waits in the program. One Desktop
// exists per window; tests replace the message-box and terminate seams.
//
// When widgets are written (the sync rule). Writing a Qt widget is slow next to a
// step of a run (a line edit's setText costs microseconds, a repaint of the window
// milliseconds), so controls keep their state and Desktop decides when widgets
// follow it:
//   - Outside a run (no beginRun() open) every setting writes its widget at once.
//   - Between beginRun() and endRun() settings only mark their control dirty.
//     Dirty widgets are written at most once per display frame (kFrameInterval),
//     inside processPendingEvents() or repaint(); and always by flush(), before
//     every message box, and by endRun().
//   - Inside a run, processPendingEvents() polls Qt's event queue at most once per
//     kPollInterval. Reading the clock costs as much as a good part of a step, so
//     a call reads it only every so many calls: the stride doubles while the reads
//     come much faster than the poll interval needs and halves while they come
//     slower, so reads stay a few per poll interval at any step speed. The first
//     call of a run always polls, so a single step sees a click that came
//     meanwhile. So Pause, Escape and clicks act within about a millisecond, while
//     most calls cost a count. Outside a run it always processes the queue.
//   - Inside a run, repaint() leaves the drawing to the next poll, which writes
//     the widgets when a frame is due and lets Qt paint them.
// The engine brackets a call of RunSeries with RunScope (or beginRun/endRun).
//
// The desktop itself uses no Qt: the toolkit's window (toolkit/window.h) gives it a
// Screen, which runs Qt's event queue, repaints the window and shows the message
// boxes. A desktop without a screen (the command line, the engine's tests) has no
// queue to run and nothing to draw.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qv::tk {

class Control;

// What shows a desktop: the event queue, the window's repaint, the modal box.
class Screen {
 public:
  virtual ~Screen() = default;
  // Runs queued input and paint events, handlers nested, then returns.
  virtual void processEvents() = 0;
  virtual void repaint() = 0;
  // A modal box titled "Quorvane"; gives kAnswerOk or kAnswerCancel.
  virtual int messageBox(const std::string& text, int kind) = 0;
};

// Message box kinds and answers.
enum MsgBoxKind : int {
  kMbOk = 0,
  kMbError = 16,
  kMbExclamation = 48,
  kMbOkCancelExclamation = 49
};
enum MsgBoxAnswer : int { kAnswerOk = 1, kAnswerCancel = 2 };

class Desktop {
 public:
  using MessageBoxHandler = std::function<int(const std::string& text, int kind)>;
  using TerminateHandler = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  static constexpr Clock::duration kFrameInterval = std::chrono::milliseconds(16);
  static constexpr Clock::duration kPollInterval = std::chrono::microseconds(500);
  // Calls of processPendingEvents between two clock reads during a run: at most.
  static constexpr int kMaxCallsPerClockRead = 1024;

  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Modal box titled "Quorvane"; returns 1 (OK) or 2 (Cancel). Brings every control
  // up to date on screen and writes the waiting output first. The handler answers
  // when one is set, else the screen; with neither the answer is OK.
  int MsgBox(const std::string& text, int kind);
  void setMessageBoxHandler(MessageBoxHandler h);  // tests: scripted answers

  // Runs queued input and paint events, handlers nested, then returns. Widgets are
  // brought up to date at most once per display frame.
  // Inline: a run calls it at every step, and most calls only count down to the next
  // clock read.
  void processPendingEvents() {
    if (!terminated_ && deferring() && --callsUntilClockRead_ > 0) return;
    pollEvents();
  }
  // Inside a run: how many of the next calls of processPendingEvents only count down
  // (the one after them reads the clock). A run that makes steps without calling it
  // counts them at once with countQuietCalls, at most that many.
  int quietCalls() const {
    return !terminated_ && deferring() && callsUntilClockRead_ > 1 ? callsUntilClockRead_ - 1 : 0;
  }
  void countQuietCalls(int calls) { callsUntilClockRead_ -= calls; }
  // Redraws the window now (while a run loops: at the next frame that is due).
  void repaint() {
    if (terminated_ || deferring()) return;  // the next poll draws what a due frame shows
    repaintNow();
  }
  // Brings every dirty control's widget up to date now.
  void flush();

  // Deferred mode for the duration of a run (see the sync rule above). Calls nest;
  // the outermost endRun() flushes.
  void beginRun();
  void endRun();
  bool deferring() const { return runDepth_ > 0; }
  class RunScope {
   public:
    explicit RunScope(Desktop& d) : d_(d) { d_.beginRun(); }
    ~RunScope() { d_.endRun(); }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

   private:
    Desktop& d_;
  };

  // The two intervals of the sync rule. A test that replays a run step for step
  // sets both to zero: the queue then runs at every poll and widgets follow every
  // frame, so what a run does no longer depends on the speed of the machine.
  void setPollInterval(Clock::duration d) { pollInterval_ = d; }
  void setFrameInterval(Clock::duration d) { frameInterval_ = d; }

  // How many times deferred mode brought dirty widgets up to date (frames shown).
  std::int64_t framesSynced() const { return framesSynced_; }

  // Ends the program at once: the waiting output is written and the registered
  // closers run (the results file), then
  // the process exits. Tests install a handler to observe it instead; terminate then
  // returns, terminated() is true and no control raises a handler any more.
  void terminate();
  bool terminated() const { return terminated_; }
  void setTerminateHandler(TerminateHandler h);
  void addCloser(std::function<void()> closer);

  // The folder that holds the program, without a trailing separator, as the
  // system names it (bytes, whatever their encoding).
  const std::string& programFolder() const { return programFolder_; }
  void setProgramFolder(std::string folder) { programFolder_ = std::move(folder); }

  // Seams of the results file's folder (the choice itself is the engine's): a probe
  // that replaces the test whether the program's folder serves, and a data folder
  // that replaces the user's. Unset (empty) by default.
  using FolderProbe = std::function<bool(const std::string& folder)>;
  void setFolderWritableProbe(FolderProbe probe) { folderWritable_ = std::move(probe); }
  const FolderProbe& folderWritableProbe() const { return folderWritable_; }
  void setUserDataFolder(std::string folder) { userDataFolder_ = std::move(folder); }
  const std::string& userDataFolder() const { return userDataFolder_; }

  // Output that waits in the program (the results file's lines). Every writer added
  // here runs before every message box and when the program terminates (before the
  // closers). Inside a run, an output can also ask to be written once a delay has
  // passed: armOutputDelay() starts it from the event pump's last look at the clock
  // (it reads no clock itself), and the pump's looks at the clock mark it due;
  // outputDue() is then true until outputWritten() or the next armOutputDelay().
  void addOutputWriter(std::function<void()> write) { outputWriters_.push_back(std::move(write)); }
  void writeOutput();
  void armOutputDelay(Clock::duration delay) {
    outputDueAt_ = lastClockRead_ + delay;
    outputDue_ = false;
  }
  bool outputDue() const { return outputDue_; }
  // When the event pump last looked at the clock inside a run.
  Clock::time_point lastClockRead() const { return lastClockRead_; }
  void outputWritten() {
    outputDueAt_ = Clock::time_point::max();
    outputDue_ = false;
  }

  // Every control of the window is registered once; its settings then follow the
  // sync rule. The window is what repaint() redraws and what message boxes belong to.
  void registerControl(Control* c);
  void setWindow(QWidget* window) { window_ = window; }
  // The screen the desktop shows on (the window's); null for none. Not owned.
  void setScreen(Screen* screen) { screen_ = screen; }
  Screen* screen() const { return screen_; }

  // Records that the focus arrived at `c` and tells whether it moved there from
  // another control of the window (or is the window's first focus). The focus that
  // comes back to the same control, after a drop-down list or a message box closed
  // or when the window is activated again, has not moved.
  bool focusMovedTo(Control* c);
  // The control that has, or last had, the focus; null for none.
  Control* focus() const { return focus_; }
  QWidget* window() const { return window_; }

 private:
  friend class Control;
  void noteDirty(Control* c) { dirty_.push_back(c); }
  void unregisterControl(Control* c);
  void syncIfFrameDue(Clock::time_point now);
  // processPendingEvents once the count of calls is down (or outside a run).
  void pollEvents();
  void repaintNow();
  void adaptClockStride(Clock::duration sinceLastRead);

  MessageBoxHandler messageBox_;
  TerminateHandler terminate_;
  std::vector<std::function<void()>> closers_;
  std::vector<Control*> controls_;
  std::vector<Control*> dirty_;
  std::string programFolder_;
  FolderProbe folderWritable_;
  std::string userDataFolder_;  // empty: the user's data folder for the program
  std::vector<std::function<void()>> outputWriters_;
  Clock::time_point outputDueAt_ = Clock::time_point::max();
  bool outputDue_ = false;
  QWidget* window_ = nullptr;
  Screen* screen_ = nullptr;
  Control* focus_ = nullptr;  // the control that has, or last had, the focus
  int runDepth_ = 0;
  Clock::duration pollInterval_ = kPollInterval;
  Clock::duration frameInterval_ = kFrameInterval;
  Clock::time_point lastPoll_{};
  Clock::time_point lastSync_{};
  Clock::time_point lastClockRead_{};
  int callsPerClockRead_ = 1;
  int callsUntilClockRead_ = 0;
  std::int64_t framesSynced_ = 0;
  bool terminated_ = false;
};

}  // namespace qv::tk
