#pragma once
// Recognition of a limit estimate as a*c + b: c from a table of constants, a and b
// small rationals (a = 0 leaves a plain small fraction).

#include <optional>
#include <string>

#include "insight/analyzer.h"

namespace qv::insight {

// The simplest form within x's accuracy (relative error at most 10^-trustedDigits)
// that agrees with x to at least kMinDigits, or nothing.
constexpr int kMinRecognisedDigits = 10;
std::optional<Recognised> recognise(Real x, int trustedDigits);

}  // namespace qv::insight
