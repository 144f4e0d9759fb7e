#pragma once
// The toolkit's services besides the controls: message boxes, the event pump,
// repaint, terminate and the program folder. One Desktop exists per window; tests
// replace the message-box and terminate seams.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qv::tk {

class Control;

// Message box kinds and answers.
enum MsgBoxKind : int { kMbOk = 0, kMbError = 16, kMbExclamation = 48, kMbOkCancelExclamation = 49 };
enum MsgBoxAnswer : int { kAnswerOk = 1, kAnswerCancel = 2 };

class Desktop {
 public:
  using MessageBoxHandler = std::function<int(const std::string& text, int kind)>;
  using TerminateHandler = std::function<void()>;

  Desktop();
  ~Desktop();

  // Modal box titled "Quorvane"; returns 1 (OK) or 2 (Cancel). Brings every control
  // up to date on screen first.
  int MsgBox(const std::string& text, int kind);
  void setMessageBoxHandler(MessageBoxHandler h);  // tests: scripted answers

  // Runs queued input and paint events, handlers nested, then returns. Widgets are
  // brought up to date at most once per display frame.
  void processPendingEvents();
  // Redraws the window now (cheap while a run loops: at most once per frame).
  void repaint();
  // Brings every dirty control's widget up to date now.
  void flush();

  // Ends the program at once: the registered closers run (the results file), then
  // the process exits. Tests install a handler to observe it instead; terminate then
  // returns, terminated() is true and no control raises a handler any more.
  void terminate();
  bool terminated() const { return terminated_; }
  void setTerminateHandler(TerminateHandler h);
  void addCloser(std::function<void()> closer);

  // The folder that holds the program, without a trailing separator.
  const std::string& programFolder() const { return programFolder_; }
  void setProgramFolder(std::string folder) { programFolder_ = std::move(folder); }

  void registerControl(Control* c);

 private:
  MessageBoxHandler messageBox_;
  TerminateHandler terminate_;
  std::vector<std::function<void()>> closers_;
  std::vector<Control*> controls_;
  std::string programFolder_;
  bool terminated_ = false;
};

}  // namespace qv::tk
