#include "ui/insight_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/run_terms.h"
#include "engine/series.h"
#include "engine/series_kind.h"
#include "insight/report.h"
#include "numeric/error.h"
#include "numeric/text.h"
#include "ui/insight_plot.h"
#include "ui/window_placement.h"

namespace qv {

namespace {

using namespace std::chrono_literals;

// A redraw may take at most this share of the time between two redraws.
constexpr int kRedrawCostFactor = 100;
// The report of the analyzer may take at most this share of the time between two.
constexpr int kAnalysisCostFactor = 100;
constexpr auto kFrameInterval = 16ms;
constexpr int kPlotPerDecade = 100;
const double kPlotStepRatio = std::pow(10.0, 1.0 / kPlotPerDecade);
// The size the window asks for, and the least it keeps its texts readable at.
constexpr QSize kPreferredSize(900, 520);
constexpr QSize kMinimumSize(330, 340);

// The one place the exports' folder is remembered between runs of the program.
const char* const kExportFolderKey = "insight/exportFolder";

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

// What each method shown is, in plain words.
std::string methodExplained(insight::Method m) {
  const std::string method = insight::methodText(m);
  if (m == insight::Method::WynnEpsilon)
    return "Wynn epsilon: Wynn's epsilon algorithm, which extrapolates the latest results "
           "(strong on alternating series and on errors that shrink by a fixed ratio)";
  if (m == insight::Method::LevinU)
    return "Levin u: Levin's u transform, made for sums whose terms shrink like a power of the "
           "step (such as 1/n^2)";
  if (m == insight::Method::Richardson)
    return "Richardson: Richardson extrapolation, which fits the results to powers of 1/step "
           "and takes their limit";
  if (m == insight::Method::EulerMaclaurin)
    return "E-algorithm (Euler-Maclaurin exponents): the results fitted to the powers of the "
           "base that the tail of a sum over natural numbers has, and their limit taken";
  if (m == insight::Method::PrimeTail)
    return "prime tail bounds: the latest result plus the terms still to come, summed over "
           "the primes below 2^22 and bracketed beyond them by proven bounds on the count of "
           "primes (or, alternating, by the next term)";
  if (m == insight::Method::LastResult)
    return "last result: the latest result itself; no acceleration improved on it";
  return method;
}

struct Field {
  const char* caption;
  const char* tip;
};

// Every field's caption and what it means.
const Field kFields[] = {
    {"Steps:", "How many steps the run has made, and from which step this window watched it."},
    {"Result:", "The run's latest result, with all 28 digits, as the main window shows it."},
    {"Estimate:",
     "Where the result is heading: the limit worked out from the results so far. Its digits "
     "beyond the trusted ones (Accuracy) are a guess."},
    {"Accuracy:",
     "How many leading digits of the estimate can be trusted: each of them agrees with the "
     "limit, allowing for the rounding of every step."},
    {"Converges:", "Whether the series settles to a limit, or why it has none."},
    {"Rate:",
     "How fast the result approaches its limit: the error shrinking like a power of the step "
     "(p), by a fixed ratio a step, or alternating; and how many steps the raw result alone "
     "would need for the estimate's digits."},
    {"Bracket:",
     "For an alternating series with shrinking terms: the limit lies between two consecutive "
     "results."},
    {"Recognised:",
     "A known constant (such as zeta(2) = pi^2/6) that the estimate matches to all its trusted "
     "digits, or \"not recognised\"."},
    {"Method:", "How the estimate was made from the results."},
    {"Run:", "Why the run stopped last, \"running\", or that it waits at the checkpoint."},
    {"Logging:",
     "Whether every step is written to a results file (hold Ctrl while clicking Test in the "
     "main window), and the file's full path."},
};

QLabel* valueLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setWordWrap(true);
  l->setFocusPolicy(Qt::NoFocus);
  return l;
}

// A label for a number: one line, never broken (not at its decimal point).
QLabel* numberLabel(QWidget* parent) {
  QLabel* l = valueLabel(parent);
  l->setWordWrap(false);
  return l;
}

// The kept points one curve in kPlotPerDecade to a decade draws the same as all.
template <class Keep>
std::vector<size_t> thinned(const std::vector<KeptPoint>& all, Keep keep) {
  std::vector<size_t> picked;
  double nextStep = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (!keep(all[i])) continue;
    const double x = double(all[i].step);
    if (x < nextStep && i + 1 < all.size()) continue;
    nextStep = x * kPlotStepRatio;
    picked.push_back(i);
  }
  return picked;
}

// Consecutive steps whose results move to one side and then the other, almost always.
bool alternates(const std::vector<KeptPoint>& all) {
  int turns = 0, triples = 0;
  for (size_t i = 2; i < all.size() && triples < 60; ++i) {
    if (all[i].step != all[i - 1].step + 1 || all[i - 1].step != all[i - 2].step + 1) continue;
    const int a = Decimal::compare(all[i - 1].result, all[i - 2].result);
    const int b = Decimal::compare(all[i].result, all[i - 1].result);
    if (a == 0 || b == 0) continue;
    ++triples;
    if (a != b) ++turns;
  }
  return triples >= 4 && turns * 10 >= triples * 8;
}

}  // namespace

