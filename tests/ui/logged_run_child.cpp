// The child process of the tests that end or limit a logged run from outside: the
// default series, logged, in its own offscreen window, with the program's own signal
// handling.
//
//   logged_run_child FOLDER RECORD STEPS
//
// FOLDER is where the results file goes ("-": wherever the program's own folder
// rule sends it). RECORD names a file the child maps and notes every step in
// (StepRecord; "-" for none). With STEPS 0 every checkpoint is answered OK, so it
// runs until it is ended from outside; with STEPS n the checkpoint after n steps is
// answered Cancel. A failure is tried once more (Test continues the run). Then the
// program terminates as closing its window does (exit status 0). Every message box's
// text goes to the standard output, a line each.
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/step_record.h"
#include "toolkit/program_signals.h"
#include "ui/main_window.h"

namespace {

class Recorder : public qv::StepObserver {
 public:
  explicit Recorder(qv::test::StepRecord* record) : record_(record) {}
  void runStarted() override {}
  void stepMade(const qv::StepView& step) override {
    timespec cpu;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    auto& entry = record_->ring[step.step % qv::test::StepRecord::kSteps];
    entry.count = step.step;
    entry.cpuNs = std::int64_t(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
    record_->last.store(step.step, std::memory_order_release);
  }
  void callEnded(const qv::CallEnding&) override {}
  void runCleared() override {}

 private:
  qv::test::StepRecord* record_;
};

qv::test::StepRecord* mapRecord(const char* path) {
  const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, sizeof(qv::test::StepRecord)) != 0) return nullptr;
  void* shared =
      ::mmap(nullptr, sizeof(qv::test::StepRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  return shared == MAP_FAILED ? nullptr : static_cast<qv::test::StepRecord*>(shared);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string folder = argv[1], recordPath = argv[2];
  const long steps = std::atol(argv[3]);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  qv::Form1 form;
  qv::tk::handleProgramSignals(form.desktop());
  if (folder != "-") form.desktop().setProgramFolder(folder);
  bool failed = false;
  form.desktop().setMessageBoxHandler([&](const std::string& text, int kind) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    if (kind != qv::tk::kMbOkCancelExclamation) failed = true;
    return steps > 0 ? qv::tk::kAnswerCancel : qv::tk::kAnswerOk;
  });
  Recorder* recorder = nullptr;
  if (recordPath != "-") {
    qv::test::StepRecord* record = mapRecord(recordPath.c_str());
    if (!record) return 6;
    recorder = new Recorder(record);
    form.engine().setStepObserver(recorder);
  }
  if (steps > 0) form.controls().txSteps.setText(std::to_string(steps));
  form.show();
  form.widget()->activateWindow();
  if (!QTest::qWaitForWindowActive(form.widget())) return 5;
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus ? focus : form.widget(), Qt::Key_Control);  // as a user holds it
  if (!form.engine().state().blPrint) return 3;
  form.controls().Command1.click();
  if (failed) form.controls().Command1.click();
  form.desktop().terminate();
  return 4;
}
