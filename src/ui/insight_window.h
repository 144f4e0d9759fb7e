#pragma once
// The Insight window: a second top-level window beside Form1 that watches a run as
// the engine's step observer. It plots the running result, log10 of the term's
// magnitude and the distance to the limit estimate against the step (logarithmic),
// shows the limit estimate beside the raw result with the digits it can be trusted
// to, the bracket of an alternating series, the recognised constant and the method
// used, says in words why the last call stopped and whether the run is logged, keeps
// a history of the runs it watched (their curves overlaid on request), and exports
// the kept points as CSV, the plot as PNG or SVG and the history as CSV.
//
// Cost while a run loops: a step's numbers go into a ring (results/step_ring.h), from
// which a second thread adds them to KeptPoints (insight/kept_points.h) and the
// analyzer's bookkeeping (insight/analyzer.h; insight/watched_steps.h); the engine's
// quiet steps write into the ring themselves. Once per frame a step arms a single-shot
// timer; the timer fires inside the engine's processing of pending events and redraws
// plot and texts. The redraws are spaced at least one display frame apart, and further
// apart when one (with the painting of the widgets after it) costs more than a
// hundredth of the time between them. The analyzer's report, the dearest part, is
// asked of the second thread when its cost is a hundredth of the time since the last
// one and shows at the redraw after it; at the checkpoint the thread makes it of the
// last step, and the window redraws as soon as it is made (while "Continue?" is
// asked); once a call has
// ended and as a replay's analysis is taken it is made at the redraw, of the last
// step. So the run keeps its pace.
// Attached to the engine only while shown: closed, it costs the engine nothing.
//
// It opens without taking the focus from the window that has it, and its widgets
// are no part of Form1's tab order. Its keys go to Form1's key preview first (F2
// closes it, Escape pauses, Ctrl held marks the next run as logged).

#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/step_observer.h"
#include "insight/analyzer.h"
#include "insight/kept_points.h"
#include "insight/watched_steps.h"
#include "ui/insight_history.h"
#include "ui/insight_replay.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTimer;

namespace qv {

class SeriesEngine;
class InsightPlot;
struct PlotCurve;

class InsightWindow : public QWidget, public StepObserver {
 public:
  using Clock = std::chrono::steady_clock;
  // Asks for a file to save to (caption, Qt name filter, the suggested path); empty
  // when cancelled.
  using SaveFileDialog = std::function<std::string(
      const std::string& caption, const std::string& filter, const std::string& suggested)>;
  // Below this width the plot stands over the values instead of beside them.
  static constexpr int kStackBelowWidth = 760;
  // Opened on a running run, the window keeps at most this many of its steps while
  // the steps before are made again (ui/insight_replay.h); with that many kept, the
  // run waits for the replay (or for a stop). So the analysis of the whole run shows
  // at the latest this many steps after the window opened.
  static constexpr int64_t kHoldBack = 65536;

  explicit InsightWindow(SeriesEngine& engine);
  ~InsightWindow() override;

  // Shows the window without activating it and starts watching the engine.
  void open();

  // Tests answer the file dialogs.
  void setSaveFileDialog(SaveFileDialog dialog) { saveFileDialog_ = std::move(dialog); }
  // The exports as the buttons make them: ask for a file (in the folder of the last
  // export, named after the run's inputs), add the suffix when the name lacks it,
  // write it; false when cancelled or not written (a message box then says so).
  bool exportCsv();
  bool exportPlot();  // PNG at twice the screen's pixel ratio
  bool exportSvg();
  bool exportHistory();
  // The name the exports suggest: the run's inputs and `suffix` ("-points.csv").
  std::string suggestedName(const std::string& suffix) const;
  // The file name `path` with `suffix` (".csv") added when it has none or another.
  static std::string withSuffix(const std::string& path, const std::string& suffix);

  // Every run watched, in order; rows of the history table.
  const std::vector<RunRecord>& history() const {
    showAwaitedReport();
    return history_;
  }
  // Selects history rows: their distance curves overlay the plot.
  void selectHistoryRows(const std::vector<int>& rows);
  InsightPlot& plot() const {
    showAwaitedReport();
    return *plot_;
  }
  // The window's texts by caption ("Estimate:"), as shown.
  std::string fieldText(const std::string& caption) const;
  // The first step of the current run watched (0: none yet); the step the plot starts at.
  int64_t watchedFrom() const { return watchedFrom_; }