InsightWindow::InsightWindow(SeriesEngine& engine) : engine_(engine) {
  setWindowFlag(Qt::Window);
  setWindowTitle(QStringLiteral("Quorvane Insight"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAccessibleName(QStringLiteral("Insight"));
  // The main window's typeface, at a size made for reading values.
  if (QWidget* main = engine_.desktop().window()) {
    QFont f = font();
    f.setFamily(QFontInfo(main->font()).family());
    setFont(f);
  }
  setMinimumSize(kMinimumSize);

  plot_ = new InsightPlot(this);
  plot_->setDescriber([this](const PlotCurve& c, size_t i) {
    const int64_t step = i < c.steps.size() ? c.steps[i] : 0;
    QString text = QStringLiteral("%1\nstep %2").arg(c.name).arg(step);
    if (c.role == CurveRole::Overlay) {
      return text + QStringLiteral("\n|result - estimate| = ") +
             powerLabel(std::pow(10.0, c.points[i].y()));
    }
    for (const KeptPoint& p : std::as_const(*this).keptPoints().points())
      if (p.step == step) {
        text += QStringLiteral("\nresult %1\nterm %2\ndenominator %3")
                    .arg(q(p.result.toText()), q(p.term.toText()), q(p.denominator.toText()));
        if (c.role == CurveRole::Distance)
          text += QStringLiteral("\n|result - estimate| = ") +
                  QString::number(std::pow(10.0, c.points[i].y()), 'g', 3);
        break;
      }
    return text;
  });

  auto* facts = new QGridLayout();
  int row = 0;
  auto addRow = [&](const Field& field, QLabel*& value) {
    auto* c = new QLabel(QString::fromUtf8(field.caption), this);
    c->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value = &value == &result_ || &value == &estimate_ ? numberLabel(this) : valueLabel(this);
    c->setBuddy(value);
    c->setToolTip(QString::fromUtf8(field.tip));
    value->setToolTip(QString::fromUtf8(field.tip));
    // A screen reader reads the value itself as the label's name (its text), the
    // caption as the label it is labelled by (the buddy) and in its description.
    value->setAccessibleDescription(QString::fromUtf8(field.caption) + QLatin1Char(' ') +
                                    QString::fromUtf8(field.tip));
    facts->addWidget(c, row, 0);
    facts->addWidget(value, row, 1);
    fields_.push_back({field.caption, value});
    ++row;
  };
  QLabel** values[] = {&steps_,   &result_,      &estimate_, &accuracy_, &verdict_, &rate_,
                       &bracket_, &recognition_, &method_,   &stopped_,  &logging_};
  for (size_t i = 0; i < std::size(kFields); ++i) addRow(kFields[i], *values[i]);
  facts->setRowStretch(row, 1);
  facts->setColumnStretch(1, 1);
  auto* factsPage = new QWidget();
  factsPage->setLayout(facts);
  auto* factsScroll = new QScrollArea();
  factsScroll->setWidget(factsPage);
  factsScroll->setWidgetResizable(true);
  factsScroll->setFrameShape(QFrame::NoFrame);
  factsScroll->setFocusPolicy(Qt::NoFocus);

  historyTable_ = new QTableWidget(0, int(runHistoryColumns().size()));
  QStringList headers;
  for (const std::string& h : runHistoryColumns()) headers << q(h);
  historyTable_->setHorizontalHeaderLabels(headers);
  historyTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  historyTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  historyTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  historyTable_->setWordWrap(false);  // a number is never broken at its decimal point
  historyTable_->setFocusPolicy(Qt::ClickFocus);
  historyTable_->setToolTip(
      QStringLiteral("Every run this window watched since the program started. Select rows to "
                     "draw their distance to the limit on the plot beside the current run: the "
                     "steeper curve converges faster."));
  connect(historyTable_, &QTableWidget::itemSelectionChanged, this, [this] {
    std::vector<int> rows;
    for (const QModelIndex& i : historyTable_->selectionModel()->selectedRows())
      rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    overlaid_ = rows;
    updatePlot(std::as_const(*this).keptPoints().points());
  });
  auto* exportHistory = new QPushButton(QStringLiteral("Export history as CSV..."));
  exportHistory->setToolTip(QStringLiteral("Save the history table as a CSV file."));
  exportHistory->setFocusPolicy(Qt::NoFocus);
  connect(exportHistory, &QPushButton::clicked, this, [this] { this->exportHistory(); });
  auto* historyPage = new QWidget();
  auto* historyLayout = new QVBoxLayout(historyPage);
  historyLayout->addWidget(historyTable_, 1);
  historyLayout->addWidget(exportHistory, 0, Qt::AlignLeft);

  tabs_ = new QTabWidget(this);
  tabs_->addTab(factsScroll, QStringLiteral("This run"));
  tabs_->addTab(historyPage, QStringLiteral("History"));
  tabs_->setTabToolTip(0, QStringLiteral("The run being watched: its result, where it is heading "
                                         "and how far that can be trusted."));
  tabs_->setTabToolTip(1, QStringLiteral("The runs watched so far, to compare them."));
  tabs_->setFocusPolicy(Qt::NoFocus);

  export_ = new QPushButton(QStringLiteral("Export"), this);
  export_->setToolTip(
      QStringLiteral("Save the kept points as CSV, or the plot as a PNG or SVG picture."));
  export_->setFocusPolicy(Qt::NoFocus);
  auto* menu = new QMenu(export_);
  menu->setToolTipsVisible(true);
  auto addExport = [&](const char* text, const char* tip, bool (InsightWindow::*run)()) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setToolTip(QString::fromUtf8(tip));
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
  };
  addExport("Points as CSV...",
            "Every kept step (step, result, term, denominator) at full precision, as CSV.",
            &InsightWindow::exportCsv);
  addExport("Plot as PNG...", "The plot as a PNG picture at twice the screen's resolution.",
            &InsightWindow::exportPlot);
  addExport("Plot as SVG...", "The plot as an SVG drawing, sharp at any size.",
            &InsightWindow::exportSvg);
  addExport("History as CSV...", "The table of the runs watched, as CSV.",
            &InsightWindow::exportHistory);
  export_->setMenu(menu);
  resetZoom_ = new QPushButton(QStringLiteral("Reset zoom"), this);
  resetZoom_->setToolTip(
      QStringLiteral("Show the whole run again after zooming in (drag a rectangle on the plot to "
                     "zoom; a double click resets too)."));
  resetZoom_->setFocusPolicy(Qt::NoFocus);
  connect(resetZoom_, &QPushButton::clicked, this, [this] { plot_->resetZoom(); });
  plot_->setZoomChanged([this] { resetZoom_->setEnabled(plot_->zoomed()); });
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(export_);
  buttons->addWidget(resetZoom_);
  buttons->addStretch(1);

  body_ = new QBoxLayout(QBoxLayout::LeftToRight);
  body_->addWidget(plot_, 3);
  body_->addWidget(tabs_, 2);
  auto* top = new QVBoxLayout(this);
  top->addLayout(body_, 1);
  top->addLayout(buttons);
  resize(kPreferredSize);
  // One family in every widget, also those whose class the platform gives a font.
  for (QWidget* w : findChildren<QWidget*>()) {
    QFont f = w->font();
    f.setFamily(font().family());
    w->setFont(f);
  }

  placing_ = new QTimer(this);
  placing_->setInterval(50);
  connect(placing_, &QTimer::timeout, this, [this] { placeAgain(); });

  // While a report awaited at the checkpoint is made: it shows once it is.
  reportPoll_ = new QTimer(this);
  reportPoll_->setInterval(1);
  connect(reportPoll_, &QTimer::timeout, this, [this] {
    if (!watched_.reportAsked()) refresh();
  });

  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, [this] { refresh(); });

  saveFileDialog_ = [this](const std::string& caption, const std::string& filter,
                           const std::string& suggested) {
    return QFileDialog::getSaveFileName(this, q(caption), q(suggested), q(filter)).toStdString();
  };
  refresh();
}

