// The program's own command line, run as a user runs it without any display: the
// help names the commands, a misspelt command or an unknown option is refused
// with status 2 before a display is needed, and the window without a display
// ends with one line and status 1.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each test hands an argument list to one helper, which starts the built program as a child
// process with a controlled environment, collects both output streams through pipes and returns
// them with the exit status. The help test looks for fragments of standard output, while the table
// test compares status and both streams exactly. No state passes between runs, since each call
// builds its own environment, pipes and process.
extern char** environ;

namespace {

struct Ran {
  // Stays -1 when the pipes or the child could not be made, a value no finished child yields.
  int status = -1;
  std::string out, err;
};

// The program with `args`, DISPLAY and WAYLAND_DISPLAY unset, on the X11 platform.
Ran program(const std::vector<std::string>& args) {
  std::vector<std::string> env{"QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0"};
  // Inherited copies of the two variables set above are dropped too, so each name occurs once and
  // the test's value holds.
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (!v.starts_with("DISPLAY=") && !v.starts_with("WAYLAND_DISPLAY=") &&
        !v.starts_with("QT_QPA_PLATFORM=") && !v.starts_with("ASAN_OPTIONS="))
      env.push_back(v);
  }
  std::vector<std::string> argv{QV_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers refer into the strings of argv and env, so neither vector may change before the
  // spawn. Both arrays must end in a null pointer.
  std::vector<char*> a, e;
  for (std::string& s : argv) a.push_back(s.data());
  for (std::string& s : env) e.push_back(s.data());
  a.push_back(nullptr);
  e.push_back(nullptr);
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  pid_t pid;
  const int spawned = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  Ran r;
  if (spawned != 0) return r;
  char buffer[4096];
  // Reading ends at 0, which comes only once every write end is closed, so the parent has to close
  // its own copies first.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) r.out.append(buffer, n);
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) r.err.append(buffer, n);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by signal maps to 128 plus its number, as shells report it: an abort, signal 6, gives
  // 134 and matches no expected status.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

TEST(Program, HelpNamesTheCommands) {
  const Ran r = program({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nCommands:\n  run "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  sweep "), std::string::npos) << r.out;
}

struct Case {
  std::vector<std::string> args;
  int status;
  std::string err;  // all of standard error
};

TEST(Program, RefusesBadWordsWithStatusTwoAndWithoutADisplaySaysSoInOneLine) {
  const std::string noDisplay =
      "quorvane: the window cannot open: could not connect to display (DISPLAY=); quorvane run "
      "and quorvane sweep need no display\n";
  // In the rows with -platform or -style, the word after the option is its value, so the error
  // must name the later bad word, not "offscreen" or "Fusion".
  const Case cases[] = {
      {{"runn"},
       2,
       "quorvane: \"runn\" is no command (run, sweep) and no option\nTry 'quorvane --help'.\n"},
      {{"--bogus"}, 2, "quorvane: --bogus: no such option\nTry 'quorvane --help'.\n"},
      {{"-platform", "offscreen", "-bogus"},
       2,
       "quorvane: -bogus: no such option\nTry 'quorvane --help'.\n"},
      {{"--insight", "sweep"},
       2,
       "quorvane: sweep: a command comes first (quorvane sweep [options])\nTry 'quorvane "
       "--help'.\n"},
      {{"-style", "Fusion", "rnu"},
       2,
       "quorvane: \"rnu\" is no command (run, sweep) and no option\nTry 'quorvane --help'.\n"},
      {{}, 1, noDisplay},
      {{"--insight", "-style", "Fusion", "-reverse"}, 1, noDisplay},
  };
  for (const Case& c : cases) {
    const Ran r = program(c.args);
    std::string args;
    for (const std::string& a : c.args) args += " " + a;
    EXPECT_EQ(r.status, c.status) << args << "\n" << r.err;
    EXPECT_EQ(r.err, c.err) << args;
    EXPECT_EQ(r.out, "") << args;
  }
}

}  // namespace
