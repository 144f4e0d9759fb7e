// Where the per-step results file plugs into a run: opened by the start block of a
// logged run (B9), one line after every step while logging is on (S9), closed by
// ClearRun and when the program ends.
//
// The lines wait in the results file's buffer and are written when it fills, once
// they have waited about a millisecond, before every message box, at the end of
// every call of RunSeries, by ClearRun and when the program ends. The millisecond is
// timed without a clock read of its own: the event pump's last look at the clock
// before the first waiting line starts it, and the pump's later looks (every 30 to
// 125 us of a run) find it passed. The delay (650 us, counted from that look, so
// that the write before it is inside it) is short of a millisecond by more than the
// pump's gap between two looks and a step's jitter, so no line waits more than a
// millisecond of the run's own running before its write begins (bench/
// cli_faults_bench measures it: at most 0.81 ms of running, 0.92 ms at 750 us).
// Wall-clock time can be longer only while the run does not run: while the system
// holds a write (a page cache or journal stall) or the machine has no core free;
// no step, so no line, is made meanwhile.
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
constexpr auto kLineDelay = std::chrono::microseconds(650);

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
  const bool first = !resultsFile_.holdsLines();
  resultsFile_.writeLine(seriesKindOf(c_), {s_.pt - 1, s_.tt, s_.den, s_.onumber, s_.rec});
  if (first)
    desktop_.armOutputDelay(kLineDelay);
  else if (desktop_.outputDue())
    writeWaitingLines();
}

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