InsightWindow::~InsightWindow() {
  if (engine_.stepObserver() == this) engine_.setStepObserver(nullptr);
  replay_.reset();  // its thread ends before the window does
}

namespace {

// The width and height a window manager's decoration adds to a window's client area.
QSize decorationOf(const QWidget* w) {
  const QRect frame = w->frameGeometry(), client = w->geometry();
  return frame.size() - client.size();
}

bool decorated(const QWidget* w) { return !decorationOf(w).isNull(); }

constexpr int kPlacingTicks = 40;  // of 50 ms
constexpr int kSteadyTicks = 3;

}  // namespace

bool InsightWindow::placeBeside(QWidget* main) {
  QScreen* screen = main->screen();
  if (!screen) return false;
  const QRect area = screen->availableGeometry();
  // The main window whole on the screen first: a window moved before the window
  // manager framed it can end up with its frame's border beyond the edge.
  QRect frame = main->frameGeometry();
  if (frame.width() <= area.width() && frame.height() <= area.height())
    frame.moveTopLeft({std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()),
                       std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height())});
  const QSize extra = isVisible() && decorated(this) ? decorationOf(this) : decorationOf(main);
  const Placement p = qv::placeBeside(frame, area, kPreferredSize + extra, minimumSize() + extra);
  bool moved = false;
  if (p.mainAt != main->frameGeometry().topLeft()) {
    main->move(p.mainAt);
    moved = true;
  }
  if (size() != p.second.size() - extra) {
    resize(p.second.size() - extra);
    moved = true;
  }
  if (frameGeometry().topLeft() != p.second.topLeft()) {
    move(p.second.topLeft());
    moved = true;
  }
  return moved;
}

bool InsightWindow::placing() const { return placing_->isActive(); }

void InsightWindow::open() {
  if (isVisible()) return;
  QWidget* main = engine_.desktop().window();
  const bool place = main && !testAttribute(Qt::WA_Moved);
  if (place) placeBeside(main);
  // Shown without activation; where the platform activates it all the same (the
  // offscreen one does, so may a window manager), the window that had the focus
  // gets it back.
  QWidget* active = QApplication::activeWindow();
  show();
  if (active && active != this) active->activateWindow();
  if (place) {
    placingTicks_ = placingSteady_ = 0;
    placing_->start();
  }
}

// The window manager frames a window some time after it shows; the frames it gives
// (their decoration, where it put them) count once known.
void InsightWindow::placeAgain() {
  QWidget* main = engine_.desktop().window();
  if (!main || !isVisible() || ++placingTicks_ > kPlacingTicks) {
    placing_->stop();
    return;
  }
  if (placeBeside(main))
    placingSteady_ = 0;
  else if (decorated(main) && decorated(this) && ++placingSteady_ >= kSteadyTicks)
    placing_->stop();
}

void InsightWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  // Watching starts here: what came before is not known, so the plot starts afresh
  // from the run's latest step.
  forget();
  // How the last call ended, as a window open then would have heard it.
  ending_ = engine_.lastEnding();
  takeRunSoFar();
  startReplay();
  engine_.setStepObserver(this);
  refresh();
}

void InsightWindow::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (e->spontaneous()) return;
  if (engine_.stepObserver() == this) engine_.setStepObserver(nullptr);
  dropReplay();
  timer_->stop();
  reportPoll_->stop();
  awaitedReport_ = 0;
  refreshPending_ = false;
}

bool InsightWindow::event(QEvent* e) {
  if (e->type() != QEvent::UpdateRequest) return QWidget::event(e);
  const auto start = Clock::now();
  const bool done = QWidget::event(e);
  paintsSinceRefresh_ += Clock::now() - start;
  return done;
}

void InsightWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  body_->setDirection(width() < kStackBelowWidth ? QBoxLayout::TopToBottom
                                                 : QBoxLayout::LeftToRight);
}

