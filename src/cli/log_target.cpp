#include "cli/log_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/options.h"

namespace qv::cli {
namespace {

[[noreturn]] void refuse(const std::string& file, const std::string& why) {
  throw UsageError("--log " + file + ": " + why);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_not_of('/') == std::string::npos
                           ? std::string::npos
                           : path.rfind('/', path.find_last_not_of('/'));
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The protected-symlinks rule: a link in a sticky folder that anyone may write to
// is followed only by its owner, or when the folder's owner owns it too.
bool mayFollow(const struct stat& link, const std::string& folder) {
  struct stat f;
  if (::stat(folder.c_str(), &f) != 0) return false;
  const bool shared = (f.st_mode & S_ISVTX) && (f.st_mode & S_IWOTH);
  return !shared || link.st_uid == ::geteuid() || link.st_uid == f.st_uid;
}

// Applies the rule to every link on the way from `file` that names a path (the
// system's own links, such as /proc/self/fd/1, end the walk: stat follows them).
void checkLinks(const std::string& file) {
  std::string path = file;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
    const std::string folder = folderOf(path);
    if (!mayFollow(st, folder))
      refuse(file, (path == file ? std::string("a symbolic link") : "the symbolic link " + path) +
                       " of another user in " + folder +
                       ", a sticky folder that anyone may write to; it is not followed");
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return;
    const std::string to(target, size_t(n));
    path = to.starts_with('/') ? to : folder + "/" + to;
  }
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file, FIFO or character device";
}

}  // namespace

LogTarget logTarget(const std::string& file) {
  LogTarget t;
  t.path = file;
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) refuse(file, std::strerror(errno));
    struct stat folder;
    const std::string parent = folderOf(file);
    if (::stat(parent.c_str(), &folder) != 0) refuse(file, parent + ": " + std::strerror(errno));
    if (!S_ISDIR(folder.st_mode)) refuse(file, parent + " is no folder");
    if (file.back() == '/') refuse(file, "a file name cannot end with /");
    return t;
  }
  if (S_ISLNK(st.st_mode)) {
    checkLinks(file);
    if (::stat(file.c_str(), &st) != 0)
      refuse(file, errno == ENOENT ? "a symbolic link that leads nowhere" : std::strerror(errno));
  }
  if (S_ISREG(st.st_mode)) {
    // The file the program's own output goes to (--log /dev/stdout with the output
    // redirected into a file, or the file named twice): written through that
    // descriptor, as a pipe would be, so that neither the lines nor the output
    // are lost when the run ends.
    for (const int own : {STDOUT_FILENO, STDERR_FILENO}) {
      struct stat o;
      if (::fstat(own, &o) != 0 || !S_ISREG(o.st_mode) || o.st_dev != st.st_dev ||
          o.st_ino != st.st_ino)
        continue;
      const int fd = ::fcntl(own, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) refuse(file, std::strerror(errno));
      t.kind = LogTarget::Kind::Stream;
      t.fd = fd;
      return t;
    }
    char resolved[PATH_MAX];
    if (!::realpath(file.c_str(), resolved)) refuse(file, std::strerror(errno));
    t.path = resolved;
    if (::faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0)
      refuse(file, std::string("cannot be written: ") + std::strerror(errno));
    t.replaces = true;
    t.mode = st.st_mode & 07777;
    return t;
  }
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) refuse(file, kindOf(st.st_mode));
  // A FIFO waits here for its reader, as a shell's redirection does.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) refuse(file, std::strerror(errno));
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || (!S_ISFIFO(opened.st_mode) && !S_ISCHR(opened.st_mode))) {
    ::close(fd);
    refuse(file, "changed while it was opened");
  }
  t.kind = LogTarget::Kind::Stream;
  t.fd = fd;
  return t;
}

}  // namespace qv::cli
