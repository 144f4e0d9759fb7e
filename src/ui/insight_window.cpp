#include "ui/insight_window.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "engine/series.h"
#include "engine/series_kind.h"
#include "insight/report.h"
#include "numeric/error.h"

namespace qv {

// The chart view, timing its own painting: part of what a redraw costs.
class InsightChartView : public QChartView {
 public:
  using QChartView::QChartView;
  InsightWindow::Clock::duration lastPaintCost() const { return lastPaintCost_; }

  QLineSeries* results = nullptr;
  QLineSeries* terms = nullptr;
  QLogValueAxis* stepAxis = nullptr;
  QValueAxis* resultAxis = nullptr;
  QValueAxis* termAxis = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override {
    const auto start = InsightWindow::Clock::now();
    QChartView::paintEvent(e);
    lastPaintCost_ = InsightWindow::Clock::now() - start;
  }

 private:
  InsightWindow::Clock::duration lastPaintCost_{};
};

namespace {

using namespace std::chrono_literals;

// A redraw may take at most this share of the time between two redraws.
constexpr int kRedrawCostFactor = 50;
// The report of the analyzer may take at most this share of the time between two.
constexpr int kAnalysisCostFactor = 100;
constexpr auto kFrameInterval = 16ms;
constexpr int kPlotPerDecade = 100;
const double kPlotStepRatio = std::pow(10.0, 1.0 / kPlotPerDecade);

template <class Axis>
void setRangeIfChanged(Axis* axis, double lo, double hi) {
  if (axis->min() != lo || axis->max() != hi) axis->setRange(lo, hi);
}

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string stepWord(int32_t step) { return "step " + std::to_string(step); }

// One line of a message box's text.
std::string oneLine(std::string text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\r') continue;
    out += ch == '\n' ? ' ' : ch;
  }
  return out;
}

// The range a curve is drawn in: its values with a margin, widened to a grid of a
// twentieth of the span's decade, never empty. A new range costs Qt Charts a layout
// of the axis (milliseconds); on the grid a converging curve seldom asks for one.
std::pair<double, double> paddedRange(double lo, double hi) {
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) return {0, 1};
  double pad = (hi - lo) * 0.05;
  if (pad == 0) pad = std::max(std::abs(hi) * 1e-9, 1e-12);
  lo -= pad;
  hi += pad;
  const double grid = std::pow(10.0, std::floor(std::log10(hi - lo))) / 20;
  return {std::floor(lo / grid) * grid, std::ceil(hi / grid) * grid};
}

QLabel* valueLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setWordWrap(true);
  l->setMinimumWidth(260);
  return l;
}

}  // namespace

