#pragma once
// The per-step results file of a logged run: its name, built from the run's inputs;
// the file itself, created afresh in one folder and appended to one line per step;
// and the existence probe FileExists. Plain values in, text and files out.
//
// The file never leaves its folder and never writes through a link:
//   - a name holding "/" or a NUL character is refused before any file operation;
//   - only what stands at the exact path is removed, and only a regular file or a
//     symbolic link itself (never what the link points to); a folder there stays
//     and fails the creation;
//   - the new file is created exclusively and without following a link, so a link
//     or file planted between the removal and the creation fails it too.
// Each line reaches the operating system in one write as soon as it is made, with
// nothing held back in the program, so a killed program leaves only complete lines.

#include <string>
#include <string_view>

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

// True when anything stands at the path: a file, a folder, a symbolic link (also
// one that leads nowhere). Never fails; any error gives False.
bool FileExists(const std::string& path);

class ResultsFile {
 public:
  ResultsFile() = default;
  ~ResultsFile() { close(); }
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;

  // Creates the file `name` in `folder` (joined by "/"), empty, replacing a regular
  // file or a symbolic link of that name. Closes a file still open first. Fails
  // with kBadFileName for a name with "/" or NUL (nothing touched), and with
  // kFileAccess and the system's description for every refusal of the system,
  // a folder at the path included ("Is a directory").
  void create(std::string_view folder, std::string_view name);

  // Writes the step's line in one write. kBadFileNumber when no file is open;
  // kFileAccess for a failed or short write.
  void writeLine(SeriesKind kind, const StepValues& v);

  // Closes the file if one is open; its lines stay.
  void close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string line_;  // reused from line to line; holds nothing across a write
};

}  // namespace qv
