#include "results/results.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "numeric/error.h"
#include "numeric/text.h"

namespace qv {

namespace {

constexpr char kSeparator[] = {' ', ' ', ';', ' ', ' '};

[[noreturn]] void failAt(const std::string& path, int error) {
  throw RunError(kFileAccess, path + ": " + std::strerror(error));
}

[[noreturn]] void failAsWrittenElsewhere(const std::string& path) {
  throw RunError(kFileAccess,
                 path + ": another running copy of Quorvane writes this file; it is left as it is");
}

// A number piece of the name: the text read as a number, written back trimmed.
std::string numberPiece(std::string_view text) { return trimmedNumberToText(textToNumber(text)); }

// A decimal (every field of a run's line but the prime) straight to its text.
char* writeField(char* out, const Variant& v) {
  if (v.kind() == Variant::Kind::Decimal) [[likely]]
    return out + v.asDecimal().writeText(out);
  return out + writeTrimmedNumberText(v, out);
}

char* writeSeparator(char* out) {
  std::memcpy(out, kSeparator, sizeof kSeparator);
  return out + sizeof kSeparator;
}

// The length of the UTF-8 sequence at the start of `s` (2 to 4), 0 when none is.
size_t utf8Sequence(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                                                       : 0;
  if (length == 0 || s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
  const auto second = static_cast<unsigned char>(s[1]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0;  // an overlong form, a surrogate or beyond U+10FFFF
  return length;
}

// C0 (below 0x20), DEL and C1 (U+0080 to U+009F: a terminal takes U+009B for CSI),
// the last as UTF-8 or as a lone byte of that range that is part of no UTF-8
// sequence (a terminal in an 8-bit mode reads such a byte as the control itself).
bool holdsControlCharacter(std::string_view name) {
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t length = utf8Sequence(name.substr(i));
    if (length == 0) {
      if (c <= 0x9F) return true;
      ++i;
      continue;
    }
    if (length == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F) return true;
    i += length;
  }
  return false;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Removes what stands at `name` in the folder when it is a regular file or a
// symbolic link (the link itself). A folder fails; anything else stays for the
// exclusive creation to refuse. A regular file is locked first, and the lock is kept
// in `earlier` until the new file holds its own: a file that another copy of the
// program holds locked is never removed.
void removeEarlierFile(int folder, const std::string& name, const std::string& path,
                       Descriptor& earlier) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return;
      failAt(path, errno);
    }
    if (S_ISDIR(st.st_mode)) failAt(path, EISDIR);
    if (S_ISREG(st.st_mode)) {
      earlier.reset(::openat(folder, name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (earlier.get() < 0) {
        if (errno == ENOENT || errno == ELOOP) continue;  // replaced meanwhile: look again
        if (errno != EACCES) failAt(path, errno);
        // A file this user may not even read is no file of this user's copies.
      } else {
        struct stat opened;
        if (::fstat(earlier.get(), &opened) != 0 || !sameFile(opened, st)) continue;
        if (::flock(earlier.get(), LOCK_EX | LOCK_NB) != 0) {
          if (errno == EWOULDBLOCK) failAsWrittenElsewhere(path);
          failAt(path, errno);
        }
        // Only a holder of this lock replaces the file, so the name still leads to
        // it unless something besides the program replaced it meanwhile.
        struct stat now;
        if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, st))
          continue;
      }
    } else if (!S_ISLNK(st.st_mode)) {
      return;
    }
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) failAt(path, errno);
    return;
  }
  failAt(path, EAGAIN);
}

