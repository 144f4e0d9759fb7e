/*
 * Maps error numbers to fixed texts and builds RunError on them: given a number alone, the
 * exception takes its what() text from the table; given a description, it carries that text
 * instead.
 */
#include "numeric/error.h"

namespace qv {

std::string errorDescription(int number) {
  switch (number) {
    case kInvalidCall:
      return "Invalid procedure call or argument";
    case kOverflow:
      return "Overflow";
    case kDivisionByZero:
      return "Division by zero";
    case kTypeMismatch:
      return "Type mismatch";
    case kBadVariantType:
      return "Variable uses an Automation type not supported";
    case kAutomationError:
      return "Automation error";
    case kBadFileNumber:
      return "Bad file number: no results file is open";
    case kBadFileName:
      return "Bad file name";
    case kFileAccess:
      return "Path/File access error";
    // Reached for a number outside the enum too, so RunError can carry one.
    default:
      return "Application-defined or object-defined error";
  }
}

RunError::RunError(int number) : std::runtime_error(errorDescription(number)), number_(number) {}

RunError::RunError(int number, const std::string& description)
    : std::runtime_error(description), number_(number) {}

}  // namespace qv
