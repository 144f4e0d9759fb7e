// Text forms of numbers.
#include "numeric/text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "numeric/error.h"
#include "numeric/number_scan.h"

namespace qv {
namespace {

constexpr int kSignificantDigits = 15;
constexpr int kPlainLimitExponent = 15;  // 1e15 and above are written with E
constexpr int kMaxPlainPlaces = 15;

// The 15 significant digits of a positive finite double, rounded to nearest with
// exact ties rounded up. digits gets 15 characters; gives the decimal exponent.
int roundToFifteen(double a, char* digits) {
  // 17 digits decide every case except a tail that reads exactly "50".
  char buf[64];
  char* end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 16).ptr;
  // buf: d.dddddddddddddddde[+-]x
  char mantissa[17];
  mantissa[0] = buf[0];
  std::memcpy(mantissa + 1, buf + 2, 16);
  const char* e = buf + 18;
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), end, exponent);

  // Ties round up, so only whether the 16th digit is 5 or more matters; a 17-digit
  // tail "50" may have come from "49.5" and needs the longer form.
  bool roundUp = mantissa[15] >= '5';
  if (mantissa[15] == '5' && mantissa[16] == '0') {
    char wide[64];
    std::to_chars(wide, wide + sizeof wide, a, std::chars_format::scientific, 40);
    roundUp = wide[16] >= '5';  // wide: d.<40 digits>, digit 16 of the value at [16]
  }
  std::memcpy(digits, mantissa, kSignificantDigits);
  if (roundUp) {
    int i = kSignificantDigits - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits[0] = '1';
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  return exponent;
}

void appendExponent(std::string& out, int exponent) {
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  int magnitude = std::abs(exponent);
  if (magnitude < 10) out += '0';
  char buf[8];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, magnitude).ptr);
}

bool isBlankOnly(char c) { return c == ' '; }

}  // namespace

std::string doubleToText(double v) {
  if (std::isnan(v)) return "-1.#IND";
  if (std::isinf(v)) return v < 0 ? "-1.#INF" : "1.#INF";
  if (v == 0) return "0";

  char digits[kSignificantDigits];
  const int exponent = roundToFifteen(std::fabs(v), digits);
  int count = kSignificantDigits;
  while (count > 1 && digits[count - 1] == '0') --count;

  std::string out;
  out.reserve(24);
  if (v < 0) out += '-';
  const int places = count - 1 - exponent;
  if (exponent < kPlainLimitExponent && places <= kMaxPlainPlaces) {
    if (exponent >= 0) {
      int whole = exponent + 1;
      for (int i = 0; i < whole; ++i) out += i < count ? digits[i] : '0';
      if (count > whole) {
        out += '.';
        out.append(digits + whole, size_t(count - whole));
      }
    } else {
      out += "0.";
      out.append(size_t(-exponent - 1), '0');
      out.append(digits, size_t(count));
    }
    return out;
  }
  out += digits[0];
  if (count > 1) {
    out += '.';
    out.append(digits + 1, size_t(count - 1));
  }
  appendExponent(out, exponent);
  return out;
}

double parseLeadingNumber(std::string_view text) {
  scan::ScannedNumber number;
  if (!scan::scanLeadingNumber(text, number)) return 0;
  if (!number.isRadix) return scan::digitsToDouble(number.decimal);
  uint64_t value = number.radix.value;
  // Four hex digits are a 16-bit value, more a 32-bit one: both read as signed.
  if (value <= 0xFFFF) return int16_t(uint16_t(value));
  if (value <= 0xFFFFFFFF) return int32_t(uint32_t(value));
  throw RunError(kOverflow);
}

double textToNumber(std::string_view text, Locale locale) {
  scan::ScannedNumber number;
  if (!scan::scanNumberText(text, locale, number)) throw RunError(kTypeMismatch);
  if (!number.isRadix) return scan::digitsToDouble(number.decimal);
  if (number.radix.value > 0x7FFFFFFF) throw RunError(kOverflow);
  double value = double(number.radix.value);
  return number.radix.negative ? -value : value;
}

namespace {

std::string withSignBlank(std::string text) {
  if (!text.empty() && text[0] == '-') return text;
  text.insert(text.begin(), ' ');
  return text;
}

}  // namespace

std::string numberToText(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Empty: return " 0";
    case Variant::Kind::Int16: return withSignBlank(std::to_string(v.asInt16()));
    case Variant::Kind::Int32: return withSignBlank(std::to_string(v.asInt32()));
    case Variant::Kind::Double: return withSignBlank(doubleToText(v.asDouble()));
    case Variant::Kind::Decimal: return withSignBlank(v.asDecimal().toText());
    case Variant::Kind::Text: return withSignBlank(doubleToText(textToNumber(v.asText())));
  }
  return " 0";
}

std::string plainNumberToText(double v) { return doubleToText(v); }

std::string plainNumberToText(int16_t v) { return std::to_string(v); }

std::string trim(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && isBlankOnly(text[first])) ++first;
  while (last > first && isBlankOnly(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

double squareRoot(double v) {
  if (v < 0) throw RunError(kInvalidCall);
  return std::sqrt(v);
}

}  // namespace qv
