// What the toolkit costs a step of a run: a text set on a control (deferred, and
// written to its widget at once) against a line edit's own setText, and the event
// pump when nothing is pending. Runs offscreen unless QT_QPA_PLATFORM is set.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdlib>
#include <string>

#include "toolkit/controls.h"
#include "toolkit/desktop.h"
#include "toolkit/widgets.h"
#include "toolkit/window.h"

namespace {

using namespace qv::tk;

struct Shown {
  Desktop desktop;
  Window window{desktop, "bench", 3000, 1500};
  TextBox box{"box"};
  Shown() {
    desktop.registerControl(&box);
    WidgetBinder::create(box, window.widget())->setGeometry(5, 5, 180, 20);
    window.show();
    QCoreApplication::processEvents();
  }
};

// Texts as a run writes them: a new number every time.
std::string textFor(std::int64_t i) { return " 1." + std::to_string(i); }

void BM_QLineEditSetText(benchmark::State& state) {
  Shown s;
  auto* edit = qobject_cast<QLineEdit*>(s.box.widget());
  std::int64_t i = 0;
  for (auto _ : state) edit->setText(QString::fromStdString(textFor(++i)));
}
BENCHMARK(BM_QLineEditSetText);

void BM_TextBoxSetTextOutsideARun(benchmark::State& state) {
  Shown s;
  std::int64_t i = 0;
  for (auto _ : state) s.box.setText(textFor(++i));
}
BENCHMARK(BM_TextBoxSetTextOutsideARun);

void BM_TextBoxSetTextDuringARun(benchmark::State& state) {
  Shown s;
  Desktop::RunScope run(s.desktop);
  std::int64_t i = 0;
  for (auto _ : state) s.box.setText(textFor(++i));
}
BENCHMARK(BM_TextBoxSetTextDuringARun);

void BM_FormatTextOnly(benchmark::State& state) {
  std::int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(textFor(++i));
}
BENCHMARK(BM_FormatTextOnly);

void BM_QtProcessEventsWhenIdle(benchmark::State& state) {
  Shown s;
  for (auto _ : state) QCoreApplication::processEvents();
}
BENCHMARK(BM_QtProcessEventsWhenIdle);

void BM_ProcessPendingEventsDuringARunWhenIdle(benchmark::State& state) {
  Shown s;
  Desktop::RunScope run(s.desktop);
  for (auto _ : state) s.desktop.processPendingEvents();
}
BENCHMARK(BM_ProcessPendingEventsDuringARunWhenIdle);

// The window work of one step: four texts, a repaint and the event pump.
void BM_WindowWorkOfAStep(benchmark::State& state) {
  Shown s;
  TextBox a{"a"}, b{"b"}, c{"c"};
  for (TextBox* t : {&a, &b, &c}) {
    s.desktop.registerControl(t);
    WidgetBinder::create(*t, s.window.widget())->show();
  }
  Desktop::RunScope run(s.desktop);
  const auto frames0 = s.desktop.framesSynced();
  const auto start = Desktop::Clock::now();
  std::int64_t i = 0;
  for (auto _ : state) {
    ++i;
    s.box.setText(textFor(i));
    a.setText(textFor(i + 1));
    b.setText(textFor(i + 2));
    c.setText(textFor(i + 3));
    s.desktop.repaint();
    s.desktop.processPendingEvents();
  }
  const double seconds = std::chrono::duration<double>(Desktop::Clock::now() - start).count();
  state.counters["frames/s"] = static_cast<double>(s.desktop.framesSynced() - frames0) / seconds;
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowWorkOfAStep)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
