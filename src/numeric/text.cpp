// Text forms of numbers.
#include "numeric/text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "numeric/error.h"
#include "numeric/number_scan.h"

namespace qv {
namespace {

constexpr int kSignificantDigits = 15;
constexpr int kPlainLimitExponent = 15;  // 1e15 and above are written with E
constexpr int kMaxPlainPlaces = 15;

// The 15 significant digits of a positive finite double, rounded to nearest with
// exact ties rounded up: the slow and always exact way through the library's
// correctly rounded digits. digits gets 15 characters; gives the decimal exponent.
int roundToFifteenSlow(double a, char* digits) {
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

// An exact product as an unevaluated sum hi + lo (Dekker's product, no FMA needed).
struct TwoDoubles {
  double hi;
  double lo;
};

void split(double x, double& hi, double& lo) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  double c = kSplitter * x;
  hi = c - (c - x);
  lo = x - hi;
}

TwoDoubles exactProduct(double a, double b) {
  double p = a * b;
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPow10 = 22;
constexpr int kMaxScaledPow10 = 2 * kMaxExactPow10;

// a * 10^p for 0 <= p <= 44, exact up to far below the units digit.
TwoDoubles scaleByPow10(double a, int p) {
  if (p <= kMaxExactPow10) return exactProduct(a, kExactPow10[p]);
  TwoDoubles first = exactProduct(a, kExactPow10[kMaxExactPow10]);
  double factor = kExactPow10[p - kMaxExactPow10];
  TwoDoubles second = exactProduct(first.hi, factor);
  return {second.hi, second.lo + first.lo * factor};
}

constexpr int floorLog10Pow2(int n) { return (n * 78913) >> 18; }

// The fast way for 1e-30 <= a < 1e15: the product a * 10^p carried exactly enough to
// see on which side of the half the fraction lies. Gives false when it lies too near
// the half to tell (the slow way decides those).
bool roundToFifteenFast(double a, uint64_t& digits, int& exponent) {
  constexpr double kLow = 1e-30;
  constexpr double kHigh = 1e15;
  constexpr double kUndecided = 1e-9;  // far above the error of the product
  if (!(a >= kLow && a < kHigh)) return false;
  // A normal double here: the exponent field gives the binary exponent.
  int binaryExponent = int(std::bit_cast<uint64_t>(a) >> 52 & 0x7FF) - 1023;
  int estimate = floorLog10Pow2(binaryExponent + 1);  // floor(log10(a)) or one more
  int p = kSignificantDigits - 1 - estimate;
  if (p < 0 || p >= kMaxScaledPow10) return false;  // near 1e15 or 1e-30: the slow way
  TwoDoubles scaled = scaleByPow10(a, p);
  if (scaled.hi < 1e14) scaled = scaleByPow10(a, ++p);
  uint64_t whole = uint64_t(scaled.hi);  // below 2^50: truncation is floor
  double fraction = (scaled.hi - double(whole)) + scaled.lo;
  if (std::fabs(fraction - 0.5) < kUndecided) return false;
  digits = whole + (fraction >= 0.5 ? 1 : 0);
  exponent = kSignificantDigits - 1 - p;
  if (digits == 1000000000000000) {
    digits = 100000000000000;
    ++exponent;
  }
  return true;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Four digits of v < 10000, two pairs at a time.
void writeFourDigits(uint32_t v, char* out) {
  std::memcpy(out, kDigitPairs + 2 * (v / 100), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (v % 100), 2);
}

// The 15 digits of 10^14 <= n < 10^15, in independent 32-bit pieces.
void writeFifteenDigits(uint64_t n, char* out) {
  uint32_t high = uint32_t(n / 100000000);  // 7 digits
  uint32_t low = uint32_t(n % 100000000);   // 8 digits
  out[0] = char('0' + high / 1000000);
  writeFourDigits(high / 100 % 10000, out + 1);
  std::memcpy(out + 5, kDigitPairs + 2 * (high % 100), 2);
  writeFourDigits(low / 10000, out + 7);
  writeFourDigits(low % 10000, out + 11);
}

int roundToFifteen(double a, char* digits) {
  uint64_t n;
  int exponent;
  if (!roundToFifteenFast(a, n, exponent)) return roundToFifteenSlow(a, digits);
  writeFifteenDigits(n, digits);
  return exponent;
}

char* writeExponent(char* out, int exponent) {
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  int magnitude = std::abs(exponent);
  if (magnitude < 10) *out++ = '0';
  return std::to_chars(out, out + 4, magnitude).ptr;
}

char* copy(char* out, const char* from, int n) {
  std::memcpy(out, from, size_t(n));
  return out + n;
}

char* copy(char* out, const char* text) { return copy(out, text, int(std::strlen(text))); }

bool isBlankOnly(char c) { return c == ' '; }

}  // namespace

size_t writeDoubleText(double v, char* out) {
  char* p = out;
  if (std::isnan(v)) return size_t(copy(p, "-1.#IND") - out);
  if (std::isinf(v)) return size_t(copy(p, v < 0 ? "-1.#INF" : "1.#INF") - out);
  if (v == 0) return size_t(copy(p, "0") - out);
  // A whole number below 1e15 has at most 15 digits and is written plainly as it is:
  // the prime of every step of a prime run takes this way.
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
    if (v < 0) *p++ = '-';
    return size_t(std::to_chars(p, p + kSignificantDigits, uint64_t(std::fabs(v))).ptr - out);
  }

  char digits[kSignificantDigits];
  const int exponent = roundToFifteen(std::fabs(v), digits);
  int count = kSignificantDigits;
  while (count > 1 && digits[count - 1] == '0') --count;

  if (v < 0) *p++ = '-';
  const int places = count - 1 - exponent;
  if (exponent < kPlainLimitExponent && places <= kMaxPlainPlaces) {
    if (exponent >= 0) {
      const int whole = exponent + 1;
      if (count > whole) {
        p = copy(p, digits, whole);
        *p++ = '.';
        p = copy(p, digits + whole, count - whole);
      } else {
        p = copy(p, digits, count);
        std::memset(p, '0', size_t(whole - count));
        p += whole - count;
      }
    } else {
      p = copy(p, "0.");
      std::memset(p, '0', size_t(-exponent - 1));
      p += -exponent - 1;
      p = copy(p, digits, count);
    }
    return size_t(p - out);
  }
  *p++ = digits[0];
  if (count > 1) {
    *p++ = '.';
    p = copy(p, digits + 1, count - 1);
  }
  return size_t(writeExponent(p, exponent) - out);
}

std::string doubleToText(double v) {
  char buf[kMaxDoubleText];
  return std::string(buf, writeDoubleText(v, buf));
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
  // The common case of a run's exponent: a few plain digits, read exactly.
  if (!text.empty() && text.size() <= 9) {
    uint32_t whole = 0;
    bool digitsOnly = true;
    for (char ch : text) {
      if (ch < '0' || ch > '9') {
        digitsOnly = false;
        break;
      }
      whole = whole * 10 + uint32_t(ch - '0');
    }
    if (digitsOnly) return double(whole);
  }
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

// A text written by a writer that leaves out the blank, with the blank in front of
// a value that is not negative.
template <class T>
size_t writeWithSignBlank(const T& v, char* out, size_t (*write)(const T&, char*)) {
  const size_t length = write(v, out + 1);
  if (out[1] == '-') {
    std::memmove(out, out + 1, length);
    return length;
  }
  out[0] = ' ';
  return length + 1;
}

template <class T>
std::string written(const T& v, size_t (*write)(const T&, char*)) {
  char buf[kMaxNumberText];
  return std::string(buf, write(v, buf));
}

}  // namespace

size_t writeTrimmedNumberText(const Decimal& v, char* out) { return v.writeText(out); }
size_t writeTrimmedNumberText(const double& v, char* out) { return writeDoubleText(v, out); }
size_t writeTrimmedNumberText(const int32_t& v, char* out) {
  constexpr int kMaxInt32Text = 11;  // "-2147483648"
  return size_t(std::to_chars(out, out + kMaxInt32Text, v).ptr - out);
}

size_t writeNumberText(const Decimal& v, char* out) {
  return writeWithSignBlank<Decimal>(v, out, writeTrimmedNumberText);
}
size_t writeNumberText(const double& v, char* out) {
  return writeWithSignBlank<double>(v, out, writeTrimmedNumberText);
}
size_t writeNumberText(const int32_t& v, char* out) {
  return writeWithSignBlank<int32_t>(v, out, writeTrimmedNumberText);
}

std::string numberToText(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Empty:
      return " 0";
    case Variant::Kind::Int16:
      return withSignBlank(std::to_string(v.asInt16()));
    case Variant::Kind::Int32:
      return written<int32_t>(v.asInt32(), writeNumberText);
    case Variant::Kind::Double:
      return written<double>(v.asDouble(), writeNumberText);
    case Variant::Kind::Decimal:
      return written<Decimal>(v.asDecimal(), writeNumberText);
    case Variant::Kind::Text:
      return written<double>(textToNumber(v.asText()), writeNumberText);
  }
  return " 0";
}

size_t writeTrimmedNumberText(const Variant& v, char* out) {
  static_assert(kMaxNumberText >= Decimal::kMaxText && kMaxNumberText >= kMaxDoubleText);
  switch (v.kind()) {
    case Variant::Kind::Empty:
      *out = '0';
      return 1;
    case Variant::Kind::Int16:
      return size_t(std::to_chars(out, out + kMaxNumberText, v.asInt16()).ptr - out);
    case Variant::Kind::Int32:
      return writeTrimmedNumberText(v.asInt32(), out);
    case Variant::Kind::Double:
      return writeTrimmedNumberText(v.asDouble(), out);
    case Variant::Kind::Decimal:
      return writeTrimmedNumberText(v.asDecimal(), out);
    case Variant::Kind::Text:
      return writeTrimmedNumberText(textToNumber(v.asText()), out);
  }
  *out = '0';
  return 1;
}

std::string trimmedNumberToText(const Variant& v) {
  char buf[kMaxNumberText];
  return std::string(buf, writeTrimmedNumberText(v, buf));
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
