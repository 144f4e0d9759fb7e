// The results file without the window: the name from plain inputs, the line
// layouts, and what creating and writing the file does to what it finds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "numeric/error.h"
#include "results/results.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  const char* what;
  ResultsNameInputs inputs;
  const char* name;
};

class ResultsNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ResultsNameTest, IsBuiltFromTheTwelvePieces) {
  EXPECT_EQ(resultsFileName(GetParam().inputs), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedNames, ResultsNameTest,
    ::testing::Values(
        NameCase{"defaults",
                 {true, SeriesKind::Natural, "1 + x + x + x + ...", "1", "2", "2"},
                 "R(1 + x + x + x + ...)N1D2P2.txt"},
        NameCase{"primes",
                 {true, SeriesKind::Prime, "1 - x + x - x + ...", "1", "P", "2/3"},
                 "RP(1 - x + x - x + ...)N1DPP2-3.txt"},
        NameCase{"factorial",
                 {false, SeriesKind::Factorial, "+ x + x + x + ...", "0", "Ft", "1"},
                 "Ft(+ x + x + x + ...)N0DFtP1.txt"},
        NameCase{"fibonacci",
                 {true, SeriesKind::Fibonacci, "1 * x * x * x * ...", "1", "Fb", "0.5"},
                 "RFb(1 * x * x * x * ...)N1DFbP0.5.txt"},
        NameCase{"blanks_around_the_slash",
                 {false, SeriesKind::Natural, "1 + x - x + x - ...", "0", "1", " 3 / 4 "},
                 "(1 + x - x + x - ...)N0D1P3-4.txt"},
        NameCase{"numbers_written_back",
                 {true, SeriesKind::Natural, "1 + x + x + x + ...", " 3 ", "2.50", "2"},
                 "R(1 + x + x + x + ...)N3D2.5P2.txt"},
        NameCase{"only_the_first_slash",
                 {true, SeriesKind::Natural, "1 + x + x + x + ...", "1", "2", "1/2/3"},
                 "R(1 + x + x + x + ...)N1D2P1-2/3.txt"},
        NameCase{"no_pattern_selected",
                 {true, SeriesKind::Natural, "", "1", "2", "2"},
                 "R()N1D2P2.txt"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ResultsName, ANumeratorOrNaturalStartThatIsNoNumberIsATypeMismatch) {
  for (ResultsNameInputs in : {ResultsNameInputs{true, SeriesKind::Natural, "", "1x", "2", "2"},
                               ResultsNameInputs{true, SeriesKind::Natural, "", "1", "", "2"}}) {
    try {
      resultsFileName(in);
      ADD_FAILURE() << "no failure for numerator \"" << in.numerator << "\", start \""
                    << in.denominator << "\"";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kTypeMismatch);
    }
  }
  // The prime, factorial and Fibonacci names do not read txDenom.
  EXPECT_EQ(resultsFileName({true, SeriesKind::Prime, "", "1", "P", "2"}), "RP()N1DPP2.txt");
}

TEST(ResultsLine, EachKindHasItsFieldsTrimmedAndJoinedWithCrLf) {
  const Variant tt = Decimal::fromInt(6), den = Decimal::fromInt(36);
  const Variant onumber = Decimal::fromText("-1.25"),
                rec = Decimal::fromText("0.0277777777777777777777777778");
  const StepValues values{7, tt, den, onumber, rec};
  const struct {
    SeriesKind kind;
    const char* line;
  } cases[] = {
      {SeriesKind::Natural, "36  ;  -1.25  ;  0.0277777777777777777777777778\r\n"},
      {SeriesKind::Prime, "7  ;  36  ;  -1.25  ;  0.0277777777777777777777777778\r\n"},
      {SeriesKind::Factorial, "6  ;  36  ;  -1.25  ;  0.0277777777777777777777777778\r\n"},
      {SeriesKind::Fibonacci, "6  ;  36  ;  -1.25  ;  0.0277777777777777777777777778\r\n"},
  };
  for (const auto& c : cases) {
    std::string line;
    appendResultsLine(line, c.kind, values);
    EXPECT_EQ(line, c.line) << "kind " << int(c.kind);
  }
  std::string start;  // the integer start value before any term was combined
  appendResultsLine(start, SeriesKind::Natural,
                    {0, tt, Variant(), Variant::int16(1), Variant(2.5)});
  EXPECT_EQ(start, "0  ;  1  ;  2.5\r\n");
}

// A fresh folder for each test, removed afterwards.
class ResultsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-results-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "program";
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path at(const std::string& name) const { return folder_ / name; }
  static std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static RunError failureOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const RunError& e) {
      return e;
    }
    ADD_FAILURE() << "no failure";
    return RunError(0, "");
  }
  void writeStep(ResultsFile& f, int n) {
    const Variant den = Decimal::fromInt(n), none;
    f.writeLine(SeriesKind::Natural, {0, none, den, den, den});
  }

  fs::path root_, folder_;
};

