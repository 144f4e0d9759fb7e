/*
 * Decides where results files may go and opens that folder. programFolderServes judges the
 * program's own folder, and userDataFolder builds the other candidate's path from the environment
 * and the account without touching that folder. openDataFolder then walks a path part by part,
 * each part opened relative to the descriptor of the one before it, and checks owner and mode on
 * the last descriptor. Its failures are thrown as RunError, while the functions that only look
 * answer false or an empty text.
 */
#include "results/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "numeric/error.h"

namespace qv {

namespace {

// Stops at one character, so "/" stays "/" while "/usr/bin//" becomes "/usr/bin".
std::string withoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// `rest` below `folder`, joined by one separator ("" for the folder alone).
std::string below(const std::string& folder, const std::string& rest) {
  std::string joined = withoutTrailingSeparators(folder);
  if (rest.empty()) return joined;
  if (joined.back() != '/') joined += '/';
  return joined + rest;
}

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

[[noreturn]] void failAt(const std::string& path, const std::string& reason) {
  throw RunError(kFileAccess, path + ": " + reason);
}

// Equal texts match even when no such folder exists; otherwise device and inode tell, so a link or
// another spelling of the same folder matches too.
bool sameFolder(const std::string& a, const std::string& b) {
  if (withoutTrailingSeparators(a) == withoutTrailingSeparators(b)) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string accountHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit.
  std::vector<char> text(size > 0 ? size_t(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // An account without an entry returns 0 with `found` null, so both are checked. pw_dir points
  // into `text`, hence the copy returned.
  if (::getpwuid_r(::geteuid(), &entry, text.data(), text.size(), &found) != 0 || !found ||
      !found->pw_dir)
    return {};
  return found->pw_dir;
}

}  // namespace

const std::string& installBinFolder() {
  static const std::string folder = withoutTrailingSeparators(QV_INSTALL_BINDIR);
  return folder;
}

const std::string& packageBinFolder() {
  static const std::string folder = withoutTrailingSeparators(QV_PACKAGE_BINDIR);
  return folder;
}

bool programFolderServes(const std::string& folder) {
  if (sameFolder(folder, installBinFolder()) || sameFolder(folder, packageBinFolder()))
    return false;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  // AT_EACCESS tests the effective user, the one the owner check above compares; the default would
  // test the real one. Making a file in a folder takes both write and search permission.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string dataFolderLocation(const char* xdgDataHome, const char* home, const char* accountHome) {
  std::string base;
  if (isAbsolute(xdgDataHome))
    base = below(xdgDataHome, "");
  else if (isAbsolute(home))
    base = below(home, ".local/share");
  else if (isAbsolute(accountHome))
    base = below(accountHome, ".local/share");
  else
    return {};
  return below(base, "Quorvane");
}

std::string userDataFolder() {
  const std::string account = accountHome();
  return dataFolderLocation(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                            account.empty() ? nullptr : account.c_str());
}

namespace {

// A link on the way that no other user can have made or replaced.
bool trustedLink(int folder, const struct stat& link) {
  struct stat f;
  if (::fstat(folder, &f) != 0) return false;
  const auto trusted = [](uid_t uid) { return uid == ::geteuid() || uid == 0; };
  const bool othersWrite = f.st_mode & (S_IWGRP | S_IWOTH);
  // In a sticky folder only the owner of the entry, the owner of the folder or root may rename or
  // remove an entry, so write permission for others does no harm there.
  return trusted(link.st_uid) && trusted(f.st_uid) && (!othersWrite || (f.st_mode & S_ISVTX));
}

class Folder {
 public:
  explicit Folder(int fd) : fd_(fd) {}
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Leaves -1 behind, so the destructor does not close what the caller now owns.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

int openDataFolder(const std::string& folder) {
  const bool absolute = !folder.empty() && folder[0] == '/';
  Folder dir(::open(absolute ? "/" : ".", kOpenFolder));
  if (dir.get() < 0) failAt(absolute ? "/" : ".", std::strerror(errno));
  for (size_t from = 0; from < folder.size();) {
    // At the last part find gives npos, which min turns into the length; `from` then passes the
    // end and the loop stops.
    const size_t to = std::min(folder.find('/', from), folder.size());
    const std::string part = folder.substr(from, to - from);
    const std::string walked = folder.substr(0, to);  // the path up to this part
    // Trailing separators don't count: in "/a/b//" the part "b" is the last.
    const bool last = folder.find_first_not_of('/', to) == std::string::npos;
    from = to + 1;
    if (part.empty() || part == ".") continue;
    int fd = -1;
    struct stat st;
    // What stands there may change between two looks: each look is taken again.
    for (int attempt = 0; fd < 0; ++attempt) {
      // With O_DIRECTORY and O_NOFOLLOW a link fails much as a plain file does, so the error alone
      // doesn't tell them apart; fstatat below does.
      fd = ::openat(dir.get(), part.c_str(), kOpenFolder | O_NOFOLLOW);
      if (fd >= 0) break;
      int error = errno;
      if (error == ENOENT) {
        // EEXIST means the part appeared since the open; the next open finds out what it is.
        if (::mkdirat(dir.get(), part.c_str(), 0700) != 0 && errno != EEXIST)
          failAt(walked, std::strerror(errno));
        fd = ::openat(dir.get(), part.c_str(), kOpenFolder | O_NOFOLLOW);
        if (fd >= 0) break;
        error = errno;
      }
      // Leaves with fd still -1, the sign of a link for the code after the loop, and with `st`
      // describing that link.
      if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        break;
      // These three errors can come from a change between two calls, so they get three looks in
      // all; any other error ends the walk at once.
      if (attempt == 2 || (error != ENOTDIR && error != ELOOP && error != ENOENT))
        failAt(error == ENOTDIR ? folder : walked, std::strerror(error));
    }
    if (fd < 0) {
      if (last)
        failAt(walked, "a symbolic link; results files go only to a real folder of your own");
      if (!trustedLink(dir.get(), st))
        failAt(walked,
               "a symbolic link that another user may have made or replaced; results files go "
               "only to a folder reached without one");
      fd = ::openat(dir.get(), part.c_str(), kOpenFolder);
      if (fd < 0) failAt(walked, std::strerror(errno));
    }
    // The parent is closed only now, since openat needed it until the part was open.
    dir.reset(fd);
  }
  // Looks at the open descriptor, not the path, so the answers hold for the very folder the caller
  // receives.
  struct stat st;
  if (::fstat(dir.get(), &st) != 0) failAt(folder, std::strerror(errno));
  if (st.st_uid != ::geteuid())
    failAt(folder, "a folder of another user; results files go only to a folder of your own");
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    failAt(folder,
           "others may write to this folder; results files go only to a folder "
           "that only you may write to");
  return dir.release();
}

void prepareDataFolder(const std::string& folder) { ::close(openDataFolder(folder)); }

}  // namespace qv
