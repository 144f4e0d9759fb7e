// A run started with Ctrl logs every step to its results file: where the file goes,
// what it holds byte for byte, how the start fails when the file cannot be made
// safely, what a step does when no file is open, and that the lines survive the
// program's end, also a kill, a signal and a file size limit.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "results/folders.h"
#include "support/engine_fixture.h"
#include "support/step_record.h"
#include "support/temporary_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultName = "R(1 + x + x + x + ...)N1D2P2.txt";
constexpr const char* kSavingTip = "Results are being saved to a file in ";

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// How many descriptors of this process lead to the file.
int descriptorsOpenOn(const fs::path& file) {
  std::error_code ec;
  const fs::path target = fs::canonical(file, ec);
  int count = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    if (fs::read_symlink(fd.path(), linkError) == target) ++count;
  }
  return count;
}

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  return names;
}

class ResultsFileTest : public test::EngineTest {
 protected:
  fs::path folder() const { return programFolder(); }
  fs::path defaultFile() const { return folder() / kDefaultName; }
  void holdCtrl() { pressKey(tk::kKeyCtrl); }
  // The line the window's outputs of the last step give (natural numbers, MultE 1).
  std::string shownLine() { return shownLineOf(session()); }
  static std::string shownLineOf(Session& f) {
    const WindowControls& w = f.controls();
    return w.txDivisor.Text() + "  ;  " + trim(w.txEnd.Text()) + "  ;  " + w.txProduct.Text() +
           "\r\n";
  }
};

TEST_F(ResultsFileTest, CtrlAndTestLogTheDefaultRunToItsNamedFileUntilEndClear) {
  holdCtrl();
  checkpointEvery(2);
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();
  const std::string secondLine = shownLine();
  EXPECT_EQ(contents(defaultFile()), "4  ;  1.25  ;  0.25\r\n" + secondLine);
  EXPECT_EQ(secondLine,
            "9  ;  1.3611111111111111111111111111  ;  0.1111111111111111111111111111\r\n");
  EXPECT_EQ(c().Command1.ToolTipText(), kSavingTip + programFolder());
  EXPECT_EQ(descriptorsOpenOn(defaultFile()), 1);

  const std::string firstTwo = contents(defaultFile());
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();  // continued: appends to the same file
  const std::string fourLines = contents(defaultFile());
  EXPECT_EQ(fourLines.substr(0, firstTwo.size()), firstTwo);
  EXPECT_EQ(fourLines.substr(fourLines.size() - shownLine().size()), shownLine());
  EXPECT_EQ(std::count(fourLines.begin(), fourLines.end(), '\n'), 4);
  endClear();
  EXPECT_EQ(descriptorsOpenOn(defaultFile()), 0) << "End/Clear closes the file";
  EXPECT_FALSE(s().blPrint);
  EXPECT_EQ(c().Command1.ToolTipText(), kSavingTip + programFolder())
      << "the tooltip stays for good";
}

TEST_F(ResultsFileTest, ThePlainSumExampleWritesItsLinesByteForByte) {
  c().cbSequence.setListIndex(3);
  setInputs("2", "1", "1");
  holdCtrl();
  runSteps(2);
  EXPECT_EQ(entriesOf(folder()), std::vector<std::string>{"R(+ x + x + x + ...)N2D1P1.txt"});
  EXPECT_EQ(contents(folder() / "R(+ x + x + x + ...)N2D1P1.txt"),
            "1  ;  2  ;  2\r\n2  ;  3  ;  1\r\n");
}

struct SourceLines {
  const char* source;
  int type;
  bool prime;
  const char* name;
  const char* lines;  // of the first two steps
};

void PrintTo(const SourceLines& l, std::ostream* os) { *os << l.source; }

class SourceLinesTest : public ResultsFileTest,
                        public ::testing::WithParamInterface<SourceLines> {};

