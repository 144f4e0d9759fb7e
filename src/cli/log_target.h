#pragma once
// Where `quorvane run --log FILE` writes, decided before the run starts:
//   - a regular file, or nothing yet, at FILE: the run's results file is made
//     beside it and moved onto it once the run ends, so FILE is replaced at once
//     (a file that cannot be written is refused); but the file that the
//     program's standard output or error is open on (--log /dev/stdout > FILE)
//     is written through that descriptor, as a pipe is, and never replaced;
//   - a FIFO or a character device (/dev/null, /dev/stdout, a terminal): the lines
//     are written straight into it, in order;
//   - a symbolic link: followed only where the system's protected-symlinks rule
//     would follow it (not a link of another user in a sticky folder that anyone
//     may write to, unless the folder's owner made it), to one of the above;
//   - a folder, a block device, a socket, a link leading nowhere: refused.
// Every refusal is a UsageError naming --log and FILE.

#include <sys/types.h>

#include <string>

namespace qv::cli {

struct LogTarget {
  enum class Kind { File, Stream };
  Kind kind = Kind::File;
  // File: the regular file to make or replace (a link resolved); Stream: FILE.
  std::string path;
  // File: whether a file stands there now, and its permissions.
  bool replaces = false;
  mode_t mode = 0;
  // Stream: the open descriptor, owned by the caller.
  int fd = -1;
};

LogTarget logTarget(const std::string& file);

}  // namespace qv::cli
