#pragma once
// The window's engine as the window starts it, with or without widgets: the
// desktop, the controls and the series engine over them; every control registered
// with the desktop and given its row's initial state (form/layout.h), then the
// commands' and the input fields' handlers bound. Load (Form1_Load) runs once,
// when the front end asks for it.
//
// A front end attaches to a session. The window (ui/main_window.h) creates one
// widget per control over the state the session gave it, binds the window's keys
// and runs Load on first show; the command line (cli/headless_run.h) answers the
// message boxes, runs Load at once and types into the controls as a user would.
// Another front end does the same: it answers or shows the desktop's message
// boxes, runs load(), and then reads and writes the controls (clicking a button
// through its control raises the bound handler).

#include "engine/series.h"
#include "form/window_controls.h"
#include "toolkit/desktop.h"

namespace qv {

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The window's Load event (Form1_Load): checks Reciprocal and fills both lists.
  // Runs once; later calls do nothing.
  void load();
  bool loaded() const { return loaded_; }

  tk::Desktop& desktop() { return desktop_; }
  WindowControls& controls() { return controls_; }
  const WindowControls& controls() const { return controls_; }
  SeriesEngine& engine() { return engine_; }

 private:
  tk::Desktop desktop_;
  WindowControls controls_;
  SeriesEngine engine_;
  bool loaded_ = false;
};

}  // namespace qv
