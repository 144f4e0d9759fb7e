#pragma once
// The per-step results file of a logged run: its name, built from the run's inputs;
// the file itself, created afresh in one folder and appended to line by line; and
// the existence probe FileExists. Plain values in, text and files out.
//
// The file never leaves its folder and never writes through a link:
//   - a name holding "/" or a control character (C0, DEL or C1) is refused before any
//     file operation;
//   - only what stands at the exact path is removed, and only a regular file or a
//     symbolic link itself (never what the link points to); a folder there stays
//     and fails the creation, and so does a pipe or any other kind of file;
//   - the new file is created exclusively and without following a link, so a link
//     or file planted between the removal and the creation fails it too.
// A file that another running copy of the program writes is never replaced: each
// copy holds an exclusive advisory lock (flock) on its file while it is open, and
// takes the lock of an earlier file before it removes it.
//
// Lines collect in the program and reach the system in one write when they fill
// kBufferBytes, or when the owner calls handOff() (the run does so within 1 ms of its
// running after the first waiting line) or flush() (before every message box, at the
// end of every call and at close). Those two hand the whole buffer to the file's
// writer thread, which writes it while the run makes the next lines in a second
// buffer; flush() and close() wait for that write and write the rest themselves. A
// write that fails or comes up short leaves the file ending with its last whole line:
// what reached the file of a cut line is cut off again, and the lines not written stay
// waiting, so the next write starts on a fresh line with nothing lost. The writer's
// failure is told by the next call that writes (handOff, flush, or writeLine's full
// buffer), before anything else is written: its lines not written wait in front of
// the newer ones.
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "numeric/decimal.h"
#include "numeric/text.h"
#include "numeric/variant.h"

namespace qv {

// The kinds of series the name and the lines tell apart (engine/series_kind.h reads
// the kind off the window's inputs).
enum class SeriesKind { Natural, Prime, Factorial, Fibonacci };

// The mark of a kind: "P", "Ft", "Fb", empty for natural numbers. The file name
// carries it, and the window's start value box shows it in place of a number.
constexpr std::string_view seriesMark(SeriesKind kind) {
  switch (kind) {
    case SeriesKind::Prime:
      return "P";
    case SeriesKind::Factorial:
      return "Ft";
    case SeriesKind::Fibonacci:
      return "Fb";
    case SeriesKind::Natural:
      break;
  }
  return "";
}

// What the name is made of, as the window's inputs hold it.
struct ResultsNameInputs {
  bool reciprocal = false;  // ckReciprocal checked
  SeriesKind kind = SeriesKind::Natural;
  std::string_view pattern;      // the selected cbSequence entry as listed ("" for none)
  std::string_view numerator;    // the text of txNum
  std::string_view denominator;  // the text of txDenom; read for natural numbers only
  std::string_view power;        // the text of txPower
};

// The twelve pieces joined: reciprocal mark, series mark, "(", pattern, ")", "N",
// numerator, "D", denominator, "P", exponent, ".txt"; the defaults give
// "R(1 + x + x + x + ...)N1D2P2.txt". The numerator and the natural numbers'
// denominator are read as numbers and written back trimmed ("2.50" gives 2.5);
// kTypeMismatch when such a text is no number.
std::string resultsFileName(const ResultsNameInputs& in);

// The exponent piece: the trimmed text, or when it holds "/" the trimmed text before
// the first "/", "-" and the trimmed rest ("2/3" gives 2-3, "1/2/3" gives 1-2/3).
std::string exponentPiece(std::string_view power);

// The values a step's line is made of; the series kind chooses which are written:
// primes: prime, den, onumber, rec; factorial and Fibonacci: tt, den, onumber, rec;
// natural numbers: den, onumber, rec.
struct StepValues {
  double prime;       // the prime used in the step (pt - 1)
  const Variant& tt;  // the step's factorial or Fibonacci number
  const Variant& den;
  const Variant& onumber;
  const Variant& rec;
};

// Appends the step's line: each field as trimmed number to text, joined by "  ;  ",
// ended by a carriage return and a line feed.
void appendResultsLine(std::string& out, SeriesKind kind, const StepValues& v);
// The same written at `out`, which has room for kMaxResultsLine characters; gives
// its length.
inline constexpr size_t kMaxResultsLine = 4 * kMaxNumberText + 3 * 5 + 2;
size_t writeResultsLine(char* out, SeriesKind kind, const StepValues& v);
// The same for a natural run's step (`prime` null) or a prime run's, whose den,
// onumber and rec are decimals.
size_t writeDecimalsLine(char* out, const double* prime, Decimal den, Decimal onumber, Decimal rec);

// True when anything stands at the path: a file, a folder, a symbolic link (also
// one that leads nowhere). Never fails; any error gives False.
bool FileExists(const std::string& path);

class ResultsFile {
 public:
  // The lines wait in the program until they fill this much.
  static constexpr size_t kBufferBytes = size_t(1) << 20;

