#pragma once
// One run of the window's engine without the window: a session (engine/session.h)
// whose controls exist without widgets and whose desktop runs without an
// application. The inputs are typed into the same fields, their handlers react as
// in the window, Test runs the same RunSeries, and the texts read at the end are
// the texts the window's controls hold. Message boxes are answered as a user would: a checkpoint
// with OK, any other box noted as the run's message.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "engine/series.h"
#include "engine/session.h"
#include "form/window_controls.h"
#include "insight/analyzer.h"
#include "toolkit/desktop.h"

namespace qv::cli {

// The texts a step leaves in the window.
struct StepTexts {
  std::string steps;        // lbSteps
  std::string result;       // txEnd
  std::string term;         // txProduct
  std::string denominator;  // txDivisor (empty when Reciprocal is off)
  std::string base;         // txFunction while shown (factorials, Fibonacci numbers, primes)
};

enum class Stop { Running, Settled, Zero, Infinity, Limit, Interrupted, Failed };

struct Outcome {
  StepTexts texts;
  Stop stop = Stop::Running;
  int32_t step = 0;     // ct when the run ended
  std::string reason;   // the stop in words
  std::string message;  // the texts of the message boxes the run raised, one a line
  std::optional<insight::Report> insight;
};

// What a run reports while it goes: a row every `every` steps, the step count for a
// progress line; and what can end it early.
struct Watch {
  int32_t every = 0;
  std::function<void(const StepTexts&)> row;
  bool insight = false;
  std::atomic<int64_t>* progress = nullptr;
  // Set from elsewhere (a signal, a sweep given up): the run pauses within a few
  // thousand steps and ends as interrupted.
  const std::atomic<bool>* cancel = nullptr;
};

class HeadlessRun {
 public:
  // The controls as the window shows them after Load.
  HeadlessRun();
  ~HeadlessRun();
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  // Types the inputs into their fields as a user would: the series type and the
  // check boxes first (their handlers rewrite the fields), then the texts. A text
  // for a field the window does not let one type into fails as a UsageError. Gives
  // the option and the message of the first box the window answers an input with,
  // which refuses it.
  struct Refusal {
    std::string option;
    std::string message;
    std::string text;  // the option's value
  };
  std::optional<Refusal> enter(const RunInputs& inputs);

  // Logs every step to the results file, made in `folder` under the name the
  // window gives it (as Ctrl held while Test is clicked).
  void logInto(const std::string& folder);
  // Logs every step into `fd` (a pipe or a device, which stays the caller's),
  // named `path` in errors.
  void logTo(int fd, const std::string& path);
  // The name of the open results file; closes it.
  std::string closeLog();

  // Clicks Test and answers the checkpoints until the run ends or makes `steps` steps.
  Outcome run(std::optional<int32_t> steps, const Watch& watch);

  // Called at every checkpoint before it is answered (tests compare texts there).
  std::function<void()> atCheckpoint;

  WindowControls& controls() { return session_.controls(); }
  const WindowControls& controls() const { return session_.controls(); }
  tk::Desktop& desktop() { return session_.desktop(); }
  SeriesEngine& engine() { return session_.engine(); }
  StepTexts texts() const;

 private:
  class Observer;
  int answer(const std::string& text, int kind);

  Session session_;
  std::vector<std::string> messages_;
};

}  // namespace qv::cli