TEST_P(SourceLinesTest, BeginWithTheStepsBaseValue) {
  const SourceLines& l = GetParam();
  c().cbType.setListIndex(l.type);
  if (l.prime) c().ckPrime.setValue(1);
  c().txPower.setText("2");  // the type's own choice is 1, where base value and denominator agree
  holdCtrl();
  runSteps(2);
  EXPECT_EQ(entriesOf(folder()), std::vector<std::string>{l.name});
  EXPECT_EQ(contents(folder() / l.name), l.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceLinesTest,
    ::testing::Values(
        SourceLines{
            "primes", 0, true, "RP(1 + x + x + x + ...)N1DPP2.txt",
            "2  ;  4  ;  1.25  ;  0.25\r\n"
            "3  ;  9  ;  1.3611111111111111111111111111  ;  0.1111111111111111111111111111\r\n"},
        SourceLines{"fibonacci", 2, false, "RFb(1 + x + x + x + ...)N1DFbP2.txt",
                    "1  ;  1  ;  2  ;  1\r\n2  ;  4  ;  2.25  ;  0.25\r\n"},
        SourceLines{"factorial", 1, false, "RFt(1 + x + x + x + ...)N1DFtP2.txt",
                    "1  ;  1  ;  2  ;  1\r\n2  ;  4  ;  2.25  ;  0.25\r\n"}),
    [](const auto& info) { return std::string(info.param.source); });

TEST_F(ResultsFileTest, AnEarlierFileOfTheNameKeepsOnlyTheNewRunsLines) {
  std::ofstream(defaultFile(), std::ios::binary) << "a line of an earlier run\r\n";
  holdCtrl();
  iterate();
  EXPECT_EQ(contents(defaultFile()), "4  ;  1.25  ;  0.25\r\n");
}

TEST_F(ResultsFileTest, AFolderAtThePathFailsTheStartAndTheNextTestTriesAgain) {
  fs::create_directory(defaultFile());
  checkpointEvery(1);
  holdCtrl();
  expectBox(defaultFile().string() + ": Is a directory", tk::kMbOk);
  test();
  EXPECT_TRUE(s().blStart) << "the start block did not complete";
  EXPECT_EQ(c().lbSteps.Caption(), "");
  EXPECT_TRUE(paused());
  EXPECT_TRUE(fs::is_directory(defaultFile())) << "a folder is never removed";

  fs::remove(defaultFile());
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();
  EXPECT_EQ(contents(defaultFile()), "4  ;  1.25  ;  0.25\r\n");
}

TEST_F(ResultsFileTest, AnExponentWithTwoSlashesFailsTheStartWithNoFileOrFolderMade) {
  const fs::path cwdBefore = fs::current_path();
  const auto cwdEntries = entriesOf(cwdBefore);
  c().txPower.setText("1/2/3");
  holdCtrl();
  expectBox("Bad file name: a results file name cannot hold \"/\" or a control character",
            tk::kMbOk);
  test();
  EXPECT_TRUE(s().blStart);
  EXPECT_EQ(c().lbSteps.Caption(), "");
  EXPECT_TRUE(entriesOf(folder()).empty());
  EXPECT_EQ(entriesOf(cwdBefore), cwdEntries);
}

TEST_F(ResultsFileTest, ASymbolicLinkAtThePathIsReplacedAndWhatItLeadsToLeftAlone) {
  test::TemporaryFolder elsewhere;
  const fs::path target = fs::path(elsewhere.path()) / "precious.txt";
  std::ofstream(target, std::ios::binary) << "keep";
  fs::create_symlink(target, defaultFile());
  holdCtrl();
  iterate();
  EXPECT_EQ(contents(target), "keep");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(defaultFile())))
      << "the link itself was replaced";
  EXPECT_EQ(contents(defaultFile()), "4  ;  1.25  ;  0.25\r\n");
}

TEST_F(ResultsFileTest, CtrlPressedAfterTheStartFailsEveryStepUntilEndClear) {
  iterate();
  holdCtrl();
  const std::string noFile = "Bad file number: no results file is open";
  for (const char* steps : {"2", "3"}) {
    expectBox(noFile, tk::kMbOk);
    iterate();
    EXPECT_EQ(c().lbSteps.Caption(), steps) << "the step is complete but for its line";
    EXPECT_TRUE(paused());
  }
  endClear();
  iterate();  // logging is off again: no box
  EXPECT_EQ(c().lbSteps.Caption(), "1");
  EXPECT_TRUE(entriesOf(folder()).empty());
}