TEST_F(ResultsFileTest, AnEarlierFileOfTheNameIsReplacedAndEachLineIsOnDiskAtOnce) {
  write(at("run.txt"), "an earlier run's line\r\n");
  ResultsFile f;
  f.create(folder_.string(), "run.txt");
  EXPECT_EQ(contents(at("run.txt")), "");
  writeStep(f, 4);
  EXPECT_EQ(contents(at("run.txt")), "4  ;  4  ;  4\r\n") << "the line waits in the program";
  writeStep(f, 9);
  f.close();
  EXPECT_EQ(contents(at("run.txt")), "4  ;  4  ;  4\r\n9  ;  9  ;  9\r\n");
}

TEST_F(ResultsFileTest, ASymbolicLinkIsReplacedAndItsTargetLeftAlone) {
  const fs::path outside = root_ / "outside.txt";
  write(outside, "keep");
  fs::create_symlink(outside, at("run.txt"));
  fs::create_symlink(root_ / "nowhere", at("dangling.txt"));
  ResultsFile f;
  f.create(folder_.string(), "run.txt");
  writeStep(f, 4);
  EXPECT_EQ(contents(outside), "keep");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at("run.txt"))));
  EXPECT_EQ(contents(at("run.txt")), "4  ;  4  ;  4\r\n");
  f.create(folder_.string(), "dangling.txt");  // the previous one is closed first
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at("dangling.txt"))));
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
}

TEST_F(ResultsFileTest, AFolderOrOtherNonFileAtThePathStaysAndFailsTheCreation) {
  fs::create_directory(at("run.txt"));
  ASSERT_EQ(::mkfifo(at("pipe.txt").c_str(), 0600), 0);
  ResultsFile f;
  RunError folder = failureOf([&] { f.create(folder_.string(), "run.txt"); });
  EXPECT_EQ(folder.number(), kFileAccess);
  EXPECT_EQ(folder.description(), "Is a directory");
  RunError pipe = failureOf([&] { f.create(folder_.string(), "pipe.txt"); });
  EXPECT_EQ(pipe.description(), "File exists");
  EXPECT_TRUE(fs::is_directory(at("run.txt")));
  EXPECT_TRUE(fs::is_fifo(at("pipe.txt")));
  EXPECT_FALSE(f.isOpen());
}

TEST_F(ResultsFileTest, ANameWithASlashOrNulIsRefusedBeforeAnythingIsTouched) {
  fs::create_directory(at("R(x)N1D2P1-2"));  // where "1-2/3.txt" would lead
  ResultsFile f;
  for (std::string name : {std::string("R(x)N1D2P1-2/3.txt"), std::string("a\0b.txt", 7)}) {
    RunError e = failureOf([&] { f.create(folder_.string(), name); });
    EXPECT_EQ(e.number(), kBadFileName);
  }
  EXPECT_TRUE(fs::is_empty(at("R(x)N1D2P1-2")));
  EXPECT_FALSE(fs::exists(at("a")));
}

TEST_F(ResultsFileTest, SystemRefusalsCarryTheSystemsDescription) {
  ResultsFile f;
  RunError missing = failureOf([&] { f.create((folder_ / "gone").string(), "run.txt"); });
  EXPECT_EQ(missing.number(), kFileAccess);
  EXPECT_EQ(missing.description(), "No such file or directory");
  RunError none = failureOf([&] { writeStep(f, 4); });
  EXPECT_EQ(none.number(), kBadFileNumber);
  EXPECT_EQ(none.description(), "Bad file number: no results file is open");
}

// A file size limit that falls inside the second line makes its write short and
// the third fail outright; each is an error of its own step.
TEST_F(ResultsFileTest, AShortOrFailedWriteIsAnError) {
  ResultsFile f;
  f.create(folder_.string(), "run.txt");
  rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string shortWrite, failedWrite;
  try {
    writeStep(f, 4);  // 15 bytes
    shortWrite = failureOf([&] { writeStep(f, 9); }).description();
    failedWrite = failureOf([&] { writeStep(f, 16); }).description();
  } catch (...) {
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(shortWrite, "Short write: 5 of 15 bytes of the line reached the results file");
  EXPECT_EQ(failedWrite, "File too large");
}

TEST_F(ResultsFileTest, FileExistsSeesFilesFoldersAndLinksAndNeverFails) {
  write(at("file"), "");
  fs::create_symlink(root_ / "nowhere", at("link"));
  EXPECT_TRUE(FileExists(at("file").string()));
  EXPECT_TRUE(FileExists(folder_.string()));
  EXPECT_TRUE(FileExists(at("link").string()));
  EXPECT_FALSE(FileExists(at("none").string()));
  EXPECT_FALSE(FileExists(at("file").string() + "/below"));
  EXPECT_FALSE(FileExists(std::string(5000, 'x')));
}

}  // namespace
}  // namespace qv