InsightWindow::InsightWindow(SeriesEngine& engine) : engine_(engine) {
  setWindowFlag(Qt::Window);
  setWindowTitle(QStringLiteral("Quorvane Insight"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAccessibleName(QStringLiteral("Insight"));

  auto* chart = new QChart();
  chart->setTitle(QStringLiteral("Running result and log10 |term| by step"));
  chart->legend()->setAlignment(Qt::AlignBottom);
  chartView_ = new InsightChartView(chart, this);
  chartView_->setRenderHint(QPainter::Antialiasing);
  chartView_->setMinimumSize(560, 360);
  chartView_->setFocusPolicy(Qt::NoFocus);

  chartView_->results = new QLineSeries(chart);
  chartView_->results->setName(QStringLiteral("result"));
  chartView_->terms = new QLineSeries(chart);
  chartView_->terms->setName(QStringLiteral("log10 |term|"));
  chart->addSeries(chartView_->results);
  chart->addSeries(chartView_->terms);

  chartView_->stepAxis = new QLogValueAxis(chart);
  chartView_->stepAxis->setBase(10);
  chartView_->stepAxis->setLabelFormat(QStringLiteral("%g"));
  chartView_->stepAxis->setTitleText(QStringLiteral("step"));
  chartView_->stepAxis->setRange(1, 10);
  chartView_->resultAxis = new QValueAxis(chart);
  chartView_->resultAxis->setTitleText(QStringLiteral("result"));
  chartView_->resultAxis->setLabelFormat(QStringLiteral("%.10g"));
  chartView_->termAxis = new QValueAxis(chart);
  chartView_->termAxis->setTitleText(QStringLiteral("log10 |term|"));
  chartView_->termAxis->setLabelFormat(QStringLiteral("%.0f"));
  chart->addAxis(chartView_->stepAxis, Qt::AlignBottom);
  chart->addAxis(chartView_->resultAxis, Qt::AlignLeft);
  chart->addAxis(chartView_->termAxis, Qt::AlignRight);
  chartView_->results->attachAxis(chartView_->stepAxis);
  chartView_->results->attachAxis(chartView_->resultAxis);
  chartView_->terms->attachAxis(chartView_->stepAxis);
  chartView_->terms->attachAxis(chartView_->termAxis);

  auto* facts = new QGridLayout();
  int row = 0;
  auto addRow = [&](const char* caption, QLabel*& value) {
    auto* c = new QLabel(QString::fromUtf8(caption), this);
    c->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value = valueLabel(this);
    c->setBuddy(value);
    facts->addWidget(c, row, 0);
    facts->addWidget(value, row, 1);
    ++row;
  };
  addRow("Steps:", steps_);
  addRow("Result:", result_);
  addRow("Estimate:", estimate_);
  addRow("Accuracy:", accuracy_);
  addRow("Convergence:", convergence_);
  addRow("Bracket:", bracket_);
  addRow("Recognised:", recognition_);
  addRow("Method:", method_);
  addRow("Run:", stopped_);
  facts->setRowStretch(row, 1);
  facts->setColumnStretch(1, 1);

  exportCsv_ = new QPushButton(QStringLiteral("Export points as CSV..."), this);
  exportPlot_ = new QPushButton(QStringLiteral("Export plot as PNG..."), this);
  connect(exportCsv_, &QPushButton::clicked, this, [this] { exportCsv(); });
  connect(exportPlot_, &QPushButton::clicked, this, [this] { exportPlot(); });
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(exportCsv_);
  buttons->addWidget(exportPlot_);
  buttons->addStretch(1);

  auto* side = new QVBoxLayout();
  side->addLayout(facts, 1);
  side->addLayout(buttons);
  auto* top = new QHBoxLayout(this);
  top->addWidget(chartView_, 3);
  top->addLayout(side, 2);

  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, [this] { refresh(); });

  saveFileDialog_ = [this](const std::string& caption, const std::string& filter) {
    return QFileDialog::getSaveFileName(this, q(caption), QString(), q(filter)).toStdString();
  };
  refresh();
}

InsightWindow::~InsightWindow() {
  if (engine_.stepObserver() == this) engine_.setStepObserver(nullptr);
}

void InsightWindow::open() {
  if (isVisible()) return;
  if (QWidget* main = engine_.desktop().window(); main && !testAttribute(Qt::WA_Moved)) {
    // Beside Form1 where the screen has room, else where the window manager puts it.
    const QRect frame = main->frameGeometry();
    const QRect area = main->screen() ? main->screen()->availableGeometry() : QRect();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    if (frame.right() + 8 + size.width() <= area.right()) move(frame.right() + 8, frame.top());
  }
  // Shown without activation; where the platform activates it all the same (the
  // offscreen one does, so may a window manager), the window that had the focus
  // gets it back.
  QWidget* active = QApplication::activeWindow();
  show();
  if (active && active != this) active->activateWindow();
}

void InsightWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  // Watching starts here: what came before is not known, so the plot starts afresh.
  forget();
  engine_.setStepObserver(this);
  refresh();
}

void InsightWindow::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (e->spontaneous()) return;
  if (engine_.stepObserver() == this) engine_.setStepObserver(nullptr);
  timer_->stop();
  refreshPending_ = false;
}

void InsightWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F2 && e->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

Decimal InsightWindow::convertedDecimal(const Variant& v) {
  try {
    return toDecimal(v);
  } catch (const RunError&) {
    return Decimal();
  }
}

void InsightWindow::learnBase(int64_t step) {
  const RunState& s = engine_.state();
  if (seriesKindOf(engine_.controls()) != SeriesKind::Natural) {
    analyzer_.setNaturalBase(std::nullopt);
    return;
  }
  double power = 0;
  try {
    power = toDouble(s.dPower);
  } catch (const RunError&) {
    analyzer_.setNaturalBase(std::nullopt);
    return;
  }
  // The step has advanced dn past its base: the first base was dn - step * interval.
  const double interval = s.intv;
  analyzer_.setNaturalBase(insight::NaturalBase{double(s.dn) - double(step) * interval, interval,
                                                s.num > 0 ? power : -power});
}

void InsightWindow::forget() {
  points_.clear();
  analyzer_.reset();
  report_ = insight::Report{};
  ending_.reset();
}

void InsightWindow::runStarted() {
  forget();
  // The spacing of the redraws holds from the run's start too: the first one of a
  // run comes when the run has gone on for as long as a redraw's share allows.
  nextRefresh_ =
      Clock::now() + std::max<Clock::duration>(kFrameInterval, drawCost_ * kRedrawCostFactor);
  nextAnalysis_ =
      Clock::now() + std::max<Clock::duration>(kFrameInterval, analysisCost_ * kAnalysisCostFactor);
  if (!refreshPending_) scheduleRefresh();
}

// The call's last state is drawn as soon as the call has returned (a frame after the
// last redraw at the earliest), not inside it: the run's own time is not the window's.
void InsightWindow::callEnded(const CallEnding& ending) {
  ending_ = ending;
  refreshPending_ = true;
  const auto wait = std::max(Clock::duration::zero(), lastRefresh_ + kFrameInterval - Clock::now());
  timer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
}

void InsightWindow::runCleared() {
  forget();
  refresh();
}

void InsightWindow::scheduleRefresh() {
  refreshPending_ = true;
  const auto wait = std::max(Clock::duration::zero(), nextRefresh_ - Clock::now());
  timer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
}

void InsightWindow::refresh() {
  const auto start = Clock::now();
  timer_->stop();
  refreshPending_ = false;
  // The estimate is a number to read, the plot a picture to watch: the analyzer's
  // report (milliseconds) is made more rarely than the plot while a run goes on.
  if (points_.empty()) {
    report_ = insight::Report{};
  } else if (!engine_.running() || start >= nextAnalysis_) {
    report_ = analyzer_.report();
    const auto analysed = Clock::now();
    analysisCost_ = analysed - start;
    nextAnalysis_ =
        analysed + std::max<Clock::duration>(kFrameInterval, analysisCost_ * kAnalysisCostFactor);
  }
  const auto drawStart = Clock::now();
  updatePlot(points_.points());
  updateTexts();
  ++refreshes_;
  lastRefresh_ = Clock::now();
  drawCost_ = (lastRefresh_ - drawStart) + chartView_->lastPaintCost();
  nextRefresh_ =
      lastRefresh_ + std::max<Clock::duration>(kFrameInterval, drawCost_ * kRedrawCostFactor);
}

