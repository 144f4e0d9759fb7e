// Text forms of numbers (placeholder until they land).
#include "numeric/text.h"
#include "numeric/error.h"

namespace qv {
namespace {
[[noreturn]] void notYet() { throw RunError(kInvalidCall, "not implemented"); }
}  // namespace
double parseLeadingNumber(std::string_view) { notYet(); }
std::string numberToText(const Variant&) { notYet(); }
std::string plainNumberToText(double) { notYet(); }
std::string plainNumberToText(int16_t) { notYet(); }
std::string doubleToText(double) { notYet(); }
double textToNumber(std::string_view, Locale) { notYet(); }
std::string trim(std::string_view) { notYet(); }
double squareRoot(double) { notYet(); }
}  // namespace qv
