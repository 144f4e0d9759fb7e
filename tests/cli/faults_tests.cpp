// The command line under hostile input and faults: where --log writes (a file,
// a FIFO, a device node, links, folders), a sweep under a process limit that lets
// fewer threads start, the progress line's texts, and what a stopped run or sweep
// says.

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/command_line.h"
#include "cli/headless_run.h"
#include "cli/progress.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct Answer {
  int status;
  std::string out, err;
};

Answer commandLine(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = cli::runSubcommand(args, out, err, false);
  return {status, out.str(), err.str()};
}

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

long linesOf(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

bool isRoot() { return ::geteuid() == 0; }

class LogTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quorvane-log-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path at(const std::string& name) const { return folder_ / name; }

  // The bytes the run writes into a file of its own: what every other target
  // must receive.
  std::string expectedLines() {
    const fs::path file = at("expected.txt");
    const Answer a = commandLine({"run", "--steps", "300", "--log", file.string()});
    EXPECT_EQ(a.status, 0) << a.err;
    std::string bytes = contents(file);
    fs::remove(file);
    return bytes;
  }

  fs::path folder_;
};

TEST_F(LogTargetTest, AFifoGetsTheLinesInOrderAndStaysAFifo) {
  const std::string expected = expectedLines();
  const fs::path fifo = at("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader neither blocks nor hangs when no writer ever comes.
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::atomic<bool> ended{false};
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        received.append(buffer, size_t(n));
      } else if (ended) {
        if (n == 0) break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  const Answer a = commandLine({"run", "--steps", "300", "--log", fifo.string()});
  ended = true;
  reader.join();
  ::close(fd);
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "nothing made beside it";
}

TEST_F(LogTargetTest, ACharacterDeviceIsWrittenIntoAndStaysADevice) {
  // A node planted in the scratch folder with /dev/null's numbers; /dev/null itself
  // when no node can be made (it must stay a device either way).
  fs::path device = at("null");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) device = "/dev/null";
  struct stat before;
  ASSERT_EQ(::stat(device.c_str(), &before), 0);
  const Answer a = commandLine({"run", "--steps", "300", "--log", device.string()});
  EXPECT_EQ(a.status, 0) << a.err;
  struct stat after;
  ASSERT_EQ(::lstat(device.c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(LogTargetTest, ARegularFileIsReplacedWithItsPermissionsAndALinkToItStays) {
  const std::string expected = expectedLines();
  const fs::path file = at("log.txt");
  std::ofstream(file) << "old\n";
  fs::permissions(file, fs::perms(0640));
  const fs::path link = at("link");
  fs::create_symlink("log.txt", link);
  const Answer a = commandLine({"run", "--steps", "300", "--log", link.string()});
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(file), expected);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
}

// `--log /dev/stdout > FILE`: the lines go where the program's output goes, after
// what was written there before, and the file is never replaced at the end (which
// would drop the output); the same when FILE itself is named.
TEST_F(LogTargetTest, TheFileTheOutputGoesToIsWrittenIntoAndNeverReplaced) {
  const std::string expected = expectedLines();
  const fs::path file = at("out.txt");
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
  EXPECT_EQ(::write(STDOUT_FILENO, "before\n", 7), 7);
  struct stat opened;
  EXPECT_EQ(::fstat(STDOUT_FILENO, &opened), 0);
  const Answer viaDevice = commandLine({"run", "--steps", "300", "--log", "/dev/stdout"});
  const Answer byName = commandLine({"run", "--steps", "300", "--log", file.string()});
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  EXPECT_EQ(viaDevice.status, 0) << viaDevice.err;
  EXPECT_EQ(byName.status, 0) << byName.err;
  const std::string got = contents(file);
  EXPECT_TRUE(got == "before\n" + expected + expected)
      << got.size() << " bytes, not 7 and twice " << expected.size();
  struct stat after;
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, opened.st_ino) << "the file was replaced";
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "nothing made beside it";
}

// Refused before the run starts: nothing on standard output, nothing touched.
TEST_F(LogTargetTest, FoldersSocketsAndLinksToNothingAreRefusedBeforeTheRun) {
  fs::create_directory(at("folder"));
  fs::create_symlink("gone", at("dangling"));
  fs::create_symlink("folder", at("to-folder"));
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = at("socket").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"folder", "a folder"},
      {"to-folder", "a folder"},
      {"dangling", "a symbolic link that leads nowhere"},
      {"socket", "a socket"},
      {"missing/log.txt", "No such file or directory"},
  };
  for (const auto& [name, why] : cases) {
    const std::string file = at(name).string();
    const Answer a = commandLine({"run", "--steps", "10", "--format", "csv", "--log", file});
    EXPECT_EQ(a.status, 2) << name;
    EXPECT_NE(a.err.find("--log " + file + ": "), std::string::npos) << a.err;
    EXPECT_NE(a.err.find(why), std::string::npos) << a.err;
    EXPECT_EQ(a.out, "") << name;
  }
  ::close(sock);
  EXPECT_TRUE(fs::is_empty(at("folder")));
  EXPECT_TRUE(fs::is_symlink(at("dangling")));
  EXPECT_FALSE(fs::exists(at("gone")));
}