TEST_F(ResultsFileTest, AStartAgainWhileTheFileIsOpenClosesItFirst) {
  holdCtrl();
  runSteps(2);
  engine().state().blStart = true;  // a start block that runs again over an open file
  runSteps(1);
  EXPECT_EQ(descriptorsOpenOn(defaultFile()), 1);
  EXPECT_EQ(contents(defaultFile()), "4  ;  1.25  ;  0.25\r\n");
}

TEST_F(ResultsFileTest, AProgramFolderTheUserCannotWriteSendsTheFileToTheUsersDataFolder) {
  test::TemporaryFolder home;
  const fs::path data = fs::path(home.path()) / "Quorvane";
  std::vector<std::string> probed;
  desktop().setFolderWritableProbe([&](const std::string& f) {
    probed.push_back(f);
    return false;
  });
  desktop().setUserDataFolder(data.string());
  holdCtrl();
  iterate();
  EXPECT_EQ(probed, std::vector<std::string>{programFolder()});
  EXPECT_TRUE(entriesOf(folder()).empty());
  EXPECT_EQ(contents(data / kDefaultName), "4  ;  1.25  ;  0.25\r\n");
  EXPECT_EQ(c().Command1.ToolTipText(), kSavingTip + data.string());
  EXPECT_EQ(entriesOf(home.path()), std::vector<std::string>{"Quorvane"}) << "no other folder";
}

// The same user starts the program twice with the same inputs: the second copy's
// logged start fails and leaves the file that the first one writes alone.
TEST_F(ResultsFileTest, ASecondCopyDoesNotReplaceTheFileTheFirstWrites) {
  holdCtrl();
  runSteps(2);
  Session second;
  second.desktop().setProgramFolder(programFolder());
  std::vector<std::string> secondBoxes;
  second.desktop().setMessageBoxHandler([&](const std::string& text, int) {
    secondBoxes.push_back(text);
    return tk::kAnswerCancel;
  });
  second.load();
  second.engine().state().blPrint = true;
  second.controls().txSteps.setText("2");
  second.controls().Command1.click();
  EXPECT_EQ(secondBoxes, std::vector<std::string>{
                             defaultFile().string() +
                             ": another running copy of Quorvane writes this file; it is left "
                             "as it is"});
  EXPECT_TRUE(second.engine().state().blStart);

  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();  // the first copy goes on writing into the file that has the name
  const std::string lines = contents(defaultFile());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
  endClear();
  secondBoxes.clear();
  second.controls().Command1.click();
  EXPECT_EQ(secondBoxes, std::vector<std::string>{"Continue?"}) << "free once the first closed it";
  EXPECT_EQ(contents(defaultFile()), "4  ;  1.25  ;  0.25\r\n" + shownLineOf(second));
}

