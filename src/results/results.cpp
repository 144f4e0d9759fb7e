#include "results/results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "numeric/error.h"
#include "numeric/text.h"

namespace qv {

namespace {

constexpr std::string_view kSeparator = "  ;  ";
constexpr std::string_view kLineEnd = "\r\n";

[[noreturn]] void failWithSystemError(int error) {
  throw RunError(kFileAccess, std::strerror(error));
}

// A number piece of the name: the text read as a number, written back trimmed.
std::string numberPiece(std::string_view text) { return trimmedNumberToText(textToNumber(text)); }

void appendField(std::string& out, const Variant& v) {
  char buf[kMaxNumberText];
  out.append(buf, writeTrimmedNumberText(v, buf));
}

// Removes what stands at the path when it is a regular file or a symbolic link
// (the link itself). A folder fails; anything else stays for the exclusive
// creation to refuse.
void removeEarlierFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    failWithSystemError(errno);
  }
  if (S_ISDIR(st.st_mode)) failWithSystemError(EISDIR);
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) failWithSystemError(errno);
}

}  // namespace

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

void appendResultsLine(std::string& out, SeriesKind kind, const StepValues& v) {
  switch (kind) {
    case SeriesKind::Prime:
      appendField(out, v.prime);
      out += kSeparator;
      break;
    case SeriesKind::Factorial:
    case SeriesKind::Fibonacci:
      appendField(out, v.tt);
      out += kSeparator;
      break;
    case SeriesKind::Natural:
      break;
  }
  appendField(out, v.den);
  out += kSeparator;
  appendField(out, v.onumber);
  out += kSeparator;
  appendField(out, v.rec);
  out += kLineEnd;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void ResultsFile::create(std::string_view folder, std::string_view name) {
  close();
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    throw RunError(kBadFileName,
                   "Bad file name: a results file name cannot hold \"/\" or a NUL character");
  std::string path(folder);
  path += '/';
  path += name;
  if (FileExists(path)) removeEarlierFile(path);
  const int fd =
      ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) failWithSystemError(errno);
  fd_ = fd;
}

void ResultsFile::writeLine(SeriesKind kind, const StepValues& v) {
  if (fd_ < 0) throw RunError(kBadFileNumber);
  line_.clear();
  appendResultsLine(line_, kind, v);
  ssize_t written;
  do {
    written = ::write(fd_, line_.data(), line_.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) failWithSystemError(errno);
  if (size_t(written) != line_.size())
    throw RunError(kFileAccess, "Short write: " + std::to_string(written) + " of " +
                                    std::to_string(line_.size()) +
                                    " bytes of the line reached the results file");
}

void ResultsFile::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace qv
