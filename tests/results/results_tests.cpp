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

// Tests the results file from its name down to the bytes on disk. Names and lines are compared
// with worked texts, and ResultsFile is then run on real files in a scratch folder. Lines collect
// in memory until a flush, a close or a full buffer moves them to the file, so the tests look at
// both holdsLines and the file's contents to see where a line is. Failures are provoked with
// links, folders, pipes, bad names, a second writer and a lowered file size limit, and the tests
// check that what was there before and whole lines survive.
struct NameCase {
  const char* what;
  ResultsNameInputs inputs;
  const char* name;
};

// googletest finds this by argument type and prints the label in its messages instead of the raw
// bytes of the struct.
void PrintTo(const NameCase& k, std::ostream* os) { *os << k.what; }

class ResultsNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ResultsNameTest, IsBuiltFromTheTwelvePieces) {
  EXPECT_EQ(resultsFileName(GetParam().inputs), GetParam().name);
}

// The flag puts "R" in front, the kind adds its own letters, and the first slash of the last input
// becomes a dash. So false, Natural and " 3 / 4 " give no prefix and end in "P3-4", while " 3 "
// and "2.50" are read as numbers and come back as "3" and "2.5". The labels also serve as test
// names, so they must be unique and hold only letters, digits and underscores.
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
  // Each input has one bad field: "1x" as the numerator, then an empty start value. The other
  // number is valid, so the failure can come only from the field meant.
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
  // The step, 7, and the first Variant, 6, differ from the rest so that a wrong choice of field
  // shows: the Prime line starts with 7, the Factorial and Fibonacci lines with 6, and the Natural
  // line leaves both out.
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
  // The denominator is an empty Variant here and is written as "0", not as an empty field.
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
    // The files go one level below root_, which leaves room beside the folder for link targets
    // that must stay untouched.
    folder_ = root_ / "program";
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path at(const std::string& name) const { return folder_ / name; }
  // Reads in binary so that the CR LF pairs are compared as they are on disk. A file that cannot
  // be opened gives an empty string, the same as an empty file.
  static std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Hands back the error so that a test can check number and text together. If nothing is thrown,
  // the test is marked failed and an error with number 0 and no text lets it run on.
  static RunError failureOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const RunError& e) {
      return e;
    }
    ADD_FAILURE() << "no failure";
    return RunError(0, "");
  }
  // The Natural layout leaves out the step and the first Variant, so they can be 0 and empty. With
  // n = 4 the line is "4  ;  4  ;  4" and CR LF, 15 bytes.
  void writeStep(ResultsFile& f, int n) {
    const Variant den = Decimal::fromInt(n), none;
    f.writeLine(SeriesKind::Natural, {0, none, den, den, den});
  }

  fs::path root_, folder_;
};

TEST_F(ResultsFileTest, AnEarlierFileOfTheNameIsReplacedAndTheLinesWaitUntilWritten) {
  write(at("run.txt"), "an earlier run's line\r\n");
  ResultsFile f;
  f.create(folder_.string(), "run.txt");
  EXPECT_EQ(contents(at("run.txt")), "");
  writeStep(f, 4);
  EXPECT_TRUE(f.holdsLines());
  // The line is still only in memory; the file changes at the flush below.
  EXPECT_EQ(contents(at("run.txt")), "");
  f.flush();
  EXPECT_FALSE(f.holdsLines());
  EXPECT_EQ(contents(at("run.txt")), "4  ;  4  ;  4\r\n");
  writeStep(f, 9);
  // No flush comes before this, so the second line reaches the file through close alone.
  f.close();
  EXPECT_EQ(contents(at("run.txt")), "4  ;  4  ;  4\r\n9  ;  9  ;  9\r\n");
}

