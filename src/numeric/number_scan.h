#pragma once
// Reading the digits of a number out of text, shared by the text-to-decimal and
// text-to-double conversions and by the leading-number rule. Internal to the numeric
// layer: the scanners only take the text apart; the callers build the value.

#include <cstdint>
#include <optional>
#include <string_view>

#include "numeric/decimal.h"

namespace qv::scan {

// Enough digits for every double to be rounded correctly: the exact decimal
// expansion of a value halfway between two doubles never needs more.
inline constexpr int kMaxDigits = 800;

// value = (negative ? -1 : 1) * digits * 10^exponent, digits without leading zeros.
// Digits past kMaxDigits are not kept; stickyNonZero says whether any of them was
// not zero (the value then lies strictly above the kept digits).
struct DecimalDigits {
  bool negative = false;
  int count = 0;
  char digits[kMaxDigits];
  bool stickyNonZero = false;
  int64_t exponent = 0;
  // Places after the point as written minus the written exponent: the scale a zero
  // keeps ("0.0" has 1).
  int64_t writtenScale = 0;
};

struct RadixNumber {
  bool negative = false;
  uint64_t value = 0;  // saturates at kRadixSaturated
  bool octal = false;
};
inline constexpr uint64_t kRadixSaturated = uint64_t(1) << 63;

struct ScannedNumber {
  bool isRadix = false;
  RadixNumber radix;
  DecimalDigits decimal;
};

// The strict grammar of the text conversions: blanks around, a sign first or last,
// "(5)", thousands separators, "$" in EnglishUS, &H/&O, an exponent with E.
// Gives false when the text is no number.
bool scanNumberText(std::string_view text, Locale locale, ScannedNumber& out);

// The leading-number rule (blanks anywhere, E or D exponents, stops at the first
// other character). Gives false when no digits were read (the number is 0).
bool scanLeadingNumber(std::string_view text, ScannedNumber& out);

// The nearest double of the digits; kOverflow beyond the double range, a signed zero
// below it.
double digitsToDouble(const DecimalDigits& d);

}  // namespace qv::scan