// A file the user may not write is refused, not replaced (root may write any, so
// the check runs as another user in a child).
TEST_F(LogTargetTest, AFileTheUserMayNotWriteIsRefusedAndKept) {
  const fs::path file = at("kept.txt");
  std::ofstream(file) << "kept\n";
  fs::permissions(file, fs::perms(0444));
  fs::permissions(folder_, fs::perms(0777));
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    if (isRoot() &&
        (::setresgid(54321, 54321, 54321) != 0 || ::setresuid(54321, 54321, 54321) != 0))
      ::_exit(101);
    const Answer a = commandLine({"run", "--steps", "10", "--log", file.string()});
    const std::string report = std::to_string(a.status) + " " + a.err;
    if (::write(pipe[1], report.data(), report.size()) < 0) ::_exit(102);
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(report, "2 quorvane run: --log " + file.string() +
                        ": cannot be written: Permission denied\nTry 'quorvane run --help'.\n");
  EXPECT_EQ(contents(file), "kept\n");
}

// The protected-symlinks rule, whether or not the system enforces it: in a sticky
// folder anyone may write to, another user's link is not followed; one's own is.
TEST_F(LogTargetTest, AnotherUsersLinkInASharedStickyFolderIsNotFollowed) {
  if (!isRoot()) GTEST_SKIP() << "making a link of another user needs root";
  const std::string expected = expectedLines();
  const fs::path shared = at("shared");
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(01777));
  const fs::path victim = at("victim.txt");
  std::ofstream(victim) << "keep\n";
  const fs::path theirs = shared / "theirs";
  fs::create_symlink(victim, theirs);
  ASSERT_EQ(::lchown(theirs.c_str(), 54321, 54321), 0);
  const Answer refused = commandLine({"run", "--steps", "300", "--log", theirs.string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--log " + theirs.string() + ": a symbolic link of another user"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(contents(victim), "keep\n");

  const fs::path mine = shared / "mine";
  fs::create_symlink(victim, mine);
  const Answer followed = commandLine({"run", "--steps", "300", "--log", mine.string()});
  EXPECT_EQ(followed.status, 0) << followed.err;
  EXPECT_EQ(contents(victim), expected);
}

// Another user who may write to a parent of the data folder swaps that parent for a
// link to a folder of their own, over and over, while logged runs start: no run's
// results file ever lands in their folder.
TEST_F(LogTargetTest, ALinkSwappedInOnTheWayToTheDataFolderNeverLeadsTheFileAway) {
  const fs::path shared = at("shared");  // the parent others may write to
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(0777));
  fs::create_directories(shared / "share" / "Quorvane");
  fs::permissions(shared / "share", fs::perms(0700));
  fs::permissions(shared / "share" / "Quorvane", fs::perms(0700));
  const fs::path theirs = at("theirs");
  fs::create_directories(theirs / "Quorvane");
  fs::permissions(theirs / "Quorvane", fs::perms(0700));
  std::atomic<bool> stop{false};
  // The real folder and the link trade places at once (no moment without either).
  const fs::path link = shared / "share.link";
  fs::create_directory_symlink(theirs, link);
  std::thread swapper([&] {
    const fs::path at = shared / "share";
    while (!stop) {
      ::renameat2(AT_FDCWD, at.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  cli::HeadlessRun run;
  run.desktop().setFolderWritableProbe([](const std::string&) { return false; });
  run.desktop().setUserDataFolder((shared / "share" / "Quorvane").string());
  int logged = 0, refused = 0;
  for (int i = 0; i < 300; ++i) {
    run.engine().state().blPrint = true;
    const cli::Outcome o = run.run(1, {});
    if (o.stop == cli::Stop::Limit)
      ++logged;
    else if (o.message.find("share: a symbolic link that another user may have made") !=
             std::string::npos)
      ++refused;
    else
      ADD_FAILURE() << o.reason << ": " << o.message;
    run.closeLog();
  }
  stop = true;
  swapper.join();
  EXPECT_TRUE(fs::is_empty(theirs / "Quorvane"));
  EXPECT_EQ(logged + refused, 300);
  EXPECT_GT(logged, 0);
}

// A sweep in a child whose process limit lets only `threads` more threads start:
// its status, rows and standard error.
Answer sweepUnderAThreadLimit(rlim_t threads) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {-1, "", "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    // The limit counts the processes and threads of the real user; root is not
    // held to it, so the child becomes a user with no other process first.
    const bool root = isRoot();
    if (root && ::setresgid(54321, 54321, 54321) != 0) ::_exit(101);
    if (root && ::setresuid(54321, 54321, 54321) != 0) ::_exit(102);
    const rlim_t processes = root ? 1 + threads : 0;
    const rlimit limit{processes, processes};
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(103);
    const Answer a = commandLine({"sweep", "--start", "1:40:1", "--steps", "100", "--jobs", "8",
                                  "--format", "csv", "--fields", "start,steps,stop"});
    const std::string report =
        std::to_string(a.status) + "\n" + std::to_string(a.out.size()) + "\n" + a.out + a.err;
    for (size_t done = 0; done < report.size();) {
      const ssize_t n = ::write(pipe[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::_exit(0);  // no exit handlers: the leak checker would need a thread
  }
  ::close(pipe[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipe[0]);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || report.empty())
    return {-1, "", "the child ended with " + std::to_string(wstatus)};
  std::istringstream in(report);
  Answer a;
  size_t outSize = 0;
  in >> a.status >> outSize;
  in.get();
  a.out.resize(outSize);
  in.read(a.out.data(), std::streamsize(outSize));
  a.err.assign(std::istreambuf_iterator<char>(in), {});
  return a;
}

TEST(SweepThreads, AProcessLimitLeavesTheSweepOnFewerThreadsWithEveryRow) {
  std::vector<std::pair<rlim_t, std::string>> cases{{0, "only 0 of 8 threads could start"}};
  if (isRoot()) cases.emplace_back(3, "only 3 of 8 threads could start");
  for (const auto& [threads, says] : cases) {
    const Answer a = sweepUnderAThreadLimit(threads);
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_NE(a.err.find("quorvane sweep: --jobs 8: " + says), std::string::npos)
        << threads << ": " << a.err;
    ASSERT_EQ(linesOf(a.out), 41) << a.out;
    std::istringstream rows(a.out);
    std::string row;
    std::getline(rows, row);
    for (int start = 1; std::getline(rows, row); ++start)
      EXPECT_EQ(row, std::to_string(start) + ",100,limit");
  }
}

TEST(Progress, TheLineSaysDoneOfTotalThePercentTheRateAndTheTimeLeft) {
  EXPECT_EQ(cli::progressText("sweep", 120, 1000, 4, "runs"),
            "quorvane sweep: 120/1000 runs (12 %), 30.0 runs/s, 29 s left");
  EXPECT_EQ(cli::progressText("run", 12000000, 100000000, 1, "steps"),
            "quorvane run: 12000000/100000000 steps (12 %), 12.00 M steps/s, 7 s left");
  EXPECT_EQ(cli::progressText("run", 3000000, std::nullopt, 2, "steps"),
            "quorvane run: 3000000 steps, 1.50 M steps/s");
  EXPECT_EQ(cli::progressText("sweep", 0, 50, 1.5, "runs"),
            "quorvane sweep: 0/50 runs (0 %), 0.0 runs/s");
  EXPECT_EQ(cli::progressText("sweep", 1, 10000, 2, "runs"),
            "quorvane sweep: 1/10000 runs (0 %), 0.5 runs/s, 5 h 33 min left");
  EXPECT_EQ(cli::durationText(59.4), "59 s");
  EXPECT_EQ(cli::durationText(200), "3 min 20 s");
  EXPECT_EQ(cli::durationText(7500), "2 h 05 min");
}

// An output that raises SIGINT once it has taken `lines` lines.
class InterruptingOutput : public std::stringbuf {
 public:
  explicit InterruptingOutput(int lines) : left_(lines) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i)
      if (s[i] == '\n' && --left_ == 0) std::raise(SIGINT);
    return std::stringbuf::xsputn(s, n);
  }

 private:
  int left_;
};

TEST(Stopped, ARunAndASweepSayHowManyRowsTheyWrote) {
  {
    InterruptingOutput buffer(3);  // the header and the rows of steps 1000 and 2000
    std::ostream out(&buffer);
    std::ostringstream err;
    const int status =
        cli::runSubcommand({"run", "--every", "1000", "--format", "csv"}, out, err, false);
    EXPECT_EQ(status, 128 + SIGINT);
    const long rows = linesOf(buffer.str()) - 1;
    const std::string step =
        buffer.str().substr(buffer.str().rfind('\n', buffer.str().size() - 2) + 1);
    EXPECT_EQ(err.str(), "quorvane run: stopped by SIGINT at step " +
                             step.substr(0, step.find(',')) + "; " + std::to_string(rows) +
                             " rows written\n");
  }
  {
    InterruptingOutput buffer(6);  // the header and five runs' rows
    std::ostream out(&buffer);
    std::ostringstream err;
    const int status = cli::runSubcommand(
        {"sweep", "--start", "1:100000:1", "--steps", "2000", "--format", "csv", "--jobs", "2"},
        out, err, false);
    EXPECT_EQ(status, 128 + SIGINT);
    const long rows = linesOf(buffer.str()) - 1;
    EXPECT_GE(rows, 5);
    EXPECT_EQ(err.str(), "quorvane sweep: stopped by SIGINT after " + std::to_string(rows) +
                             " of 100000 runs; " + std::to_string(rows) + " rows written\n");
  }
}

}  // namespace
}  // namespace qv