void InsightWindow::stepMadeSlowly(const StepView& step) {
  Decimal converted;
  const Decimal& result = decimalOf(step.result, converted);
  KeptPoints& points = keptPoints();
  if (step.termBelowZero && !points.empty()) {
    // The term did not reach End of Series: the step keeps the result the main
    // window shows; the analysis takes the run's own.
    uncountedStep_ = step.step;
    const Decimal shown = points.latest().result;
    points.add(step.step, shown, step.term, step.denominator);
  } else {
    points.add(step.step, result, step.term, step.denominator);
  }
  if (analyzer().steps() == 0) learnBase(step.step);
  if (shownPending_) learnShownResult();
  analyzer().addStep(step.step, result, step.term, step.denominator);
  if (watchedFrom_ == 0) watchedFrom_ = step.step;
  if (replay_) keepForReplay(step.step, result, step.term, step.denominator);
  ordinary_ = !shownPending_ && watchedFrom_ != 0 && analyzer().steps() != 0;
  if (!refreshPending_) scheduleRefresh();
}

Decimal InsightWindow::convertedDecimal(const Variant& v) {
  try {
    return toDecimal(v);
  } catch (const RunError&) {
    return Decimal();
  }
}

void InsightWindow::learnBase(int64_t step) {
  bool termsChanged = false;
  for (const RunRecording::Multiplier& m : engine_.recording().termMultipliers)
    termsChanged = termsChanged || m.afterStep > 0;
  const insight::RunDescription d = runDescription(runTermsOf(engine_, step), termsChanged);
  analyzer().describeRun(d);
  watched_.dropReport();
  shownMultiplier_ = d.resultMultiplier;
  shownSquareRoot_ = d.squareRoot;
  shownPending_ = false;
}

void InsightWindow::learnShownResult() {
  const RunTerms t = runTermsOf(engine_, engine_.state().ct);
  shownMultiplier_ = t.resultMultiplier;
  shownSquareRoot_ = t.squareRoot;
  analyzer().setShownResult(shownMultiplier_, shownSquareRoot_);
  watched_.dropReport();
  shownPending_ = false;
}

void InsightWindow::forget() {
  dropReplay();
  replayTakenAt_ = 0;
  keptPoints().clear();
  analyzer().reset();
  watched_.dropReport();
  awaitedReport_ = 0;
  reportPoll_->stop();
  report_ = insight::Report{};
  reportStep_ = 0;
  ending_.reset();
  watchedFrom_ = 0;
  uncountedStep_ = 0;
  shownFrom_ = 0;
  current_ = -1;
  inputs_ = runInputs();
  fileStem_ = runFileStem();
}

void InsightWindow::takeRunSoFar() {
  const RunState& s = engine_.state();
  if (s.ct <= 0) return;
  Decimal converted;
  const Decimal& result = decimalOf(s.onumber, converted);
  const Decimal term = convertedDecimal(s.rec), den = convertedDecimal(s.den);
  keptPoints().add(s.ct, result, term, den);
  learnBase(s.ct);
  analyzer().addStep(s.ct, result, term, den);
  shownFrom_ = s.ct;
}

void InsightWindow::startReplay() {
  const RunRecording& recording = engine_.recording();
  const int64_t ct = engine_.state().ct;
  if (ct <= 1 || !recording.started) return;
  leaveShortWay();  // the live steps are kept for the replay, one by one
  liveSince_.reserve(size_t(kHoldBack));
  ++replayGeneration_;
  replay_ = std::make_unique<InsightReplay>(
      recording, ct,
      [this] {
        QMetaObject::invokeMethod(
            this, [this] { takeReplay(); }, Qt::QueuedConnection);
      },
      replayPace_);
}

void InsightWindow::dropReplay() {
  replay_.reset();
  liveSince_ = {};
}

void InsightWindow::keepForReplay(int64_t step, const Decimal& result, const Decimal& term,
                                  const Decimal& denominator) {
  if (int64_t(liveSince_.size()) + 1 >= kHoldBack && !replay_->finished()) {
    const uint64_t generation = replayGeneration_;
    holdBack();
    // Closed, opened again or the terms changed meanwhile: this step is no longer
    // one the replay needs.
    if (!replay_ || replayGeneration_ != generation) return;
  }
  liveSince_.push_back({step, result, term, denominator});
  if (replay_->finished()) takeReplay();
}

void InsightWindow::holdBack() {
  const uint64_t generation = replayGeneration_;
  holdingBack_.store(true, std::memory_order_release);
  updateTexts();
  int waited = 0;
  while (replay_ && replayGeneration_ == generation && !replay_->finished()) {
    if (engine_.state().blStop || engine_.desktop().terminated()) break;
    if (replay_->waitFor(std::chrono::milliseconds(1))) break;
    // Pause, Escape, End/Clear, F2 and the multipliers act meanwhile, as at the
    // step's own processing of events; the main window shows the step it waits at.
    // The pump reads the clock once in so many calls at most: as many calls make it
    // poll whenever its interval has passed, and cost about a microsecond.
    for (int i = 0; i < tk::Desktop::kMaxCallsPerClockRead; ++i)
      engine_.desktop().processPendingEvents();
    if (++waited % 50 == 0 && replay_ && replayGeneration_ == generation) updateTexts();
  }
  holdingBack_.store(false, std::memory_order_release);
}

