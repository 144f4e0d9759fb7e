#pragma once
// Errors raised by the numeric layer. Every arithmetic failure of the program is a
// RunError carrying the error number that the run's failure handling tells apart.

#include <stdexcept>
#include <string>

namespace qv {

enum ErrorNumber : int {
  // A power with a negative base and a fractional exponent, the square root of a
  // negative value: the operation has no real result.
  kInvalidCall = 5,
  // A value beyond the range of its kind: decimal beyond +-79228162514264337593543950335,
  // a double beyond its range, a 16/32-bit integer out of range after rounding.
  kOverflow = 6,
  // A division whose divisor is zero (decimal or double).
  kDivisionByZero = 11,
  // Text that is not a number where a number is needed.
  kTypeMismatch = 13,
  // A variant operation on an operand kind it does not take (division by an empty value).
  kBadVariantType = 458,
  // The variant power of a text that is no number.
  kAutomationError = 440,
  // A step's line written to the results file while none is open for the run
  // (logging switched on after the run had started).
  kBadFileNumber = 52,
  // A results file name refused before any file operation: it holds "/" (which
  // would lead out of the folder) or a control character (below 0x20, 0x7F, or
  // U+0080 to U+009F).
  kBadFileName = 64,
  // The operating system refused an operation on the results file or its folder
  // (remove, create, write, a short write, a folder at the path), the folder is not
  // safe to write in, or another running copy of the program writes the file; the
  // description names the path first.
  kFileAccess = 75,
};

// The description the runtime writes for an error number ("Overflow", ...).
std::string errorDescription(int number);

class RunError : public std::runtime_error {
 public:
  explicit RunError(int number);
  RunError(int number, const std::string& description);

  int number() const noexcept { return number_; }
  std::string description() const { return what(); }

 private:
  int number_;
};

}  // namespace qv
