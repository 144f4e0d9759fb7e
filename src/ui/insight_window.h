#pragma once
// The Insight window: a second top-level window beside Form1 that watches a run as
// the engine's step observer. It plots the running result and log10 of the term's
// magnitude against the step (both on a logarithmic step axis), shows the limit
// estimate beside the raw result with the digits it can be trusted to, the bracket
// of an alternating series, the recognised constant and the method used, says in
// words why the last call stopped, and exports the kept points as CSV and the plot
// as PNG.
//
// Cost while a run loops: a step's numbers go to KeptPoints (ui/insight_points.h)
// and the analyzer's bookkeeping (insight/analyzer.h); once per frame a step arms a
// single-shot timer; the timer fires
// inside the engine's processing of pending events and redraws plot and texts. The
// redraws are spaced at least one display frame apart, and further apart when one
// costs more than a fiftieth of the time between them; the analyzer's report, the
// dearest part, is made when its cost is a hundredth of the time since the last one
// (and always once a call has ended). So the run keeps its pace.
// Attached to the engine only while shown: closed, it costs the engine nothing.
//
// It opens without taking the focus from the window that has it, and its widgets
// are no part of Form1's tab order.

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/step_observer.h"
#include "insight/analyzer.h"
#include "ui/insight_points.h"

class QLabel;
class QPushButton;
class QTimer;

namespace qv {

class SeriesEngine;
class InsightChartView;

class InsightWindow : public QWidget, public StepObserver {
 public:
  using Clock = std::chrono::steady_clock;
  // Asks for a file to save to (caption, Qt name filter); empty when cancelled.
  using SaveFileDialog =
      std::function<std::string(const std::string& caption, const std::string& filter)>;

  explicit InsightWindow(SeriesEngine& engine);
  ~InsightWindow() override;

  // Shows the window without activating it and starts watching the engine.
  void open();

  // Tests answer the file dialogs.
  void setSaveFileDialog(SaveFileDialog dialog) { saveFileDialog_ = std::move(dialog); }
  // The two exports as the buttons make them: ask for a file, write it; false when
  // cancelled or not written (a message box then says so).
  bool exportCsv();
  bool exportPlot();

  const KeptPoints& points() const { return points_; }
  // What the window shows, as text.
  std::string stopReason() const;
  const insight::Report& report() const { return report_; }
  std::string resultText() const;
  // Plot, estimate and texts brought up to date now; how many times that happened.
  void refresh();
  int64_t refreshes() const { return refreshes_; }
  // A redraw is due (at the latest a frame after a call ended).
  bool refreshPending() const { return refreshPending_; }
  // Points plotted in the result curve.
  int plottedPoints() const;

  // StepObserver
  void runStarted() override;
  void stepMade(const StepView& step) override {
    Decimal converted;
    const Decimal& result = decimalOf(step.result, converted);
    points_.add(step.step, result, step.term, step.denominator);
    if (analyzer_.steps() == 0) learnBase(step.step);
    analyzer_.addStep(step.step, result, step.term, step.denominator);
    if (!refreshPending_) scheduleRefresh();
  }
  void callEnded(const CallEnding& ending) override;
  void runCleared() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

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
  // Tells the analyzer the run's natural-number bases (start, interval, exponent),
  // read off the run state at the first step it sees; nothing for other bases.
  void learnBase(int64_t step);
  void scheduleRefresh();
  // Forgets the series watched so far: the plot, the estimate and the stop reason.
  void forget();
  void updatePlot(const std::vector<KeptPoint>& all);
  void updateTexts();
  bool writeFile(const std::string& path, const std::string& contents);

  SeriesEngine& engine_;
  KeptPoints points_;
  insight::Analyzer analyzer_;
  insight::Report report_;
  std::optional<CallEnding> ending_;
  SaveFileDialog saveFileDialog_;

  InsightChartView* chartView_ = nullptr;
  QLabel* steps_ = nullptr;
  QLabel* result_ = nullptr;
  QLabel* estimate_ = nullptr;
  QLabel* accuracy_ = nullptr;
  QLabel* convergence_ = nullptr;
  QLabel* bracket_ = nullptr;
  QLabel* recognition_ = nullptr;
  QLabel* method_ = nullptr;
  QLabel* stopped_ = nullptr;
  QPushButton* exportCsv_ = nullptr;
  QPushButton* exportPlot_ = nullptr;
  QTimer* timer_ = nullptr;

  bool refreshPending_ = false;
  Clock::time_point nextRefresh_{}, lastRefresh_{}, nextAnalysis_{};
  Clock::duration drawCost_{}, analysisCost_{};  // of the last redraw and the last report
  int64_t refreshes_ = 0;
};

}  // namespace qv