void InsightWindow::takeReplay() {
  // While the run waits, the step that waits takes the replay itself once it is kept.
  if (!replay_ || !replay_->finished() || holdingBack()) return;
  const std::unique_ptr<InsightReplay> replay = std::move(replay_);
  const std::vector<KeptPoint> live = std::move(liveSince_);
  liveSince_ = {};
  const int64_t last = keptPoints().lastStep(), replayed = replay->lastStep();
  // Every live step since the replay's last must be kept, and the term multiplier
  // must not have changed since the replay began: the live analysis then started
  // afresh after the change.
  if (!replay->reached()) return;
  if (live.empty() ? last != replayed
                   : live.front().step != replayed + 1 || live.back().step != last ||
                         int64_t(live.size()) != last - replayed)
    return;
  if (engine_.recording().termMultipliers.size() > replay->recording().termMultipliers.size())
    return;
  analyzer() = replay->analyzer();
  watched_.dropReport();
  // The replay's analysis knows the result multiplier of the run's start; the shown
  // result has the one the live analysis was told.
  analyzer().setShownResult(shownMultiplier_, shownSquareRoot_);
  keptPoints() = std::move(replay->points());
  if (replay->uncountedStep() > 0) uncountedStep_ = replay->uncountedStep();
  for (const KeptPoint& p : live) {
    analyzer().addStep(p.step, p.result, p.term, p.denominator);
    const bool uncounted = p.step == uncountedStep_ && !keptPoints().empty();
    keptPoints().add(p.step, uncounted ? Decimal(keptPoints().latest().result) : p.result, p.term,
                     p.denominator);
  }
  watchedFrom_ = keptPoints().points().front().step;
  shownFrom_ = 0;
  replayTakenAt_ = last;
  // Shown at once, also inside a step: the step it was taken at is the one it shows.
  reportNow_ = true;
  refresh();
}

