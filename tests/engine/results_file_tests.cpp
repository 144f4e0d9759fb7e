// A run started with Ctrl logs every step to its results file: where the file goes,
// what it holds byte for byte, how the start fails when the file cannot be made
// safely, what a step does when no file is open, and that the lines survive the
// program's end, also a kill.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/engine_fixture.h"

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
  void holdCtrl() { pressKey(Qt::Key_Control); }
  // The line the window's outputs of the last step give (natural numbers, MultE 1).
  std::string shownLine() {
    return c().txDivisor.Text() + "  ;  " + trim(c().txEnd.Text()) + "  ;  " +
           c().txProduct.Text() + "\r\n";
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
  expectBox("Is a directory", tk::kMbOk);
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
  expectBox("Bad file name: a results file name cannot hold \"/\" or a NUL character", tk::kMbOk);
  test();
  EXPECT_TRUE(s().blStart);
  EXPECT_EQ(c().lbSteps.Caption(), "");
  EXPECT_TRUE(entriesOf(folder()).empty());
  EXPECT_EQ(entriesOf(cwdBefore), cwdEntries);
}

TEST_F(ResultsFileTest, ASymbolicLinkAtThePathIsReplacedAndWhatItLeadsToLeftAlone) {
  QTemporaryDir elsewhere;
  const fs::path target = fs::path(elsewhere.path().toStdString()) / "precious.txt";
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

TEST_F(ResultsFileTest, ClosingTheWindowClosesTheFileAndItsLinesRemain) {
  holdCtrl();
  runSteps(3);
  ASSERT_EQ(descriptorsOpenOn(defaultFile()), 1);
  form().widget()->close();
  EXPECT_TRUE(terminated());
  EXPECT_EQ(descriptorsOpenOn(defaultFile()), 0);
  const std::string lines = contents(defaultFile());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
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
  QTemporaryDir home;
  const fs::path data = fs::path(home.path().toStdString()) / "Quorvane";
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
  EXPECT_EQ(entriesOf(home.path().toStdString()), std::vector<std::string>{"Quorvane"})
      << "no other folder";
}

// A child process runs the default series logged in its own offscreen window and
// is killed mid-run: every line in the file is complete.
TEST_F(ResultsFileTest, AProgramKilledMidRunLeavesOnlyCompleteLines) {
  const std::string childFolder = programFolder();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(QV_LOGGED_RUN_CHILD, QV_LOGGED_RUN_CHILD, childFolder.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  bool exitedEarly = false;
  const bool linesWritten = waitUntil(
      [&] {
        if (::waitpid(child, &status, WNOHANG) == child) exitedEarly = true;
        std::error_code ec;
        const auto size = fs::file_size(defaultFile(), ec);
        return exitedEarly || (!ec && size > 64 * 1024);
      },
      60000);
  ::kill(child, SIGKILL);
  if (!exitedEarly) ::waitpid(child, &status, 0);
  ASSERT_FALSE(exitedEarly) << "the child ended by itself, status " << status;
  ASSERT_TRUE(linesWritten) << "the child wrote too little";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // Every line whose write returned is whole. The system copies a write page by page
  // and gives up between two pages when the process is being killed, so only the line
  // in flight at the kill may be cut, and then exactly at a page boundary of the file.
  std::string text = contents(defaultFile());
  ASSERT_GE(text.size(), 2u);
  if (text.substr(text.size() - 2) != "\r\n") {
    ASSERT_EQ(text.size() % static_cast<size_t>(::sysconf(_SC_PAGESIZE)), 0u)
        << "the file ends inside a line, away from a page boundary";
    text.erase(text.rfind("\r\n") + 2);
  }
  std::istringstream lines(text);
  std::string line;
  long n = 2;
  while (std::getline(lines, line, '\n')) {
    const std::string expectedStart = std::to_string(n * n) + "  ;  ";
    ASSERT_EQ(line.substr(0, expectedStart.size()), expectedStart) << "line " << n - 1;
    ASSERT_EQ(std::count(line.begin(), line.end(), ';'), 2) << "line " << n - 1;
    ASSERT_EQ(line.back(), '\r') << "line " << n - 1;
    ++n;
  }
}

}  // namespace
}  // namespace qv
