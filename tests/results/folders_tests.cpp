// Which folder a results file goes to: when the program's own folder serves, where
// the data folder is, and what making and checking it does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "numeric/error.h"
#include "results/folders.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Checks where results files may go, first as a pure choice between strings and then against real
// directories. The location table only compares text, while the fixture's tests build modes, links
// and owners inside a scratch directory and pass the paths to prepareDataFolder or
// programFolderServes. Preparation reports trouble by throwing RunError, which the fixture turns
// into its description, with an empty string for success. Steps that need chown run only as root,
// and the test that relies on a refused write is skipped for root.
TEST(DataFolderLocation, FollowsTheXdgRulesAndPassesOverRelativeOrMissingValues) {
  const struct {
    // The columns are tried from left to right and nullptr is an unset value. With "rel/data" and
    // "/home/u" the first is not absolute, so the home gives "/home/u/.local/share/Quorvane"; when
    // no column holds an absolute path the result is empty.
    const char *xdg, *home, *account, *folder;
  } cases[] = {
      {"/x/data", "/home/u", "/home/acct", "/x/data/Quorvane"},
      {"/x/data/", "/home/u", nullptr, "/x/data/Quorvane"},
      {nullptr, "/home/u", "/home/acct", "/home/u/.local/share/Quorvane"},
      {"", "/home/u/", nullptr, "/home/u/.local/share/Quorvane"},
      {"rel/data", "/home/u", nullptr, "/home/u/.local/share/Quorvane"},
      {nullptr, nullptr, "/home/acct", "/home/acct/.local/share/Quorvane"},
      {nullptr, "relative", "/home/acct", "/home/acct/.local/share/Quorvane"},
      {nullptr, "/", nullptr, "/.local/share/Quorvane"},
      {"/", nullptr, nullptr, "/Quorvane"},
      {"data", "home", "", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dataFolderLocation(c.xdg, c.home, c.account), c.folder)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so it needs a writable string, and root_ can be taken
    // only after the call.
    std::string pattern = (fs::temp_directory_path() / "qv-folders-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // A test may leave root_ without write permission, and then its entries could not be removed;
    // the owner's rights come back first. The error_code overloads keep cleanup from throwing.
    fs::permissions(root_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }
  // Uses lstat so that a link would show its own mode, and gives 0 for a path that cannot be
  // examined.
  static mode_t modeOf(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  static std::string failureOf(const fs::path& folder) {
    try {
      prepareDataFolder(folder.string());
    } catch (const RunError& e) {
      // Checked here so that each expected failure in the tests below also proves its number, not
      // only its text.
      EXPECT_EQ(e.number(), kFileAccess);
      return e.description();
    }
    return "";
  }
  fs::path root_;
};

// A fresh account: HOME exists, .local/share does not.
TEST_F(DataFolderTest, TheFolderAndItsMissingParentsAreMadeForTheUserAlone) {
  const fs::path home = root_ / "home";
  // The mode is set separately by chmod because the one create_directory gives depends on the
  // umask.
  fs::create_directory(home);
  ::chmod(home.c_str(), 0755);
  const fs::path data = home / ".local/share/Quorvane";
  EXPECT_EQ(failureOf(data), "");
  EXPECT_TRUE(fs::is_directory(data));
  for (const fs::path& made : {home / ".local", home / ".local/share", data})
    EXPECT_EQ(modeOf(made), 0700u) << made;
  EXPECT_EQ(modeOf(home), 0755u) << "a parent found is left as it is";
  EXPECT_EQ(failureOf(data), "") << "a folder found serves as it is";
}

TEST_F(DataFolderTest, AFolderThatIsNoSafeFolderOfTheUsersFailsNamingIt) {
  fs::create_directory(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "link");
  fs::create_directory(root_ / "shared");
  ::chmod((root_ / "shared").c_str(), 0777);
  std::ofstream(root_ / "file") << "";
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"link", "a symbolic link; results files go only to a real folder of your own"},
      {"shared",
       "others may write to this folder; results files go only to a folder that only you may "
       "write to"},
      {"file", "Not a directory"},
      {"file/below", "Not a directory"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failureOf(root_ / c.name), (root_ / c.name).string() + ": " + c.reason);
  // The link was refused before anything was made in the folder it points to.
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
  // Only root can give a folder to another user, so this case runs only then.
  if (::geteuid() == 0) {
    fs::create_directory(root_ / "theirs");
    ASSERT_EQ(::chown((root_ / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(failureOf(root_ / "theirs"),
              (root_ / "theirs").string() +
                  ": a folder of another user; results files go only to a folder of your own");
  }
}

// A link on the way to the folder is followed only where no other user can have
// made or replaced it.
TEST_F(DataFolderTest, ALinkOnTheWayIsFollowedOnlyWhereNoOtherUserCanHavePutIt) {
  fs::create_directory(root_ / "real");
  // The sticky bit in 01777 lets only an entry's owner, the folder's owner or root replace an
  // entry, so that link is followed; 0777 and 0770 let others swap it.
  const struct {
    const char* holder;
    mode_t mode;
    bool followed;
  } cases[] = {
      {"home", 0755, true}, {"sticky", 01777, true}, {"open", 0777, false}, {"group", 0770, false}};
  for (const auto& c : cases) {
    const fs::path holder = root_ / c.holder;
    fs::create_directory(holder);
    ::chmod(holder.c_str(), c.mode);
    fs::create_directory_symlink(root_ / "real", holder / "share");
    // The last part repeats the holder's name, so the shared target shows which case reached it.
    const fs::path data = holder / "share" / c.holder;
    EXPECT_EQ(failureOf(data),
              c.followed ? ""
                         : (holder / "share").string() +
                               ": a symbolic link that another user may have made or replaced; "
                               "results files go only to a folder reached without one")
        << c.holder;
    EXPECT_EQ(fs::is_directory(root_ / "real" / c.holder), c.followed) << c.holder;
  }
}

TEST_F(DataFolderTest, AParentThatCannotBeMadeFailsNamingIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  ::chmod(root_.c_str(), 0500);
  // With mode 0500 the root can be entered but not added to, so the first missing parent, "share",
  // fails and is the path named.
  const fs::path data = root_ / "share/Quorvane";
  EXPECT_EQ(failureOf(data), (root_ / "share").string() + ": Permission denied");
}

TEST_F(DataFolderTest, TheProgramFolderServesOnlyWhenItIsTheUsersOwnAndNoInstallBinFolder) {
  EXPECT_TRUE(programFolderServes(root_.string()));
  EXPECT_FALSE(programFolderServes(installBinFolder()));
  EXPECT_FALSE(programFolderServes(packageBinFolder()));
  EXPECT_FALSE(programFolderServes(packageBinFolder() + "/"));
  EXPECT_FALSE(programFolderServes((root_ / "missing").string()));
  if (::geteuid() == 0) {
    fs::create_directory(root_ / "theirs");
    ASSERT_EQ(::chown((root_ / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(programFolderServes((root_ / "theirs").string()))
        << "root may write there, but it is not root's";
  } else {
    EXPECT_FALSE(programFolderServes("/"));
  }
}

}  // namespace
}  // namespace qv
