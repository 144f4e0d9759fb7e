// The random user's results-file check on files made by hand: a file replaced under
// its name, grown, rewritten in place, or holding a part of a line.
#include "results_file_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class ResultsFileCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qv-file-check-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    path_ = (folder_ / "R(1 + x + x + x + ...)N1D2P2.txt").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes text to the file: appended, or in a file created afresh under the name as
  // a new run makes it (the old one removed first), or over the old one in place.
  enum class Write { Append, Replace, InPlace };
  void write(const std::string& text, Write how) {
    if (how == Write::Replace) fs::remove(path_);
    std::ofstream out(path_,
                      std::ios::binary | (how == Write::Append ? std::ios::app : std::ios::trunc));
    out << text;
  }
  FileCheck check() { return checkResultsFile(path_, "R.txt", 3, file_); }

  fs::path folder_;
  std::string path_;
  CheckedFile file_;
};

// A new run replaced the file by a longer one before any check saw it open: the
// check reads the new file from its start, not from the old file's offset in the
// middle of a line.
TEST_F(ResultsFileCheckTest, AReplacedFileIsReadFromItsStartWhateverItsSize) {
  write("2  ;  4  ;  1.25\r\n3  ;  9  ;  1.3611111111111111111111111111\r\n", Write::Replace);
  ASSERT_EQ(check().newLines, 2);
  const std::string line = "5  ;  6525000.25  ;  1.6449340668482264364724151666\r\n";
  write(line + line + line, Write::Replace);
  const FileCheck found = check();
  EXPECT_EQ(found.fault, std::nullopt);
  EXPECT_EQ(found.newLines, 3);
  EXPECT_EQ(file_.lines, 3);
}

TEST_F(ResultsFileCheckTest, AGrownFileIsReadFromWhereTheLastCheckEnded) {
  write("2  ;  4  ;  1.25\r\n", Write::Replace);
  ASSERT_EQ(check().newLines, 1);
  EXPECT_EQ(check().newLines, 0);
  write("3  ;  9  ;  1.3611111111111111111111111111\r\n", Write::Append);
  const FileCheck found = check();
  EXPECT_EQ(found.fault, std::nullopt);
  EXPECT_EQ(found.newLines, 1);
  EXPECT_EQ(file_.lines, 2);
}

// The same inode rewritten longer in place: the last line checked is no longer where
// it was, so the check starts over.
TEST_F(ResultsFileCheckTest, AFileRewrittenInPlaceIsReadFromItsStart) {
  write("2  ;  4  ;  1.25\r\n", Write::Replace);
  ASSERT_EQ(check().newLines, 1);
  write("10  ;  100  ;  1.5497677311665406904050434568\r\n7  ;  49  ;  1.5\r\n", Write::InPlace);
  const FileCheck found = check();
  EXPECT_EQ(found.fault, std::nullopt);
  EXPECT_EQ(found.newLines, 2);
}

TEST_F(ResultsFileCheckTest, FaultsNameTheFileAndTheLine) {
  struct Case {
    std::string text, fault;
  };
  for (const Case& c : {
           Case{"2  ;  4  ;  1.25\r\n3  ;  9",
                "results file R.txt ends in a part of a line: \"3  ;  9\""},
           Case{"2  ;  4  ;  1.25\r\n5  ;  6525000.25\r\n",
                "results file R.txt line 2 has 2 fields: \"5  ;  6525000.25\""},
           Case{"2  ;  4,5  ;  1.25\r\n",
                "results file R.txt line 1 has the field \"4,5\": \"2  ;  4,5  ;  1.25\""},
       }) {
    file_ = {};
    write(c.text, Write::Replace);
    EXPECT_EQ(check().fault, c.fault) << c.text;
  }
}

}  // namespace
}  // namespace qv::test
