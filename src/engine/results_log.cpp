// Where the per-step results file plugs into a run: opened by the start block of a
// logged run (B9), one line after every step while logging is on (S9), closed by
// ClearRun and when the program ends.
//
// The lines wait in the results file's buffer and are handed to its writer thread
// when it fills and once they have waited about a quarter of a millisecond; they are
// written (after the write handed before) before every message box, at the end of
// every call of RunSeries, by ClearRun and when the program ends. The times are kept
// without a clock read of their own: the event pump's last look at the clock before
// the first waiting line starts them, and the pump's later looks (every 30 to 125 us
// of a run) find them passed. At the hand-off delay (250 us) the lines go to the
// writer, which writes them while the run goes on; a run whose look at the clock
// finds the writer still at them at the write deadline (600 us) waits until it has
// written them. So a line is in the file at most the deadline, a look's gap and a
// step's jitter after its step, below a millisecond of the run's own running
// (bench/cli_faults_bench measures it). Wall-clock time can be longer only while the
// run does not run: while it waits for a write that the system holds (a page cache
// or journal stall) or the machine has no core free; no step, so no line, is made
// meanwhile. A failure of the writer's write is told by the step that waits for it
// or by the next hand-off or write, whichever comes first.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "engine/series.h"
#include "results/folders.h"

namespace qv {

namespace {

constexpr const char* kSavingTip = "Results are being saved to a file in ";
constexpr auto kLineDelay = std::chrono::microseconds(250);
constexpr auto kWriteDeadline = std::chrono::microseconds(600);

// The run holds at most one results file, so its file number is always the first.
constexpr int16_t kResultsFileNumber = 1;

}  // namespace

// A logged run started again while the file of its earlier start is still open
// closes that file first and then starts as afresh.
void SeriesEngine::openResultsFile() {
  closeResultsFile();
  if (resultsDescriptor_ >= 0) {
    const int fd = ::fcntl(resultsDescriptor_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw RunError(kFileAccess, resultsDescriptorPath_ + ": " + std::strerror(errno));
    s_.intF = kResultsFileNumber;
    resultsFile_.adopt(fd, resultsDescriptorPath_);
    resultsName_ = resultsDescriptorPath_;
    resultsFolder_.clear();
    return;
  }
  const std::string& program = desktop_.programFolder();
  const auto& probe = desktop_.folderWritableProbe();
  const bool inProgramFolder = probe ? probe(program) : programFolderServes(program);
  std::string folder = program;
  if (!inProgramFolder) {
    folder = desktop_.userDataFolder().empty() ? userDataFolder() : desktop_.userDataFolder();
    if (folder.empty())
      throw RunError(kFileAccess, program +
                                      ": no results file goes here, and there is no data folder "
                                      "(neither XDG_DATA_HOME nor HOME is an absolute path)");
  }
  c_.Command1.setToolTipText(kSavingTip + folder);
  // The data folder is opened and checked once, and the file made in what was
  // checked.
  struct Opened {
    int fd = -1;
    ~Opened() {
      if (fd >= 0) ::close(fd);
    }
  } data;
  if (!inProgramFolder) data.fd = openDataFolder(folder);
  s_.intF = kResultsFileNumber;
  std::string fileName = resultsFileNameOfInputs();
  if (data.fd >= 0)
    resultsFile_.create(data.fd, folder, fileName);
  else
    resultsFile_.create(folder, fileName);
  resultsName_ = std::move(fileName);
  resultsFolder_ = std::move(folder);
}

std::string SeriesEngine::resultsFileNameOfInputs() const {
  ResultsNameInputs name;
  name.reciprocal = c_.ckReciprocal.Value() == 1;
  name.kind = seriesKindOf(c_);
  // The selected entry as listed, whatever the list's edit part shows.
  const int entry = c_.cbSequence.ListIndex();
  name.pattern = entry >= 0 ? c_.cbSequence.List(entry) : c_.cbSequence.Text();
  name.numerator = c_.txNum.Text();
  name.denominator = c_.txDenom.Text();
  name.power = c_.txPower.Text();
  return resultsFileName(name);
}

void SeriesEngine::writeResultsLine() {
  if (handedLinesOverdue()) awaitHandedLines();
  const bool first = !resultsFile_.holdsLines();
  resultsFile_.writeLine(seriesKindOf(c_), {s_.pt - 1, s_.tt, s_.den, s_.onumber, s_.rec});
  if (first) linesSince_ = desktop_.lastClockRead();
  if (!resultsFile_.holdsLines()) {
    handedSince_ = linesSince_;  // a full buffer went to the writer
  } else if (first) {
    desktop_.armOutputDelay(kLineDelay);
  } else if (desktop_.outputDue()) {
    handOffWaitingLines();
  }
}

void SeriesEngine::handOffWaitingLines() {
  resultsFile_.handOff();
  handedSince_ = linesSince_;
  desktop_.outputWritten();
}

bool SeriesEngine::handedLinesOverdue() const {
  return resultsFile_.writing() && desktop_.lastClockRead() - handedSince_ >= kWriteDeadline;
}

void SeriesEngine::awaitHandedLines() { resultsFile_.awaitWrite(); }

void SeriesEngine::writeWaitingLines() {
  resultsFile_.flush();
  desktop_.outputWritten();
}

void SeriesEngine::writeWaitingLinesQuietly() noexcept {
  if (resultsFile_.flushQuietly()) desktop_.outputWritten();
}

void SeriesEngine::closeResultsFile() {
  resultsFile_.close();
  desktop_.outputWritten();
}

}  // namespace qv
