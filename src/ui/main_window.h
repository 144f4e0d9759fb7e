#pragma once
// Form1, the program's one window, and what it is made of.
//
// Parts: the session (engine/session.h: the Desktop with its message boxes, event
// pump and terminate; the controls of form/window_controls.h, toolkit objects that
// keep their own state, given their initial state by the layout table; the series
// engine with the handlers of the commands and the input fields bound), and the
// toolkit window that carries the Qt widgets. The builder reads the layout table
// (form/layout.h) and creates one widget per control in its container; the window's
// keys are bound here.
//
// Flow: a user's input reaches a widget, the toolkit turns it into a control's event
// (Click, Change, GotFocus, KeyDown after the window's key preview), the handler
// reads and writes controls and run state through the engine, and the controls'
// new state reaches the widgets under the Desktop's sync rule.

#include <QWidget>
#include <memory>

#include "engine/series.h"
#include "engine/session.h"
#include "form/window_controls.h"
#include "toolkit/desktop.h"
#include "toolkit/window.h"

namespace qv {

class InsightWindow;

class Form1 {
 public:
  // Creates every control's widget and binds the handlers; Load runs on first show.
  Form1();
  ~Form1();
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Runs Load once, then shows the window centred with the focus on cbType.
  void show();
  // The Load event (Form1_Load), once.
  void Load() { session_.load(); }

  Session& session() { return session_; }
  tk::Desktop& desktop() { return session_.desktop(); }
  WindowControls& controls() { return session_.controls(); }
  SeriesEngine& engine() { return session_.engine(); }
  tk::Window& window() { return window_; }
  QWidget* widget() const { return window_.widget(); }

  // The Insight window (F2): opened beside this one without taking the focus, or
  // closed. Made when first opened; null until then.
  void toggleInsight();
  void openInsight();
  InsightWindow* insight() const { return insight_.get(); }

 private:
  void build();
  void bindHandlers();

  Session session_;
  tk::Window window_;                       // its widgets go before the controls they show
  std::unique_ptr<InsightWindow> insight_;  // goes first: it watches the engine
};

}  // namespace qv
