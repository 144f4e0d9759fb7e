// The random user's check of a results file, check by check: each check reads only
// what the file gained since the one before, and knows the file by its identity, so
// that a file replaced by a new run (removed and created afresh under the same name)
// is read from its start, whatever its size and whatever ended the program.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace qv::test {

// A trimmed number as number to text writes it: an optional "-", digits with an
// optional fraction, an optional exponent "E+dd" or "E-dd".
inline bool isNumberText(const std::string& t) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i - from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  size_t mantissa = digits();
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < t.size() && t[i] == 'E') {
    ++i;
    if (i >= t.size() || (t[i] != '+' && t[i] != '-')) return false;
    ++i;
    if (digits() == 0) return false;
  }
  return i == t.size();
}

// Which file a name stood for: its device and inode, and its birth time where the
// file system records one. A file system may give a new file the inode number of one
// removed a moment before (ext4 does), so the number alone does not tell them apart;
// the birth time does, down to the file system's clock tick.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t bornSeconds = 0;  // 0 and 0 where the file system records no birth time
  uint32_t bornNanoseconds = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A results file as checked so far.
struct CheckedFile {
  std::optional<FileIdentity> identity;  // none before the first check
  uintmax_t checked = 0;                 // the bytes already found whole
  long lines = 0;
  std::string lastLine;  // the last whole line found, with its CR LF
};

// What one check found: the lines it read, or the first fault.
struct FileCheck {
  long newLines = 0;
  std::optional<std::string> fault;
};

namespace detail {
inline std::optional<FileIdentity> identityOf(int fd, uintmax_t& size) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_SIZE | STATX_BTIME, &sx) != 0)
    return std::nullopt;
  FileIdentity id;
  id.device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  id.inode = sx.stx_ino;
  if (sx.stx_mask & STATX_BTIME) {
    id.bornSeconds = sx.stx_btime.tv_sec;
    id.bornNanoseconds = sx.stx_btime.tv_nsec;
  }
  size = sx.stx_size;
  return id;
}

inline bool readAt(int fd, uintmax_t from, std::string& into) {
  size_t got = 0;
  while (got < into.size()) {
    const ssize_t n =
        ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace detail

// Reads what the file at path gained since f was checked, and checks that it is
// whole lines of `fields` trimmed numbers joined by "  ;  ", each ended by CR LF. The
// file is opened once and its identity, size and bytes are read from that one
// descriptor, so a replacement between two of those reads cannot mix two files.
// f forgets what it knew when the name stands for another file than before, when the
// file is shorter than what was checked, or when the last line checked is no longer
// where it was (a file rewritten in place).
inline FileCheck checkResultsFile(const std::string& path, const std::string& name, size_t fields,
                                  CheckedFile& f) {
  FileCheck out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;  // removed since the folder was listed: the next check sees the new one
  uintmax_t size = 0;
  const std::optional<FileIdentity> id = detail::identityOf(fd, size);
  if (!id) {
    ::close(fd);
    return out;
  }
  bool same = f.identity == id && size >= f.checked;
  if (same && !f.lastLine.empty()) {
    std::string tail(f.lastLine.size(), '\0');
    same = detail::readAt(fd, f.checked - tail.size(), tail) && tail == f.lastLine;
  }
  if (!same) f = {};
  f.identity = id;
  std::string rest(static_cast<size_t>(size - f.checked), '\0');
  const bool read = detail::readAt(fd, f.checked, rest);
  ::close(fd);
  if (!read) {
    out.fault = "results file " + name + " could not be read";
    return out;
  }
  size_t at = 0;
  while (at < rest.size()) {
    const size_t end = rest.find("\r\n", at);
    if (end == std::string::npos) {
      out.fault =
          "results file " + name + " ends in a part of a line: \"" + rest.substr(at, 80) + "\"";
      return out;
    }
    const std::string line = rest.substr(at, end - at);
    size_t n = 0, from = 0;
    for (;;) {
      const size_t sep = line.find("  ;  ", from);
      const std::string field =
          line.substr(from, sep == std::string::npos ? std::string::npos : sep - from);
      if (!isNumberText(field)) {
        out.fault = "results file " + name + " line " + std::to_string(f.lines + 1) +
                    " has the field \"" + field + "\": \"" + line + "\"";
        return out;
      }
      ++n;
      if (sep == std::string::npos) break;
      from = sep + 5;
    }
    if (n != fields) {
      out.fault = "results file " + name + " line " + std::to_string(f.lines + 1) + " has " +
                  std::to_string(n) + " fields: \"" + line + "\"";
      return out;
    }
    ++f.lines;
    ++out.newLines;
    f.lastLine = rest.substr(at, end + 2 - at);
    f.checked += end + 2 - at;
    at = end + 2;
  }
  return out;
}

}  // namespace qv::test