// Writes `size` bytes of lines at the end of the file, which holds `written` bytes of
// whole lines; 0, or the errno of the write that failed. `whole` tells how much of
// it is in the file: what reached it of a line cut short is cut off again (of a file;
// a stream keeps every byte it took).
int writeLines(int fd, const char* data, size_t size, bool stream, off_t written,
               size_t& whole) noexcept {
  size_t done = 0;
  int error = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n == 0) {
      error = EIO;
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  whole = done;
  while (!stream && whole > 0 && data[whole - 1] != '\n') --whole;
  if (whole != done && ::ftruncate(fd, written + off_t(whole)) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

// The writer thread writes one buffer at a time. The caller hands it over with busy
// set and touches neither the buffer nor the file's descriptor and written bytes
// until busy is clear again; the thread touches them only in between.
struct ResultsFile::Writer {
  std::mutex mutex;
  std::condition_variable handed, done;
  std::unique_ptr<char[]> buffer;  // the lines handed, or the spare buffer
  size_t capacity = 0;
  size_t size = 0;   // bytes handed and not yet taken back by awaitWriter
  size_t whole = 0;  // of them, bytes now in the file
  int error = 0;
  bool busy = false;
  bool quit = false;
  std::atomic<bool> writing{false};  // busy, as the caller may look at it without the lock
  std::thread thread;

  void run(const ResultsFile& file) {
    std::unique_lock lock(mutex);
    for (;;) {
      handed.wait(lock, [this] { return busy || quit; });
      if (!busy) return;
      lock.unlock();
      size_t reached = 0;
      const int failure =
          writeLines(file.fd_, buffer.get(), size, file.stream_, file.written_, reached);
      lock.lock();
      whole = reached;
      error = failure;
      busy = false;
      writing.store(false, std::memory_order_relaxed);
      done.notify_one();
    }
  }
};

ResultsFile::ResultsFile() = default;
ResultsFile::~ResultsFile() { close(); }

std::string exponentPiece(std::string_view power) {
  const size_t slash = power.find('/');
  if (slash == std::string_view::npos) return trim(power);
  return trim(power.substr(0, slash)) + "-" + trim(power.substr(slash + 1));
}

std::string resultsFileName(const ResultsNameInputs& in) {
  const std::string exponent = exponentPiece(in.power);
  const std::string_view mark = seriesMark(in.kind);
  std::string name;
  if (in.reciprocal) name += "R";
  name += mark;
  name += "(";
  name += in.pattern;
  name += ")N";
  name += numberPiece(in.numerator);
  name += "D";
  if (in.kind == SeriesKind::Natural)
    name += numberPiece(in.denominator);
  else
    name += mark;
  name += "P";
  name += exponent;
  name += ".txt";
  return name;
}

size_t writeResultsLine(char* out, SeriesKind kind, const StepValues& v) {
  char* at = out;
  switch (kind) {
    case SeriesKind::Prime:
      at = writeSeparator(at + writeTrimmedNumberText(v.prime, at));
      break;
    case SeriesKind::Factorial:
    case SeriesKind::Fibonacci:
      at = writeSeparator(writeField(at, v.tt));
      break;
    case SeriesKind::Natural:
      break;
  }
  at = writeSeparator(writeField(at, v.den));
  at = writeSeparator(writeField(at, v.onumber));
  at = writeField(at, v.rec);
  at[0] = '\r';
  at[1] = '\n';
  return size_t(at + 2 - out);
}

size_t writeDecimalsLine(char* out, const double* prime, Decimal den, Decimal onumber,
                         Decimal rec) {
  char* at = out;
  if (prime) at = writeSeparator(at + writeTrimmedNumberText(*prime, at));
  at += Decimal::writeTexts(at, den, onumber, rec, std::string_view(kSeparator, sizeof kSeparator));
  at[0] = '\r';
  at[1] = '\n';
  return size_t(at + 2 - out);
}

void appendResultsLine(std::string& out, SeriesKind kind, const StepValues& v) {
  char line[kMaxResultsLine];
  out.append(line, writeResultsLine(line, kind, v));
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void ResultsFile::create(std::string_view folder, std::string_view name) {
  close();
  if (name.find('/') != std::string_view::npos || holdsControlCharacter(name))
    throw RunError(kBadFileName,
                   "Bad file name: a results file name cannot hold \"/\" or a control character");
  const std::string folderText(folder);
  Descriptor dir(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    path_ = folderText + '/' + std::string(name);
    failAt(folderText, errno);
  }
  create(dir.get(), folder, name);
}

void ResultsFile::create(int folderFd, std::string_view folder, std::string_view name) {
  close();
  if (name.find('/') != std::string_view::npos || holdsControlCharacter(name))
    throw RunError(kBadFileName,
                   "Bad file name: a results file name cannot hold \"/\" or a control character");
  const std::string nameText(name);
  path_ = std::string(folder) + '/' + nameText;
  Descriptor earlier;
  removeEarlierFile(folderFd, nameText, path_, earlier);
  Descriptor file(::openat(folderFd, nameText.c_str(),
                           O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_APPEND | O_CLOEXEC, 0666));
  if (file.get() < 0) failAt(path_, errno);
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) failAsWrittenElsewhere(path_);
    failAt(path_, errno);
  }
  // Another copy that removed this file and made its own in the moment before the
  // lock was taken owns the name now.
  struct stat made, atName;
  if (::fstat(file.get(), &made) != 0 ||
      ::fstatat(folderFd, nameText.c_str(), &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameFile(made, atName))
    failAsWrittenElsewhere(path_);
  if (!buffer_) {
    capacity_ = kBufferBytes + kMaxResultsLine;
    buffer_ = std::make_unique<char[]>(capacity_);
  }
  used_ = 0;
  written_ = 0;
  stream_ = false;
  fd_ = file.release();
}

void ResultsFile::adopt(int fd, std::string path) {
  close();
  path_ = std::move(path);
  if (!buffer_) {
    capacity_ = kBufferBytes + kMaxResultsLine;
    buffer_ = std::make_unique<char[]>(capacity_);
  }
  used_ = 0;
  written_ = 0;
  stream_ = true;
  fd_ = fd;
}

// Only lines that a failed write left waiting grow the buffer.
char* ResultsFile::grow(size_t bytes) {
  const size_t grown = std::max(2 * capacity_, used_ + bytes);
  auto bigger = std::make_unique<char[]>(grown);
  std::memcpy(bigger.get(), buffer_.get(), used_);
  buffer_ = std::move(bigger);
  capacity_ = grown;
  return buffer_.get() + used_;
}

void ResultsFile::writeLine(SeriesKind kind, const StepValues& v) {
  if (fd_ < 0) throw RunError(kBadFileNumber);
  used_ += writeResultsLine(room(kMaxResultsLine), kind, v);
  if (used_ >= kBufferBytes) handOff();
}

int ResultsFile::writeWaiting() noexcept {
  size_t whole = 0;
  const int error = writeLines(fd_, buffer_.get(), used_, stream_, written_, whole);
  written_ += off_t(whole);
  std::memmove(buffer_.get(), buffer_.get() + whole, used_ - whole);
  used_ -= whole;
  return error;
}

void ResultsFile::awaitWriter() noexcept {
  if (!writer_) return;
  Writer& w = *writer_;
  std::unique_lock lock(w.mutex);
  w.done.wait(lock, [&w] { return !w.busy; });
  if (w.size == 0) return;
  written_ += off_t(w.whole);
  if (w.error != 0) {
    // The lines the write left go before those added since.
    const size_t rest = w.size - w.whole;
    if (used_ + rest + kMaxResultsLine > capacity_) {
      const size_t grown = std::max(2 * capacity_, used_ + rest + kMaxResultsLine);
      auto bigger = std::make_unique<char[]>(grown);
      std::memcpy(bigger.get() + rest, buffer_.get(), used_);
      buffer_ = std::move(bigger);
      capacity_ = grown;
    } else {
      std::memmove(buffer_.get() + rest, buffer_.get(), used_);
    }
    std::memcpy(buffer_.get(), w.buffer.get() + w.whole, rest);
    used_ += rest;
    if (failed_ == 0) failed_ = w.error;
  }
  w.size = 0;
  w.whole = 0;
  w.error = 0;
}

void ResultsFile::failWrite(int error) {
  throw RunError(kFileAccess, path_ + ": " + std::strerror(error) +
                                  " (the file ends with its last whole line; the lines not "
                                  "written wait for the next write)");
}

// No signal sent to the program goes to the writer: the thread that runs the
// program's event loop takes them as before.
bool ResultsFile::startWriter() noexcept {
  if (writer_) return true;
  try {
    auto w = std::make_unique<Writer>();
    w->capacity = capacity_;
    w->buffer = std::make_unique<char[]>(capacity_);
    sigset_t blocked, before;
    ::sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGPIPE, SIGXFSZ})
      ::sigdelset(&blocked, fault);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
    try {
      w->thread = std::thread([writer = w.get(), this] { writer->run(*this); });
    } catch (...) {
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      return false;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    writer_ = std::move(w);
    return true;
  } catch (...) {
    return false;
  }
}

void ResultsFile::stopWriter() noexcept {
  if (!writer_) return;
  awaitWriter();
  {
    std::lock_guard lock(writer_->mutex);
    writer_->quit = true;
  }
  writer_->handed.notify_one();
  writer_->thread.join();
  writer_.reset();
}

void ResultsFile::handOff() {
  if (fd_ < 0) return;
  awaitWrite();
  if (used_ == 0) return;
  if (!startWriter()) {
    // No thread (a process limit): the lines go at once.
    const int error = writeWaiting();
    if (error != 0) failWrite(error);
    return;
  }
  Writer& w = *writer_;
  {
    std::lock_guard lock(w.mutex);
    std::swap(buffer_, w.buffer);
    std::swap(capacity_, w.capacity);
    w.size = used_;
    w.busy = true;
    w.writing.store(true, std::memory_order_relaxed);
  }
  w.handed.notify_one();
  used_ = 0;
}

bool ResultsFile::writing() const {
  return writer_ && writer_->writing.load(std::memory_order_relaxed);
}

void ResultsFile::awaitWrite() {
  awaitWriter();
  if (failed_ != 0) failWrite(std::exchange(failed_, 0));
}

void ResultsFile::flush() {
  if (fd_ < 0) return;
  awaitWrite();
  if (used_ == 0) return;
  const int error = writeWaiting();
  if (error != 0) failWrite(error);
}

bool ResultsFile::flushQuietly() noexcept {
  if (fd_ < 0) return true;
  awaitWriter();
  if (failed_ != 0) return false;
  return used_ == 0 || writeWaiting() == 0;
}

long ResultsFile::linesWaiting() {
  awaitWriter();
  return long(std::count(buffer_.get(), buffer_.get() + used_, '\n'));
}

void ResultsFile::close() noexcept {
  if (fd_ < 0) return;
  stopWriter();
  if (used_ > 0) writeWaiting();
  used_ = 0;
  failed_ = 0;
  ::close(fd_);  // releases the lock
  fd_ = -1;
}

}  // namespace qv