// The environment of a test, put back at its end.
class ScopedEnvironment {
 public:
  void set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

mode_t modeOf(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// An installed program on a fresh account: HOME has no .local/share yet, and
// XDG_DATA_HOME holds a relative path, which does not count.
TEST_F(ResultsFileTest, AnInstalledProgramLogsToTheDataFolderItMakesOnAFreshAccount) {
  test::TemporaryFolder home;
  const fs::path homePath = home.path();
  ScopedEnvironment env;
  env.set("HOME", homePath.string());
  env.set("XDG_DATA_HOME", "relative/data");
  desktop().setProgramFolder(packageBinFolder());  // where the package installs it
  holdCtrl();
  iterate();
  const fs::path data = homePath / ".local/share/Quorvane";
  EXPECT_EQ(contents(data / kDefaultName), "4  ;  1.25  ;  0.25\r\n");
  EXPECT_EQ(c().Command1.ToolTipText(), kSavingTip + data.string());
  for (const fs::path& made : {homePath / ".local", homePath / ".local/share", data})
    EXPECT_EQ(modeOf(made), 0700u) << made;
  EXPECT_FALSE(fs::exists(fs::path(packageBinFolder()) / kDefaultName));
}

TEST_F(ResultsFileTest, ADataFolderThatIsALinkFailsTheStartNamingIt) {
  test::TemporaryFolder home;
  const fs::path homePath = home.path();
  fs::create_directories(homePath / ".local/share");
  fs::create_directory(homePath / "planted");
  const fs::path data = homePath / ".local/share/Quorvane";
  fs::create_directory_symlink(homePath / "planted", data);
  ScopedEnvironment env;
  env.set("HOME", homePath.string());
  env.set("XDG_DATA_HOME", std::nullopt);
  desktop().setFolderWritableProbe([](const std::string&) { return false; });
  holdCtrl();
  expectBox(data.string() + ": a symbolic link; results files go only to a real folder of your own",
            tk::kMbOk);
  iterate();
  EXPECT_TRUE(s().blStart);
  EXPECT_TRUE(fs::is_empty(homePath / "planted"));
}

// The child process of the tests below: the default series logged in its own
// offscreen window (logged_run_child), its standard output in a file.
class LoggedRunChild {
 public:
  LoggedRunChild(const std::string& program, const std::string& folder, const std::string& record,
                 long steps, const std::string& output,
                 std::optional<rlim_t> fileSizeLimit = std::nullopt, const std::string& home = {}) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) ::dup2(out, 1);
    if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
    if (fileSizeLimit) {
      rlimit limit;
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = *fileSizeLimit;
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    const std::string stepsText = std::to_string(steps);
    ::execl(program.c_str(), program.c_str(), folder.c_str(), record.c_str(), stepsText.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_t pid() const { return pid_; }
  // The status once it ended.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return status;
  }
  bool ended(int& status) { return ::waitpid(pid_, &status, WNOHANG) == pid_; }

 private:
  pid_t pid_;
};

// The record the child notes its steps in, mapped here too.
class SharedRecord {
 public:
  explicit SharedRecord(const fs::path& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0 && ::ftruncate(fd, sizeof(test::StepRecord)) == 0) {
      void* m =
          ::mmap(nullptr, sizeof(test::StepRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (m != MAP_FAILED) record_ = static_cast<test::StepRecord*>(m);
    }
    if (fd >= 0) ::close(fd);
  }
  ~SharedRecord() {
    if (record_) ::munmap(record_, sizeof(test::StepRecord));
  }
  const test::StepRecord* operator->() const { return record_; }
  bool valid() const { return record_ != nullptr; }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
  test::StepRecord* record_ = nullptr;
};

// The default run's lines, checked: every one whole, line n of step n. Gives how
// many; a line cut short counts only at the end and only where a kill in flight can
// cut one (see below), else it fails.
long wholeDefaultLines(std::string text, bool cutAllowed) {
  if (!text.empty() && text.substr(text.size() - std::min<size_t>(2, text.size())) != "\r\n") {
    EXPECT_TRUE(cutAllowed) << "the file ends inside a line";
    // The system copies a write page by page and gives up between two pages when the
    // process is being killed, so only a write in flight at the kill is cut, and then
    // exactly at a page boundary of the file.
    EXPECT_EQ(text.size() % static_cast<size_t>(::sysconf(_SC_PAGESIZE)), 0u)
        << "the file ends inside a line, away from a page boundary";
    const size_t end = text.rfind("\r\n");
    text.erase(end == std::string::npos ? 0 : end + 2);
  }
  std::istringstream lines(text);
  std::string line;
  long n = 0;
  while (std::getline(lines, line, '\n')) {
    ++n;
    const std::string expectedStart = std::to_string((n + 1) * (n + 1)) + "  ;  ";
    EXPECT_EQ(line.substr(0, expectedStart.size()), expectedStart) << "line " << n;
    EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 2) << "line " << n;
    EXPECT_EQ(line.back(), '\r') << "line " << n;
    if (::testing::Test::HasFailure()) break;
  }
  return n;
}

class LoggedChildTest : public ResultsFileTest {
 protected:
  fs::path record() const { return folder() / "record"; }
  fs::path output() const { return folder() / "boxes.txt"; }
  // Waits until the child has made `steps` steps or ended by itself.
  bool waitForSteps(LoggedRunChild& child, const SharedRecord& rec, long steps, int& status,
                    bool& exitedEarly) {
    return waitUntil(
        [&] {
          if (child.ended(status)) exitedEarly = true;
          return exitedEarly || rec->last.load() >= steps;
        },
        60000);
  }
};

// A kill can lose only the lines of the last millisecond: those that waited in the
// program, all made less than 1 ms of the child's own running before its last step
// (its CPU time, which a machine's load does not stretch).
TEST_F(LoggedChildTest, AProgramKilledMidRunLeavesWholeLinesAndLosesAtMostTheLastMillisecond) {
  SharedRecord rec(record());
  ASSERT_TRUE(rec.valid());
  LoggedRunChild child(QV_LOGGED_RUN_CHILD, folder().string(), rec.path(), 0, output().string());
  ASSERT_GE(child.pid(), 0);
  int status = 0;
  bool exitedEarly = false;
  const bool madeSteps = waitForSteps(child, rec, 40000, status, exitedEarly);
  ::kill(child.pid(), SIGKILL);
  if (!exitedEarly) status = child.wait();
  ASSERT_FALSE(exitedEarly) << "the child ended by itself, status " << status;
  ASSERT_TRUE(madeSteps) << "the child made too few steps";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  const long lines = wholeDefaultLines(contents(defaultFile()), true);
  const long last = rec->last.load();
  // A step's line goes into the file (when it fills the buffer) before the step is
  // noted, so the kill can fall between the two.
  ASSERT_GE(last + 1, lines);
  ASSERT_LT(last - lines, test::StepRecord::kSteps) << "far more lines lost than the record holds";
  if (last > lines) {
    const auto& firstLost = rec->at(lines + 1);
    ASSERT_EQ(firstLost.count, lines + 1);
    EXPECT_LT(rec->at(last).cpuNs - firstLost.cpuNs, 1000000)
        << "lines " << lines + 1 << " to " << last << " were lost";
  }
}

// SIGTERM, SIGINT and SIGHUP end the program as closing its window does: every step
// made has its line in the file.
TEST_F(LoggedChildTest, ATerminationSignalWritesEveryLineBeforeTheProgramEnds) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    SharedRecord rec(record());
    ASSERT_TRUE(rec.valid());
    LoggedRunChild child(QV_LOGGED_RUN_CHILD, folder().string(), rec.path(), 0, output().string());
    int status = 0;
    bool exitedEarly = false;
    ASSERT_TRUE(waitForSteps(child, rec, 20000, status, exitedEarly));
    ASSERT_FALSE(exitedEarly) << "status " << status;
    ::kill(child.pid(), signal);
    status = child.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(wholeDefaultLines(contents(defaultFile()), false), rec->last.load());
  }
}