void InsightWindow::updatePlot(const std::vector<KeptPoint>& all) {
  // The plot is a few hundred pixels wide: kPlotPerDecade points to a decade draw the
  // same curves as all the kept ones, at a fraction of Qt Charts' cost per point.
  QList<QPointF> results, terms;
  results.reserve(qsizetype(all.size()));
  terms.reserve(qsizetype(all.size()));
  double rlo = INFINITY, rhi = -INFINITY, tlo = INFINITY, thi = -INFINITY;
  double nextStep = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const KeptPoint& p = all[i];
    const double x = double(p.step);
    if (x < nextStep && i + 1 < all.size()) continue;
    nextStep = x * kPlotStepRatio;
    const double r = p.result.toDouble();
    results.append(QPointF(x, r));
    rlo = std::min(rlo, r);
    rhi = std::max(rhi, r);
    if (!p.term.isZero()) {
      const double t = std::log10(std::abs(p.term.toDouble()));
      terms.append(QPointF(x, t));
      tlo = std::min(tlo, t);
      thi = std::max(thi, t);
    }
  }
  // Ranges first: each change of a range maps every point of the series again.
  const double last = all.empty() ? 10.0 : std::max(10.0, double(all.back().step));
  setRangeIfChanged(chartView_->stepAxis, 1, std::pow(10.0, std::ceil(std::log10(last))));
  const auto [r0, r1] = paddedRange(rlo, rhi);
  setRangeIfChanged(chartView_->resultAxis, r0, r1);
  const auto [t0, t1] = paddedRange(std::floor(tlo), std::ceil(thi));
  setRangeIfChanged(chartView_->termAxis, t0, t1);
  chartView_->results->replace(results);
  chartView_->terms->replace(terms);
}

std::string InsightWindow::resultText() const {
  return points_.empty() ? "none" : points_.latest().result.toText();
}

int InsightWindow::plottedPoints() const { return int(chartView_->results->count()); }

std::string InsightWindow::stopReason() const {
  if (engine_.running()) return "running";
  if (!ending_) return points_.empty() ? "no run watched yet" : "not stopped";
  const std::string at = stepWord(ending_->step);
  switch (ending_->cause) {
    case CallEnd::Settled:
      return "settled at " + at + " (the result did not change)";
    case CallEnd::TermBelowZero:
      return "term below the zero threshold at " + at;
    case CallEnd::DenominatorAboveInfinity:
      return "denominator above the infinity threshold at " + at;
    case CallEnd::Paused:
      return "paused at " + at;
    case CallEnd::CheckpointCancel:
      return "checkpoint answered Cancel at " + at;
    case CallEnd::SingleStep:
      return "one step made (Iterate), now at " + at;
    case CallEnd::Failure:
      return "failed at " + at + ": " + oneLine(ending_->message);
  }
  return {};
}

void InsightWindow::updateTexts() {
  steps_->setText(points_.empty() ? QStringLiteral("0") : QString::number(points_.lastStep()));
  result_->setText(q(resultText()));
  estimate_->setText(q(insight::estimateText(report_)));
  method_->setText(q(report_.hasEstimate ? insight::methodText(report_.method) : "none"));
  accuracy_->setText(
      q(points_.empty() ? std::string("no steps yet") : insight::accuracyText(report_)));
  convergence_->setText(
      q(points_.empty() ? std::string("no steps yet") : insight::convergenceText(report_)));
  bracket_->setText(q(insight::bracketText(report_)));
  recognition_->setText(q(insight::recognitionText(report_)));
  stopped_->setText(q(stopReason()));
}

bool InsightWindow::writeFile(const std::string& path, const std::string& contents) {
  QFile f(q(path));
  const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  f.write(contents.data(), qint64(contents.size())) == qint64(contents.size());
  return ok;
}

bool InsightWindow::exportCsv() {
  const std::string path = saveFileDialog_("Export points as CSV", "CSV files (*.csv)");
  if (path.empty()) return false;
  if (writeFile(path, keptPointsCsv(points_.points()))) return true;
  engine_.desktop().MsgBox("The points could not be written to " + path + ".", tk::kMbError);
  return false;
}

bool InsightWindow::exportPlot() {
  const std::string path = saveFileDialog_("Export plot as PNG", "PNG images (*.png)");
  if (path.empty()) return false;
  refresh();
  if (chartView_->grab().save(q(path), "PNG")) return true;
  engine_.desktop().MsgBox("The plot could not be written to " + path + ".", tk::kMbError);
  return false;
}

}  // namespace qv
