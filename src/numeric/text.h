#pragma once
// The text forms of numbers. No locale anywhere: "." is always the decimal point.

#include <string>
#include <string_view>

#include "numeric/decimal.h"
#include "numeric/variant.h"

namespace qv {

// The leading number of a text by the classic BASIC rule: blanks, tabs and line
// feeds are skipped wherever they stand ("1 2" reads 12); an optional sign; digits
// with at most one "."; an optional exponent E or D with optional sign and digits;
// &H (hex) and &O (octal) give 16-bit values below 65536 ("&HFFFF" is -1) and 32-bit
// ones above; reading stops at the first other character; no number gives 0.
// kOverflow beyond the double range.
double parseLeadingNumber(std::string_view text);

// Number to text with a leading blank for a value that is not negative ("-" else).
// Decimals with all their digits, doubles with 15 significant digits, text read as a
// number first (kTypeMismatch when it is none).
std::string numberToText(const Variant& v);
// Number to text with its leading blank trimmed away: the form most places show.
std::string trimmedNumberToText(const Variant& v);
// The trimmed text written into out, which has room for kMaxNumberText characters;
// gives its length. Allocates nothing (but for a text read as a number).
inline constexpr size_t kMaxNumberText = Decimal::kMaxText + 1;
size_t writeTrimmedNumberText(const Variant& v, char* out);
// Both texts of a decimal, a double or a 32-bit integer, written the same way. The
// value comes by reference so that every writer reads a value held elsewhere.
size_t writeNumberText(const Decimal& v, char* out);
size_t writeTrimmedNumberText(const Decimal& v, char* out);
size_t writeNumberText(const double& v, char* out);
size_t writeTrimmedNumberText(const double& v, char* out);
size_t writeNumberText(const int32_t& v, char* out);
size_t writeTrimmedNumberText(const int32_t& v, char* out);
// Plain number to text: no leading blank.
std::string plainNumberToText(double v);
std::string plainNumberToText(int16_t v);

// A double with 15 significant digits, plain or E form ("1E+15", "3.14159265358979").
std::string doubleToText(double v);
// The same form written into out, which has room for kMaxDoubleText characters;
// gives its length. Allocates nothing.
inline constexpr size_t kMaxDoubleText = 24;
size_t writeDoubleText(double v, char* out);

// Text to double (blanks around, thousands separators, "(5)", &H/&O, exponents);
// kTypeMismatch for text that is no number, kOverflow beyond the double range.
double textToNumber(std::string_view text, Locale locale = Locale::EnglishUS);

// Drops leading and trailing blanks (spaces only).
std::string trim(std::string_view text);

// Largest whole number not above.
inline Decimal integerPart(const Decimal& d) { return d.floor(); }

// kInvalidCall below zero.
double squareRoot(double v);

}  // namespace qv