// Under a file size limit the write that passes it fails with "File too large": the
// program is not killed, the run says so, the file ends with a whole line, and a
// second try (Test) fails the same way and adds no cut line either.
TEST_F(LoggedChildTest, AFileSizeLimitFailsTheRunWithWholeLinesInsteadOfKillingIt) {
  constexpr rlim_t kLimit = 64 * 1024;
  LoggedRunChild child(QV_LOGGED_RUN_CHILD, folder().string(), "-", 1000000, output().string(),
                       kLimit);
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const std::string text = contents(defaultFile());
  EXPECT_GT(text.size(), kLimit - 100);
  EXPECT_LE(text.size(), kLimit);
  wholeDefaultLines(text, false);
  const std::string failure = defaultFile().string() + ": File too large";
  std::istringstream boxes(contents(output()));
  std::string box;
  int failures = 0;
  while (std::getline(boxes, box)) {
    EXPECT_EQ(box.rfind(failure, 0), 0u) << box;
    ++failures;
  }
  EXPECT_EQ(failures, 2);
}

// The program's own folder as the system names it: a name that is no UTF-8 text
// serves as well as any other.
TEST_F(LoggedChildTest, AProgramFolderWhoseNameIsNoUtf8TextServesAsItIs) {
  const fs::path own = folder() / "caf\xe9";
  fs::create_directory(own);
  const fs::path program = own / "logged_run_child";
  fs::copy_file(QV_LOGGED_RUN_CHILD, program);
  test::TemporaryFolder home;
  LoggedRunChild child(program.string(), "-", "-", 3, output().string(), std::nullopt, home.path());
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(wholeDefaultLines(contents(own / kDefaultName), false), 3);
  EXPECT_TRUE(fs::is_empty(home.path())) << "no data folder made";
}

}  // namespace
}  // namespace qv