  const KeptPoints& points() const { return watched_.points(); }
  // What the window shows, as text.
  std::string stopReason() const;
  const insight::Report& report() const {
    showAwaitedReport();
    return report_;
  }
  // The step count of the last step report() analysed (0: none). While a run goes on
  // the report shown is one the second thread made since the redraw before, of the
  // steps made by then; once a call has ended and at the checkpoint, of the last step.
  // At the checkpoint: the report of the steps so far is being made by the watched
  // steps' thread and is not shown yet (reading the values above makes it at once).
  bool awaitingReport() const { return awaitedReport_ > 0; }
  int64_t reportStep() const {
    showAwaitedReport();
    return reportStep_;
  }
  std::string resultText() const;
  // Plot, estimate and texts brought up to date now; how many times that happened.
  void refresh();
  int64_t refreshes() const { return refreshes_; }
  // A redraw is due (at the latest a frame after a call ended).
  bool refreshPending() const { return refreshPending_; }
  // Points plotted in the result curves.
  int plottedPoints() const;
  // Where the window opens: beside `main` on its screen, whole on the screen and over
  // none of it where the screen allows (ui/window_placement.h); `main` may move. Both
  // frames count with the decoration a window manager gave them (the main window's
  // taken for this one's until it has its own). True when a window moved or resized.
  bool placeBeside(QWidget* main);
  // After the first opening the window is placed again while a window manager frames
  // the windows (which it may do after they show, as at the program's start), until
  // both have their frames and the placement holds, for two seconds at most.
  bool placing() const;

  // StepObserver
  void runStarted() override;
  // The common step (a decimal result, the term above the zero threshold, nothing for
  // the analysis to learn first) is only handed on to the kept points and the analysis
  // (insight/watched_steps.h), which another thread adds it to.
  // The engine's quiet steps come the same way without a call of stepMade
  // (StepObserver::quietStepRing) while no replay is kept.
  void stepMade(const StepView& step) override {
    if (ordinary_ && !step.termBelowZero && step.result.kind() == Variant::Kind::Decimal)
        [[likely]] {
      const Decimal& result = step.result.asDecimal();
      watched_.push(step.step, result, step.term, step.denominator);
      if (replay_)
        keepForReplay(step.step, result, step.term, step.denominator);
      else if (!quietStepRing())
        takeQuietStepsInto(&watched_.ring());
      if (!refreshPending_) scheduleRefresh();
      return;
    }
    stepMadeSlowly(step);
  }
  void checkpointReached() override;
  void termMultiplierChanged() override;
  void resultMultiplierChanged() override {
    shownPending_ = true;
    leaveShortWay();
  }
  void callEnded(const CallEnding& ending) override;
  // The run the window opened on is being made again to analyse its steps so far.
  bool replaying() const { return replay_ != nullptr; }
  // The run waits for the replay (kHoldBack steps kept); readable from any thread.
  bool holdingBack() const { return holdingBack_.load(std::memory_order_acquire); }
  // The step at which the replay's analysis of the whole run became the window's
  // (0: none since the window opened or the run started).
  int64_t replayTakenAt() const { return replayTakenAt_; }
  // Tests: called on the replay's thread as it goes (InsightReplay::Pace).
  void setReplayPace(InsightReplay::Pace pace) { replayPace_ = std::move(pace); }
  void runCleared() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // Times the painting of the window's widgets, a part of a redraw's cost.
  bool event(QEvent* e) override;

 private:
  // A decimal and small integer result as it is; anything else that fits as its
  // decimal, else 0 (the window never makes a run fail).
  // A decimal result is not copied; anything else is converted into `converted`.
  static const Decimal& decimalOf(const Variant& v, Decimal& converted) {
    if (v.kind() == Variant::Kind::Decimal) return v.asDecimal();
    converted = convertedDecimal(v);
    return converted;
  }
  static Decimal convertedDecimal(const Variant& v);
  // Every other step: what it brings the analysis first, then the step itself.
  void stepMadeSlowly(const StepView& step);
  // The short way ends until a step decides again (stepMadeSlowly).
  void leaveShortWay() {
    ordinary_ = false;
    takeQuietStepsInto(nullptr);
  }
  // The kept points and the analysis with every step taken in. A change of either (or
  // of what the window tells the analysis) sends the next step the long way, which
  // decides again whether the steps after it may take the short one.
  KeptPoints& keptPoints() {
    leaveShortWay();
    return watched_.points();
  }
  const KeptPoints& keptPoints() const { return watched_.points(); }
  insight::Analyzer& analyzer() {
    leaveShortWay();
    return watched_.analyzer();
  }
  const insight::Analyzer& analyzer() const { return watched_.analyzer(); }
  // Tells the analyzer the run's natural-number bases (start, interval, exponent),
  // read off the run state at the first step it sees; nothing for other bases.
  void learnBase(int64_t step);
  // The analysis describes the result as the main window shows it now.
  void learnShownResult();
  void scheduleRefresh();
  void placeAgain();
  // Forgets the series watched so far: the plot, the estimate and the stop reason.
  void forget();
  // The state of a run the window opened on (paused, or running): its latest step
  // as the first kept point.
  void takeRunSoFar();
  // Opened on a run that has made steps: they are made again on a thread
  // (ui/insight_replay.h); meanwhile every live step is kept for it, kHoldBack at
  // most: the run then waits.
  void startReplay();
  void keepForReplay(int64_t step, const Decimal& result, const Decimal& term,
                     const Decimal& denominator);
  // The run waits for the replay inside its step, the events processed meanwhile,
  // until the replay ends, a stop is asked for or the replay is of no more use.
  void holdBack();
  void dropReplay();
  // A finished replay's analysis and points become the window's, with the live
  // steps made since the step it opened on.
  void takeReplay();
  void updatePlot(const std::vector<KeptPoint>& all);
  void updateTexts();
  void updateRecord(const std::vector<KeptPoint>& all);
  // The run watched goes to the history as it ended, before the window forgets it.
  void closeRecord();
  void updateHistoryTable();
  // log10 |result - estimate| by step where the estimate is sharper than the distance.
  std::vector<QPointF> distanceCurve(const std::vector<KeptPoint>& all,
                                     std::vector<int64_t>* steps = nullptr) const;
  // The run's inputs as a person reads them: the series written out
  // ("1 + 1/2^2 + 1/3^2 + 1/4^2 + ..."), with the multipliers and the square root
  // where they are not plain.
  std::string runInputs() const;
  // The same as a file name a file system and a shell take without quoting
  // ("natural-1-over-2-by-1-power-2-sum").
  std::string runFileStem() const;
  std::string loggingText() const;
  // The Rate field: how the result approaches its limit, in the stop's own terms.
  std::string rateText() const;
  std::string askForFile(const std::string& caption, const std::string& filter,
                         const std::string& suffix);
  void rememberFolder(const std::string& path);
  bool writeFile(const std::string& path, const std::string& contents);
  // Asks for a CSV file and writes `contents` to it.
  bool exportText(const std::string& caption, const std::string& suffix, const std::string& what,
                  const std::string& contents);
  bool saveFailed(const std::string& what, const std::string& path);