// A full buffer goes to the writer thread while the lines after it collect in the
// other one; close waits for the write and adds the rest after it.
TEST_F(ResultsFileTest, AFullBufferGoesToTheWriterAndCloseWaitsForIt) {
  ResultsFile f;
  f.create(folder_.string(), "run.txt");
  std::string expected;
  // Starting at six digits keeps the lines equally long: 18 digits, 10 bytes of separators and 2
  // of line end make 30, the number the loop below counts with.
  int n = 100000;
  auto step = [&] {
    expected +=
        std::to_string(n) + "  ;  " + std::to_string(n) + "  ;  " + std::to_string(n) + "\r\n";
    writeStep(f, n++);
  };
  while (expected.size() + 30 < ResultsFile::kBufferBytes) step();
  // The loop stopped because one more line of 30 bytes would reach kBufferBytes, so the buffer is
  // as full as it can be while still held. The next step tips it over.
  EXPECT_TRUE(f.holdsLines());
  step();
  EXPECT_FALSE(f.holdsLines()) << "handed to the writer";
  // These lines go into the other buffer, whether or not the writer is done with the first.
  for (int i = 0; i < 3; ++i) step();
  EXPECT_TRUE(f.holdsLines());
  f.close();
  EXPECT_EQ(contents(at("run.txt")), expected);
}

TEST_F(ResultsFileTest, ASymbolicLinkIsReplacedAndItsTargetLeftAlone) {
  const fs::path outside = root_ / "outside.txt";
  write(outside, "keep");
  fs::create_symlink(outside, at("run.txt"));
  // Writing through this link would create its target, so the absence of "nowhere" at the end
  // proves that the link itself was replaced.
  fs::create_symlink(root_ / "nowhere", at("dangling.txt"));
  ResultsFile f;
  f.create(folder_.string(), "run.txt");
  writeStep(f, 4);
  f.flush();
  EXPECT_EQ(contents(outside), "keep");
  // symlink_status looks at the name itself; a plain status would follow a link and could report a
  // regular file all the same.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at("run.txt"))));
  EXPECT_EQ(contents(at("run.txt")), "4  ;  4  ;  4\r\n");
  f.create(folder_.string(), "dangling.txt");  // the previous one is closed first
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at("dangling.txt"))));
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
}

// Both names share one file, so emptying it in place would also empty "other.txt". The content
// survives only if the name is given a new file.
TEST_F(ResultsFileTest, AHardLinkIsReplacedAndTheOtherNameKeepsItsContent) {
  write(root_ / "other.txt", "keep");
  fs::create_hard_link(root_ / "other.txt", at("run.txt"));
  ResultsFile f;
  f.create(folder_.string(), "run.txt");
  writeStep(f, 4);
  f.close();
  EXPECT_EQ(contents(root_ / "other.txt"), "keep");
  EXPECT_EQ(contents(at("run.txt")), "4  ;  4  ;  4\r\n");
}

TEST_F(ResultsFileTest, AFolderOrOtherNonFileAtThePathStaysAndFailsTheCreation) {
  fs::create_directory(at("run.txt"));
  // A pipe is neither a regular file nor a folder, so it takes a different path to failure: the
  // text is "File exists" where the folder gives "Is a directory".
  ASSERT_EQ(::mkfifo(at("pipe.txt").c_str(), 0600), 0);
  ResultsFile f;
  RunError folder = failureOf([&] { f.create(folder_.string(), "run.txt"); });
  EXPECT_EQ(folder.number(), kFileAccess);
  EXPECT_EQ(folder.description(), at("run.txt").string() + ": Is a directory");
  RunError pipe = failureOf([&] { f.create(folder_.string(), "pipe.txt"); });
  EXPECT_EQ(pipe.description(), at("pipe.txt").string() + ": File exists");
  EXPECT_TRUE(fs::is_directory(at("run.txt")));
  EXPECT_TRUE(fs::is_fifo(at("pipe.txt")));
  EXPECT_FALSE(f.isOpen());
}

