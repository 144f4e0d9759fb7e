// What the toolkit costs a step of a run: a text set on a control (from a string
// written to its widget at once, from a string during a run, and as a deferred
// number during a run) against a line edit's own setText, and the event pump when
// nothing is pending. Runs offscreen unless QT_QPA_PLATFORM is set.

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

// A number whose text is written only when read, as a run's texts are.
size_t writeNumber(const std::int64_t& v, char* out) {
  const std::string t = textFor(v);
  t.copy(out, t.size());
  return t.size();
}
DeferredText deferredFor(std::int64_t i) { return DeferredText::of<std::int64_t, writeNumber>(i); }

// A new text for every setting during a run, made by textOf(i).
template <class TextOf>
void setTextDuringARun(benchmark::State& state, TextOf textOf) {
  Shown s;
  Desktop::RunScope run(s.desktop);
  std::int64_t i = 0;
  for (auto _ : state) s.box.setText(textOf(++i));
}

void BM_TextBoxSetTextDuringARun(benchmark::State& state) { setTextDuringARun(state, textFor); }
BENCHMARK(BM_TextBoxSetTextDuringARun);

void BM_TextBoxSetDeferredTextDuringARun(benchmark::State& state) {
  setTextDuringARun(state, deferredFor);
}
BENCHMARK(BM_TextBoxSetDeferredTextDuringARun);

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

// The window work of one step: four texts, a repaint and the event pump; the texts
// from strings (Arg 0) or deferred (Arg 1).
void BM_WindowWorkOfAStep(benchmark::State& state) {
  const bool deferred = state.range(0) == 1;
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
    if (deferred) {
      s.box.setText(deferredFor(i));
      a.setText(deferredFor(i + 1));
      b.setText(deferredFor(i + 2));
      c.setText(deferredFor(i + 3));
    } else {
      s.box.setText(textFor(i));
      a.setText(textFor(i + 1));
      b.setText(textFor(i + 2));
      c.setText(textFor(i + 3));
    }
    s.desktop.repaint();
    s.desktop.processPendingEvents();
  }
  const double seconds = std::chrono::duration<double>(Desktop::Clock::now() - start).count();
  state.counters["frames/s"] = static_cast<double>(s.desktop.framesSynced() - frames0) / seconds;
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowWorkOfAStep)->Arg(0)->Arg(1)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