  SeriesEngine& engine_;
  insight::WatchedSteps watched_;
  bool ordinary_ = false;  // stepMade may hand the next step on as it is
  std::unique_ptr<InsightReplay> replay_;
  bool shownPending_ = false;               // the result multiplier changed; the next step shows it
  std::optional<Decimal> shownMultiplier_;  // what the analysis was told of the shown result
  bool shownSquareRoot_ = false;
  std::vector<KeptPoint> liveSince_;  // every live step after the replay's last while it runs
  uint64_t replayGeneration_ = 0;     // counts the replays started
  std::atomic<bool> holdingBack_{false};
  int64_t replayTakenAt_ = 0;
  InsightReplay::Pace replayPace_;
  int64_t uncountedStep_ = 0;  // the step whose term fell below the zero threshold, if any
  insight::Report report_;
  int64_t reportStep_ = 0;
  bool reportNow_ = false;  // the next redraw makes the report itself
  // At the checkpoint: the step whose report the second thread makes (0: none awaited).
  int64_t awaitedReport_ = 0;
  // The values shown with the report awaited, made now if the thread has not yet.
  void showAwaitedReport() const;
  std::optional<CallEnding> ending_;
  SaveFileDialog saveFileDialog_;

  InsightPlot* plot_ = nullptr;
  QBoxLayout* body_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTableWidget* historyTable_ = nullptr;
  QPushButton* resetZoom_ = nullptr;
  QLabel* steps_ = nullptr;
  QLabel* result_ = nullptr;
  QLabel* estimate_ = nullptr;
  QLabel* accuracy_ = nullptr;
  QLabel* bracket_ = nullptr;
  QLabel* recognition_ = nullptr;
  QLabel* method_ = nullptr;
  QLabel* verdict_ = nullptr;
  QLabel* rate_ = nullptr;
  QLabel* stopped_ = nullptr;
  QLabel* logging_ = nullptr;
  QPushButton* export_ = nullptr;
  QTimer* timer_ = nullptr;
  QTimer* reportPoll_ = nullptr;
  QTimer* placing_ = nullptr;
  int placingTicks_ = 0, placingSteady_ = 0;

  bool refreshPending_ = false;
  Clock::time_point nextRefresh_{}, lastRefresh_{}, nextAnalysis_{};
  Clock::duration drawCost_{}, analysisCost_{};  // of the last redraw and the last report
  // The paintings of the window's widgets after the last redraw, and after the one before.
  Clock::duration paintsSinceRefresh_{}, paintCost_{};
  int64_t watchedFrom_ = 0;  // the first step stepMade brought since forget()
  int64_t shownFrom_ = 0;    // the first kept point's step: where the step axis starts
  int64_t refreshes_ = 0;
  std::string inputs_;    // of the run watched, taken when it started or the window opened
  std::string fileStem_;  // the same, for the exports' names
  std::vector<RunRecord> history_;
  int current_ = -1;  // the history row of the run watched; -1 until it has a step
  std::vector<int> overlaid_;
  std::vector<std::pair<std::string, QLabel*>> fields_;  // by caption
};

}  // namespace qv