TEST_F(ResultsFileTest, ANameWithASlashOrAControlCharacterIsRefusedBeforeAnythingIsTouched) {
  fs::create_directory(at("R(x)N1D2P1-2"));  // where "1-2/3.txt" would lead
  ResultsFile f;
  // The literals are split because a hex escape takes in every hex digit after it, so "\x1b2"
  // would be one character. The string with the NUL passes its length, 3, since it would otherwise
  // end at the NUL.
  for (std::string bad : {std::string("1-2/3"),
                          std::string("1\0"
                                      "2",
                                      3),
                          std::string("1\t2"), std::string("1\n2"),
                          std::string("1\x1b"
                                      "2"),
                          std::string("1\x01"
                                      "2"),
                          std::string("1\x7f"
                                      "2"),
                          std::string("1\xc2\x9b"  // U+009B, a terminal's CSI
                                      "2"),
                          std::string("1\xc2\x80"
                                      "2"),
                          std::string("1\x9b"  // the same as a lone byte
                                      "2")}) {
    const std::string name = "R(x)N1D2P" + bad + ".txt";
    RunError e = failureOf([&] { f.create(folder_.string(), name); });
    EXPECT_EQ(e.number(), kBadFileName) << int(bad[1]);
    EXPECT_EQ(e.description(),
              "Bad file name: a results file name cannot hold \"/\" or a control character");
  }
  EXPECT_TRUE(fs::is_empty(at("R(x)N1D2P1-2")));
  // The one entry is the folder made at the start, so no refused name left a file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  // Letters whose UTF-8 holds bytes of the C1 range, and a no-break space, are no controls.
  f.create(folder_.string(), "R(x)N1D2P\xcf\x80\xc3\xa9\xc2\xa0\xe2\x80\x9c.txt");
  // The accepted name holds the byte 0x80 as part of longer characters, so the check has to go by
  // whole UTF-8 characters; refusing single bytes of that range would turn this name away.
  EXPECT_TRUE(f.isOpen());
}

TEST_F(ResultsFileTest, SystemRefusalsNameThePathAndCarryTheSystemsDescription) {
  ResultsFile f;
  const fs::path gone = folder_ / "gone";
  RunError missing = failureOf([&] { f.create(gone.string(), "run.txt"); });
  EXPECT_EQ(missing.number(), kFileAccess);
  EXPECT_EQ(missing.description(), gone.string() + ": No such file or directory");
  // The failed create left no file open, so the write is refused with a number of its own.
  RunError none = failureOf([&] { writeStep(f, 4); });
  EXPECT_EQ(none.number(), kBadFileNumber);
  EXPECT_EQ(none.description(), "Bad file number: no results file is open");
}