namespace {

// A number as typed, without its surrounding blanks.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

std::string wholeText(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

// What differs from a plain multiplier of 1.
bool plainOne(const std::string& text) {
  try {
    return parseLeadingNumber(text) == 1;
  } catch (const RunError&) {
    return false;
  }
}

}  // namespace

std::string InsightWindow::runInputs() const {
  const WindowControls& c = engine_.controls();
  const SeriesKind kind = seriesKindOf(c);
  const std::string num = trimmed(c.txNum.Text()), power = trimmed(c.txPower.Text());
  double numerator = 1, start = 1, interval = 1;
  try {
    numerator = parseLeadingNumber(num);
    start = parseLeadingNumber(c.txDenom.Text());
    interval = parseLeadingNumber(c.txInterval.Text());
  } catch (const RunError&) {
  }
  const int64_t primes[] = {2, 3, 5, 7};
  const int64_t fibonacci[] = {1, 1, 2, 3};
  auto base = [&](int k) -> std::string {
    switch (kind) {
      case SeriesKind::Factorial:
        return std::to_string(k + 1) + "!";
      case SeriesKind::Fibonacci:
        return "F" + std::to_string(k + 1) + " (" + std::to_string(fibonacci[k]) + ")";
      case SeriesKind::Prime:
        return std::to_string(primes[k]);
      case SeriesKind::Natural:
        break;
    }
    return wholeText(start + k * interval);
  };
  auto term = [&](int k) {
    std::string b = base(k);
    if (power != "1") {
      if (b.find(' ') != std::string::npos) b = "(" + b + ")";
      b += "^" + (power.find('/') != std::string::npos ? "(" + power + ")" : power);
    }
    return numerator > 0 ? num + "/" + b : b;
  };
  const int sequence = c.cbSequence.ListIndex();
  std::string pattern = sequence >= 0 && sequence < c.cbSequence.ListCount()
                            ? c.cbSequence.List(sequence)
                            : std::string("x + x + x + ...");
  std::string out;
  int k = 0;
  for (char ch : pattern) {
    if (ch == 'x' && k < 4)
      out += term(k++);
    else
      out += ch;
  }
  if (!plainOne(c.txMultP.Text())) out += ", each term times " + trimmed(c.txMultP.Text());
  if (!plainOne(c.txMultE.Text())) out += ", the result times " + trimmed(c.txMultE.Text());
  if (c.ckSqrt.Value() == 1) out += ", its square root shown";
  return out;
}

std::string InsightWindow::runFileStem() const {
  const WindowControls& c = engine_.controls();
  const SeriesKind kind = seriesKindOf(c);
  static const char* const kPatterns[] = {"1-plus-sum", "1-minus-alternating", "1-plus-alternating",
                                          "sum",        "minus-alternating",   "plus-alternating",
                                          "product"};
  std::string name = kind == SeriesKind::Factorial   ? "factorial"
                     : kind == SeriesKind::Fibonacci ? "fibonacci"
                     : kind == SeriesKind::Prime     ? "prime"
                                                     : "natural";
  name += "-" + trimmed(c.txNum.Text()) + "-over";
  if (kind == SeriesKind::Natural)
    name += "-" + trimmed(c.txDenom.Text()) + "-by-" + trimmed(c.txInterval.Text());
  name += "-power-" + trimmed(c.txPower.Text());
  const int sequence = c.cbSequence.ListIndex();
  if (sequence >= 0 && sequence < int(std::size(kPatterns)))
    name += std::string("-") + kPatterns[sequence];
  if (!plainOne(c.txMultP.Text())) name += "-terms-times-" + trimmed(c.txMultP.Text());
  if (!plainOne(c.txMultE.Text())) name += "-result-times-" + trimmed(c.txMultE.Text());
  if (c.ckSqrt.Value() == 1) name += "-sqrt";
  // Only letters, digits, '.', '-' and '_': nothing a shell or a file system reads
  // otherwise; '/' of a fraction and anything else become '_'.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != '_')
      ch = '_';
  return name;
}

void InsightWindow::closeRecord() {
  const InsightWindow& self = *this;
  if (self.keptPoints().empty()) return;
  report_ = self.analyzer().report();
  reportStep_ = self.keptPoints().lastStep();
  updateRecord(self.keptPoints().points());
}

void InsightWindow::runStarted() {
  closeRecord();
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

// The run waits for an answer: what it has made so far is shown in full, and stays as
// it is whatever the answer. The report of its steps is made by the watched steps'
// thread while the question is asked, and the window shows everything as soon as it
// is made (or when anything reads the window's values first, made here then).
void InsightWindow::checkpointReached() {
  const KeptPoints& kept = std::as_const(*this).keptPoints();
  if (kept.empty()) {
    refresh();
    return;
  }
  awaitedReport_ = kept.lastStep();
  watched_.askForReport();
  reportPoll_->start();
}

void InsightWindow::showAwaitedReport() const {
  if (awaitedReport_ == 0) return;
  auto& self = const_cast<InsightWindow&>(*this);
  self.reportNow_ = true;
  self.refresh();
}

// The steps to come have other terms than the analysed ones, so the run no longer
// sums the series the analysis was told of: the analysis starts afresh with the next
// step, told the terms as they are then, and claims nothing of the steps before but
// their rounding. The plot keeps its points; a replay of the run so far is of no more
// use.
void InsightWindow::termMultiplierChanged() {
  if (analyzer().steps() == 0) return;
  dropReplay();
  analyzer().reset();
  watched_.dropReport();
  report_ = insight::Report{};
  reportStep_ = 0;
  if (engine_.running())
    scheduleRefresh();
  else
    refresh();
}

void InsightWindow::runCleared() {
  closeRecord();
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
  paintCost_ = std::exchange(paintsSinceRefresh_, Clock::duration::zero());
  timer_->stop();
  refreshPending_ = false;
  // The estimate is a number to read, the plot a picture to watch: the analyzer's
  // report (milliseconds) is made more rarely than the plot while a run goes on, and
  // then by the second thread of the watched steps: asked for at one redraw, of the
  // steps made by then, it shows at the next. Once a call has ended, at the checkpoint
  // and as a replay's analysis is taken, it is made here, of every step shown.
  const InsightWindow& self = *this;
  const std::vector<KeptPoint> all = self.keptPoints().points();
  bool reported = false;
  if (self.keptPoints().empty()) {
    report_ = insight::Report{};
    reportStep_ = 0;
  } else if (!engine_.running() || reportNow_) {
    watched_.reportMade();  // of fewer steps
    report_ = self.analyzer().report();
    reportStep_ = self.keptPoints().lastStep();
    const auto analysed = Clock::now();
    analysisCost_ = analysed - start;
    nextAnalysis_ =
        analysed + std::max<Clock::duration>(kFrameInterval, analysisCost_ * kAnalysisCostFactor);
    reported = true;
  } else {
    if (std::optional<insight::WatchedSteps::MadeReport> made = watched_.reportMade()) {
      report_ = std::move(made->report);
      reportStep_ = made->step;
      analysisCost_ = made->cost;
      reported = true;
    }
    if (awaitedReport_ > 0 && reportStep_ < awaitedReport_) {
      // At the checkpoint: the report of every step so far, whatever it costs.
      if (!watched_.reportAsked()) watched_.askForReport();
    } else if (start >= nextAnalysis_ && !watched_.reportAsked()) {
      watched_.askForReport();
      nextAnalysis_ =
          start + std::max<Clock::duration>(kFrameInterval, analysisCost_ * kAnalysisCostFactor);
    }
  }
  reportNow_ = false;
  if (reportStep_ >= awaitedReport_ || !engine_.running()) {
    awaitedReport_ = 0;
    reportPoll_->stop();
  }
  const auto drawStart = Clock::now();
  if (reported) updateRecord(all);
  updatePlot(all);
  updateTexts();
  ++refreshes_;
  lastRefresh_ = Clock::now();
  // The widgets are painted after this (the plot with them): the paintings since the
  // redraw before stand for this one's.
  drawCost_ = (lastRefresh_ - drawStart) + paintCost_;
  nextRefresh_ =
      lastRefresh_ + std::max<Clock::duration>(kFrameInterval, drawCost_ * kRedrawCostFactor);
}

std::vector<QPointF> InsightWindow::distanceCurve(const std::vector<KeptPoint>& all,
                                                  std::vector<int64_t>* steps) const {
  std::vector<QPointF> curve;
  if (!report_.hasEstimate || report_.trustedDigits <= 0) return curve;
  const insight::Real e = report_.sumEstimate;  // the distance of the plotted (unscaled) result
  // Below this the distance is within the estimate's own uncertainty.
  const double floor = std::abs(double(e)) * std::pow(10.0, -report_.trustedDigits);
  for (size_t i : thinned(all, [](const KeptPoint&) { return true; })) {
    insight::Real d = insight::toReal(all[i].result) - e;
    if (d < 0) d = -d;
    if (!(double(d) > floor)) continue;
    curve.push_back({std::log10(double(all[i].step)), std::log10(double(d))});
    if (steps) steps->push_back(all[i].step);
  }
  return curve;
}

void InsightWindow::updatePlot(const std::vector<KeptPoint>& all) {
  std::vector<PlotCurve> curves;
  auto resultCurve = [&](const char* name, CurveRole role, auto keep) {
    PlotCurve c{QString::fromUtf8(name), role, PlotAxis::Result, 0, {}, {}};
    for (size_t i : thinned(all, keep)) {
      c.points.push_back({std::log10(double(all[i].step)), all[i].result.toDouble()});
      c.steps.push_back(all[i].step);
    }
    curves.push_back(std::move(c));
  };
  // An alternating series approaches from both sides: each side its own curve.
  if (alternates(all)) {
    resultCurve("result, odd steps", CurveRole::OddSteps,
                [](const KeptPoint& p) { return p.step % 2 == 1; });
    resultCurve("result, even steps", CurveRole::EvenSteps,
                [](const KeptPoint& p) { return p.step % 2 == 0; });
  } else {
    resultCurve("result", CurveRole::Result, [](const KeptPoint&) { return true; });
  }
  PlotCurve terms{QStringLiteral("|term|"), CurveRole::Term, PlotAxis::Size, 0, {}, {}};
  for (size_t i : thinned(all, [](const KeptPoint& p) { return !p.term.isZero(); })) {
    terms.points.push_back(
        {std::log10(double(all[i].step)), std::log10(std::abs(all[i].term.toDouble()))});
    terms.steps.push_back(all[i].step);
  }
  curves.push_back(std::move(terms));
  PlotCurve distance{
      QStringLiteral("|result − estimate|"), CurveRole::Distance, PlotAxis::Size, 0, {}, {}};
  distance.points = distanceCurve(all, &distance.steps);
  if (!distance.points.empty()) curves.push_back(std::move(distance));
  int64_t first = all.empty() ? 1 : all.front().step, last = all.empty() ? 10 : all.back().step;
  int overlay = 0;
  for (int row : overlaid_) {
    if (row == current_ || row < 0 || size_t(row) >= history_.size()) continue;
    const RunRecord& r = history_[size_t(row)];
    PlotCurve c{QStringLiteral("run %1").arg(row + 1),
                CurveRole::Overlay,
                PlotAxis::Size,
                overlay++,
                r.distance,
                {}};
    for (const QPointF& p : r.distance) c.steps.push_back(std::llround(std::pow(10.0, p.x())));
    if (r.firstStep > 0) first = std::min(first, r.firstStep);
    last = std::max(last, r.steps);
    curves.push_back(std::move(c));
  }
  plot_->setTitle(q(inputs_));
  plot_->setCurves(std::move(curves), std::max<int64_t>(1, shownFrom_ ? shownFrom_ : first), last);
  resetZoom_->setEnabled(plot_->zoomed());
}

std::string InsightWindow::resultText() const {
  return keptPoints().empty() ? "none" : keptPoints().latest().result.toText();
}

int InsightWindow::plottedPoints() const {
  int n = 0;
  for (const PlotCurve& c : plot_->curves())
    if (c.axis == PlotAxis::Result) n += int(c.points.size());
  return n;
}

std::string InsightWindow::stopReason() const {
  if (engine_.atCheckpoint())
    return "waiting at the checkpoint (" + stepWord(engine_.state().ct) +
           "): answer \"Continue?\" in the main window";
  if (engine_.running()) return "running";
  if (!ending_) {
    if (engine_.state().ct > 0) return engine_.state().blPaused ? "paused" : "stopped";
    return keptPoints().empty() ? "no run watched yet" : "not stopped";
  }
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

// A run stopped by a term below the zero threshold did not settle: the term it stopped
// at would still have changed the result.
std::string InsightWindow::rateText() const {
  if (uncountedStep_ > 0 && report_.convergence == insight::Convergence::Settled)
    return "the terms fell below the zero threshold, where the run stopped";
  return insight::convergenceText(report_);
}

std::string InsightWindow::loggingText() const {
  const std::string path = engine_.resultsFilePath();
  if (path.empty()) return "off (hold Ctrl while clicking Test to write every step to a file)";
  return "every step is written to " + path;
}

void InsightWindow::updateTexts() {
  const KeptPoints& kept = std::as_const(*this).keptPoints();
  const int64_t ct = engine_.state().ct;
  std::string steps;
  if (watchedFrom_ > 0) {
    steps = std::to_string(kept.lastStep());
    if (watchedFrom_ > 1) steps += " (watched from step " + std::to_string(watchedFrom_) + ")";
  } else if (ct > 0) {
    steps = std::to_string(ct) + " so far; watched from the next step on";
  } else {
    steps = "0 (no run yet: click Test in the main window)";
  }
  if (replay_) {
    steps += "; the steps before are being made again for the analysis (" +
             std::to_string(replay_->progress()) + " of " + std::to_string(replay_->openedAt()) +
             ")";
    if (holdingBack()) steps += ": the run waits for them";
  }
  steps_->setText(q(steps));
  result_->setText(q(resultText()));
  using insight::Verdict;
  const bool noLimit = report_.verdict != Verdict::Pending && report_.verdict != Verdict::Converges;
  const std::string watched = report_.cappedForUnseenSteps
                                  ? " (watched from step " + std::to_string(report_.firstStep) + ")"
                                  : "";
  if (kept.empty()) {
    estimate_->setText(QStringLiteral("none yet (it needs steps)"));
    accuracy_->setText(QStringLiteral("no steps yet"));
    method_->setText(QStringLiteral("none yet"));
  } else if (report_.hasEstimate) {
    estimate_->setText(q(insight::estimateText(report_)));
    const int d = report_.trustedDigits;
    accuracy_->setText(q("about " + std::to_string(d) +
                         (d == 1 ? " correct digit" : " correct digits") + watched));
    method_->setText(q(methodExplained(report_.method)));
  } else {
    estimate_->setText(q(noLimit ? "none: " + insight::verdictText(report_)
                                 : std::string("none yet: no digit can be trusted")));
    accuracy_->setText(q(noLimit ? std::string("no digits: the series has no limit")
                                 : "no digit can be trusted yet" + watched));
    method_->setText(QStringLiteral("none yet"));
  }
  verdict_->setText(
      q(kept.empty() ? std::string("not known yet (no steps)") : insight::verdictText(report_)));
  rate_->setText(q(kept.empty() ? std::string("not known yet (no steps)") : rateText()));
  bracket_->setText(report_.bracket
                        ? q(insight::bracketText(report_))
                        : QStringLiteral("none (only an alternating series with shrinking "
                                         "changes has one)"));
  recognition_->setText(q(insight::recognitionText(report_)));
  stopped_->setText(q(stopReason()));
  logging_->setText(q(loggingText()));
}

std::string InsightWindow::fieldText(const std::string& caption) const {
  showAwaitedReport();
  for (const auto& [c, label] : fields_)
    if (c == caption) return label->text().toStdString();
  return {};
}

void InsightWindow::updateRecord(const std::vector<KeptPoint>& all) {
  if (all.empty()) return;
  if (current_ < 0) {
    history_.push_back({});
    current_ = int(history_.size()) - 1;
  }
  RunRecord& r = history_[size_t(current_)];
  r.inputs = inputs_;
  r.firstStep = all.front().step;
  r.steps = all.back().step;
  r.stopped = stopReason();
  r.result = resultText();
  r.estimate = insight::estimateText(report_);
  r.digits = report_.hasEstimate ? report_.trustedDigits : 0;
  r.verdict = insight::verdictText(report_);
  r.rate = rateText();
  r.recognised = insight::recognitionText(report_);
  r.distance = distanceCurve(all);
  updateHistoryTable();
}

void InsightWindow::updateHistoryTable() {
  const QSignalBlocker quiet(historyTable_);
  historyTable_->setRowCount(int(history_.size()));
  for (size_t row = 0; row < history_.size(); ++row) {
    const std::vector<std::string> fields = runHistoryFields(history_[row]);
    for (size_t col = 0; col < fields.size(); ++col) {
      QTableWidgetItem* item = historyTable_->item(int(row), int(col));
      if (!item) {
        item = new QTableWidgetItem();
        historyTable_->setItem(int(row), int(col), item);
      }
      if (item->text() != q(fields[col])) item->setText(q(fields[col]));
    }
  }
}

void InsightWindow::selectHistoryRows(const std::vector<int>& rows) {
  historyTable_->clearSelection();
  for (int row : rows)
    historyTable_->selectionModel()->select(
        historyTable_->model()->index(row, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::string InsightWindow::suggestedName(const std::string& suffix) const {
  return fileStem_ + suffix;
}

std::string InsightWindow::withSuffix(const std::string& path, const std::string& suffix) {
  const QString p = q(path);
  if (p.endsWith(q(suffix), Qt::CaseInsensitive)) return path;
  return path + suffix;
}

std::string InsightWindow::askForFile(const std::string& caption, const std::string& filter,
                                      const std::string& suffix) {
  QSettings settings(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
  QString folder = settings.value(QString::fromUtf8(kExportFolderKey)).toString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  const std::string suggested = QDir(folder).filePath(q(suggestedName(suffix))).toStdString();
  const std::string path = saveFileDialog_(caption, filter, suggested);
  if (path.empty()) return path;
  const std::string extension = suffix.substr(suffix.rfind('.'));
  return withSuffix(path, extension);
}

void InsightWindow::rememberFolder(const std::string& path) {
  QSettings settings(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
  settings.setValue(QString::fromUtf8(kExportFolderKey), QFileInfo(q(path)).absolutePath());
}

bool InsightWindow::writeFile(const std::string& path, const std::string& contents) {
  QFile f(q(path));
  const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  f.write(contents.data(), qint64(contents.size())) == qint64(contents.size());
  return ok;
}

bool InsightWindow::saveFailed(const std::string& what, const std::string& path) {
  engine_.desktop().MsgBox("The " + what + " could not be written to " + path + ".", tk::kMbError);
  return false;
}

bool InsightWindow::exportText(const std::string& caption, const std::string& suffix,
                               const std::string& what, const std::string& contents) {
  const std::string path = askForFile(caption, "CSV files (*.csv)", suffix);
  if (path.empty()) return false;
  if (!writeFile(path, contents)) return saveFailed(what, path);
  rememberFolder(path);
  return true;
}

bool InsightWindow::exportCsv() {
  return exportText("Export points as CSV", "-points.csv", "points",
                    keptPointsCsv(std::as_const(*this).keptPoints().points(), inputs_));
}

bool InsightWindow::exportHistory() {
  return exportText("Export run history as CSV", "-history.csv", "history",
                    runHistoryCsv(history_));
}

bool InsightWindow::exportPlot() {
  const std::string path = askForFile("Export plot as PNG", "PNG images (*.png)", "-plot.png");
  if (path.empty()) return false;
  refresh();
  const QSize size = plot_->size().expandedTo(QSize(640, 400));
  const qreal ratio = 2 * (screen() ? screen()->devicePixelRatio() : 1.0);
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  {
    QPainter p(&image);
    p.setFont(plot_->font());
    plot_->render(p, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  if (!image.save(q(path), "PNG")) return saveFailed("plot", path);
  rememberFolder(path);
  return true;
}

bool InsightWindow::exportSvg() {
  const std::string path = askForFile("Export plot as SVG", "SVG drawings (*.svg)", "-plot.svg");
  if (path.empty()) return false;
  refresh();
  const QSize size = plot_->size().expandedTo(QSize(640, 400));
  QFile file(q(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return saveFailed("plot", path);
  QSvgGenerator svg;
  svg.setOutputDevice(&file);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(q(inputs_));
  svg.setDescription(QStringLiteral("Quorvane Insight plot"));
  {
    QPainter p(&svg);
    p.setFont(plot_->font());
    plot_->render(p, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  if (file.error() != QFileDevice::NoError) return saveFailed("plot", path);
  rememberFolder(path);
  return true;
}

}  // namespace qv
