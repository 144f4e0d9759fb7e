#include "results/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "numeric/error.h"

namespace qv {

namespace {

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

bool sameFolder(const std::string& a, const std::string& b) {
  if (withoutTrailingSeparators(a) == withoutTrailingSeparators(b)) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string accountHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> text(size > 0 ? size_t(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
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

void prepareDataFolder(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      failAt(part, std::strerror(errno));
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) failAt(folder, std::strerror(errno));
  if (S_ISLNK(st.st_mode))
    failAt(folder, "a symbolic link; results files go only to a real folder of your own");
  if (!S_ISDIR(st.st_mode)) failAt(folder, std::strerror(ENOTDIR));
  if (st.st_uid != ::geteuid())
    failAt(folder, "a folder of another user; results files go only to a folder of your own");
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    failAt(folder,
           "others may write to this folder; results files go only to a folder "
           "that only you may write to");
}

}  // namespace qv