// A file size limit that falls inside the third line: the write stops there, the cut
// line goes again, and once the limit is lifted the waiting lines follow on a fresh
// line, so the file holds every line whole.
TEST_F(ResultsFileTest, AFailedOrShortWriteLeavesOnlyWholeLinesAndTheRestWaits) {
  ResultsFile f;
  f.create(folder_.string(), "run.txt");
  rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the limit raises SIGXFSZ, which by default ends the process; once it is ignored, the
  // write fails with an error that can be tested.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Two lines take 30 bytes, so the third is cut after 10 of its 15. Those 10 bytes must go again,
  // which leaves the file at 30.
  small.rlim_cur = 40;  // the lines are 15 bytes each
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string failure, afterFailure, afterSecondFailure;
  bool waitedAfterFailure = false;
  // Results are only collected in here and checked after the limit and the handler are restored.
  // Both apply to the whole process, so an exception must not skip the restoring.
  try {
    for (int n : {4, 5, 6, 7}) writeStep(f, n);
    failure = failureOf([&] { f.flush(); }).description();
    afterFailure = contents(at("run.txt"));
    waitedAfterFailure = f.holdsLines();
    writeStep(f, 8);
    afterSecondFailure = failureOf([&] { f.flush(); }).description();
  } catch (...) {
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(failure.rfind(at("run.txt").string() + ": File too large", 0), 0u) << failure;
  EXPECT_NE(failure.find("the file ends with its last whole line"), std::string::npos);
  EXPECT_EQ(afterFailure, "4  ;  4  ;  4\r\n5  ;  5  ;  5\r\n");
  EXPECT_TRUE(waitedAfterFailure);
  EXPECT_EQ(afterSecondFailure, failure);
  f.flush();
  EXPECT_EQ(
      contents(at("run.txt")),
      "4  ;  4  ;  4\r\n5  ;  5  ;  5\r\n6  ;  6  ;  6\r\n7  ;  7  ;  7\r\n8  ;  8  ;  8\r\n");
}

// The writer's write passes a file size limit: the next call that writes tells it
// (a quiet flush does not take it away) with every line not written waiting, in
// order, before the newer ones.
TEST_F(ResultsFileTest, TheWritersFailureIsToldByTheNextWriteAndItsLinesWaitInOrder) {
  ResultsFile f;
  f.create(folder_.string(), "run.txt");
  constexpr size_t kLine = 30;  // "100000  ;  100000  ;  100000\r\n"
  rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Room for 1000 whole lines and 7 bytes of the next. The writer's partial line is cut off again,
  // so the file must end at 30000 bytes.
  small.rlim_cur = 1000 * kLine + 7;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string expected, failure, afterFailure;
  // Both start at the value that fails the checks below, so an exception before they are set
  // cannot pass unnoticed.
  bool quietFlushWrote = true, waited = false;
  int n = 100000;
  try {
    auto step = [&] {
      expected +=
          std::to_string(n) + "  ;  " + std::to_string(n) + "  ;  " + std::to_string(n) + "\r\n";
      writeStep(f, n++);
    };
    while (f.holdsLines() || expected.empty()) step();  // until the buffer is handed on
    // These five are newer than the lines the writer could not write and must come after them in
    // the file.
    for (int i = 0; i < 5; ++i) step();
    // The quiet flush reports the trouble only by returning false; the error stays for handOff,
    // which throws it.
    quietFlushWrote = f.flushQuietly();
    failure = failureOf([&] { f.handOff(); }).description();
    afterFailure = contents(at("run.txt"));
    waited = f.holdsLines();
  } catch (...) {
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(quietFlushWrote);
  EXPECT_EQ(failure.rfind(at("run.txt").string() + ": File too large", 0), 0u) << failure;
  EXPECT_NE(failure.find("the file ends with its last whole line"), std::string::npos);
  EXPECT_EQ(afterFailure, expected.substr(0, 1000 * kLine));
  EXPECT_TRUE(waited);
  // With the limit lifted, the rest of the writer's lines and then the five newer ones follow the
  // first 1000, so the file equals everything written.
  f.flush();
  EXPECT_EQ(contents(at("run.txt")), expected);
}

TEST_F(ResultsFileTest, AFileAnotherCopyWritesIsNotReplacedTillThatCopyClosesIt) {
  ResultsFile first, second;
  first.create(folder_.string(), "run.txt");
  writeStep(first, 4);
  first.flush();
  RunError e = failureOf([&] { second.create(folder_.string(), "run.txt"); });
  EXPECT_EQ(e.number(), kFileAccess);
  EXPECT_EQ(e.description(), at("run.txt").string() +
                                 ": another running copy of Quorvane writes this file; it is left "
                                 "as it is");
  EXPECT_FALSE(second.isOpen());
  // The refused create must not have disturbed the first writer: its open file still has the name,
  // and both lines end up in it.
  writeStep(first, 9);
  first.close();
  EXPECT_EQ(contents(at("run.txt")), "4  ;  4  ;  4\r\n9  ;  9  ;  9\r\n")
      << "the first copy kept writing into the file that has the name";
  // The same call that failed before succeeds after the close, and the earlier lines are gone.
  second.create(folder_.string(), "run.txt");
  EXPECT_EQ(contents(at("run.txt")), "");
}

TEST_F(ResultsFileTest, FileExistsSeesFilesFoldersAndLinksAndNeverFails) {
  write(at("file"), "");
  // The link's target does not exist, yet the name is taken, so the answer must be true.
  fs::create_symlink(root_ / "nowhere", at("link"));
  EXPECT_TRUE(FileExists(at("file").string()));
  EXPECT_TRUE(FileExists(folder_.string()));
  EXPECT_TRUE(FileExists(at("link").string()));
  EXPECT_FALSE(FileExists(at("none").string()));
  EXPECT_FALSE(FileExists(at("file").string() + "/below"));
  // A name of 5000 characters is too long for the system, so the lookup itself fails; that too
  // must give false and not an exception.
  EXPECT_FALSE(FileExists(std::string(5000, 'x')));
}

}  // namespace
}  // namespace qv