  ResultsFile();
  ~ResultsFile();
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;

  // Creates the file `name` in `folder` (joined by "/"), empty, replacing a regular
  // file or a symbolic link of that name, and locks it. Closes a file still open
  // first. Fails with kBadFileName for a name with "/" or a control character
  // (nothing touched), and with kFileAccess for every refusal of the system (the
  // path, then the system's description: a folder at the path gives
  // "<path>: Is a directory") and for a file another running copy writes.
  void create(std::string_view folder, std::string_view name);
  // The same in the folder open at `folderFd` (which stays the caller's), named
  // `folder` in errors.
  void create(int folderFd, std::string_view folder, std::string_view name);

  // Writes into `fd` (a pipe or a device, taken over and closed by close()) in
  // place of a file of a folder; `path` names it in errors. Nothing is created,
  // locked or cut back: a short write keeps exactly the bytes not yet written.
  void adopt(int fd, std::string path);

  // Adds such a line where linesBeforeWrite() has room for it: no write follows.
  void addDecimalsLine(const double* prime, Decimal den, Decimal onumber, Decimal rec) {
    used_ += writeDecimalsLine(buffer_.get() + used_, prime, den, onumber, rec);
  }
  // Adds the step's line; hands what waits to the writer once it fills kBufferBytes.
  // kBadFileNumber when no file is open; kFileAccess when a write failed (handOff).
  void writeLine(SeriesKind kind, const StepValues& v);

  // Hands the waiting lines to the writer thread, which writes them while the caller
  // goes on; first waits for the write handed before. kFileAccess, and nothing handed,
  // when a write failed and was not told yet: the file ends with its last whole line,
  // and the lines not written wait, in front of those added since. Where no thread
  // can be started, the lines are written at once as flush() writes them.
  void handOff();
  // Whether the writer still writes what it was handed.
  bool writing() const;
  // Waits until it has written it; kFileAccess as handOff() when that failed.
  void awaitWrite();
  // Writes every waiting line, after the write handed to the writer (whose failure it
  // tells first, writing nothing). On a failed or short write the file is cut back to
  // its last whole line, the lines not written keep waiting, and kFileAccess names
  // the path and the system's description.
  void flush();
  // The same without the exception: true when nothing waits any more. A failure it
  // meets stays to be told by the next handOff() or flush().
  bool flushQuietly() noexcept;
  // Lines wait in the buffer the lines are added to (not those handed to the writer).
  bool holdsLines() const { return used_ > 0; }
  // How many more lines writeLine adds without a write and without a larger buffer.
  size_t linesBeforeWrite() const {
    const size_t limit = std::min(capacity_, kBufferBytes - 1);
    return used_ < limit ? (limit - used_) / kMaxResultsLine : 0;
  }
  // How many lines wait (counted, for checks from outside), after the write handed
  // to the writer.
  long linesWaiting();

  // Waits for the writer, writes what waits (quietly; what cannot be written is
  // lost), releases the lock and closes the file if one is open; its lines stay.
  void close() noexcept;
  bool isOpen() const { return fd_ >= 0; }
  // The path of the file open, or last tried.
  const std::string& path() const { return path_; }

 private:
  struct Writer;  // the writer thread and what it shares with the caller

  // Writes the waiting lines; 0, or the errno of the write that failed.
  int writeWaiting() noexcept;
  // Waits until the writer has written what it was handed; when that failed, its
  // lines not written go back in front of the waiting ones and failed_ keeps the errno.
  void awaitWriter() noexcept;
  [[noreturn]] void failWrite(int error);
  // Starts the writer thread unless it runs; false when no thread can be started.
  bool startWriter() noexcept;
  // Waits for the writer and ends its thread.
  void stopWriter() noexcept;
  // Room for `bytes` more at the end of the waiting lines.
  char* room(size_t bytes) {
    if (used_ + bytes > capacity_) [[unlikely]]
      return grow(bytes);
    return buffer_.get() + used_;
  }
  char* grow(size_t bytes);

  int fd_ = -1;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  off_t written_ = 0;    // bytes of whole lines in the file
  bool stream_ = false;  // adopted: no file to cut back
  int failed_ = 0;       // the errno of a failed write not told yet
  std::unique_ptr<Writer> writer_;
};

}  // namespace qv
