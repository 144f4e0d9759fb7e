// Decimal from double and from text.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "numeric/decimal.h"
#include "numeric/error.h"
#include "numeric/number_scan.h"

namespace qv {
namespace {

constexpr double kDoublePow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
                                   1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28};

// floor(n * log10(2)) for |n| < 1650, by the usual fixed-point constant.
constexpr int floorLog10Pow2(int n) { return (n * 78913) >> 18; }

constexpr int kFifteenDigitsLow = 14;  // a 15-digit integer lies in [1e14, 1e15)
constexpr int kMaxTrailingZerosDropped = 14;
constexpr double kDecimalLimit = 79228162514264337593543950336.0;  // 2^96

// The binary exponent of a finite nonzero double, denormals included.
int binaryExponent(double a) {
  const int biased = int(std::bit_cast<uint64_t>(a) >> 52 & 0x7FF);
  return biased != 0 ? biased - 1023 : std::ilogb(a);
}

// Nearest integer, ties to even, of 0 <= x < 2^52: adding 2^52 leaves no fraction
// bits, so the addition itself rounds (in the default rounding mode, as nearbyint).
uint64_t roundToInteger(double x) {
  constexpr double kShift = 4503599627370496.0;  // 2^52
  return uint64_t((x + kShift) - kShift);
}

// Drops up to `limit` trailing zeros of m, 8, 4, 2, 1 at a time; constant divisors
// keep the divisions multiplications.
template <int kStep, uint64_t kPower>
void dropZeros(uint64_t& m, int& limit, int& dropped) {
  if (kStep <= limit && m % kPower == 0) {
    m /= kPower;
    limit -= kStep;
    dropped += kStep;
  }
}

int dropTrailingZeros(uint64_t& m, int limit) {
  int dropped = 0;
  dropZeros<8, 100000000>(m, limit, dropped);
  dropZeros<4, 10000>(m, limit, dropped);
  dropZeros<2, 100>(m, limit, dropped);
  dropZeros<1, 10>(m, limit, dropped);
  return dropped;
}

}  // namespace

// The reference estimates the decimal exponent from the binary one, which can be one
// too high; the short product is then scaled up by ten in double arithmetic. Both
// roundings of that path are kept on purpose: they are why some results differ from
// a correct rounding in the 15th digit.
Decimal Decimal::fromAnyDouble(double v) {
  const double a = std::fabs(v);
  if (!(a < kDecimalLimit)) throw RunError(kOverflow);
  if (a == 0) return Decimal();
  if (a >= 1e15 && a < 0x1p53 && double(int64_t(a)) == a) {
    // A whole number of 16 digits that a double holds exactly (a prime run's squares
    // from the 1.86 * 10^6-th prime on): the general path below estimates scale -1
    // for all of them, scales by a tenth in double and rounds to an integer, then
    // appends the zero; the same steps without the estimate.
    Decimal d;
    d.setMantissa(uint128(roundToInteger(a / kDoublePow10[1])) * 10);
    d.setNegative(std::signbit(v));
    return d;
  }
  if (a < 1e15 && a == std::trunc(a)) {
    // A whole number of at most 15 digits is its own 15-digit form, at scale 0.
    Decimal d;
    d.setMantissa(uint64_t(a));
    d.setNegative(std::signbit(v));
    return d;
  }

  const int estimate = floorLog10Pow2(binaryExponent(a) + 1);  // >= floor(log10(a))
  int scale = kFifteenDigitsLow - estimate;
  double scaled =
      scale >= 0 ? a * kDoublePow10[std::min(scale, kMaxScale)] : a / kDoublePow10[-scale];
  if (scaled < 1e14) {
    scaled *= 10;
    ++scale;
  }
  uint64_t digits;
  if (scale > kMaxScale) {
    // More than 28 places: the double itself is rounded at 28 places.
    digits = roundToInteger(a * 1e28);
    scale = kMaxScale;
  } else {
    digits = roundToInteger(scaled);
  }
  if (digits == 0) return Decimal();

  Decimal d;
  d.setNegative(std::signbit(v));
  if (scale < 0) {
    d.setMantissa(uint128(digits) * kWholePowersOfTen[-scale]);
    return d;
  }
  // A 16-digit rounding (1e15) keeps one zero, as the reference does.
  if (digits % 10 == 0)
    scale -= dropTrailingZeros(digits, std::min(scale, kMaxTrailingZerosDropped));
  d.setMantissa(digits);
  d.setScale(uint8_t(scale));
  return d;
}

namespace {

uint128 digitsValue(const char* digits, int64_t count) {
  uint128 m = 0;
  for (int64_t i = 0; i < count; ++i) m = m * 10 + uint128(digits[i] - '0');
  return m;
}

uint128 pow10(int n) {
  uint128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

constexpr int kMaxDecimalDigits = 29;

// The exact value when it fits, else rounded to nearest, ties to even, at the largest
// scale <= 28 that holds it; trailing fraction zeros dropped.
Decimal decimalFromDigits(const scan::DecimalDigits& d) {
  int64_t n = d.count;
  int64_t exponent = d.exponent;
  if (!d.stickyNonZero) {
    while (n > 0 && d.digits[n - 1] == '0') {
      --n;
      ++exponent;
    }
  }
  if (n == 0) {
    int scale = int(std::clamp<int64_t>(d.writtenScale, 0, Decimal::kMaxScale));
    return Decimal::fromParts(0, scale, d.negative && scale > 0);
  }
  if (exponent >= 0) {
    if (n + exponent > kMaxDecimalDigits) throw RunError(kOverflow);
    return Decimal::fromParts(digitsValue(d.digits, n) * pow10(int(exponent)), 0, d.negative);
  }
  const int64_t places = -exponent;
  if (n - places > kMaxDecimalDigits) throw RunError(kOverflow);
  int64_t target = std::min<int64_t>(places, Decimal::kMaxScale);
  uint128 m = 0;
  for (;;) {
    int64_t keep = n - (places - target);
    if (keep > kMaxDecimalDigits) {
      target -= keep - kMaxDecimalDigits;
      keep = kMaxDecimalDigits;
    }
    if (target < 0) throw RunError(kOverflow);
    m = keep > 0 ? digitsValue(d.digits, keep) : 0;
    if (keep >= 0 && keep < n) {
      int roundDigit = d.digits[keep] - '0';
      bool sticky = n > keep + 1 || d.stickyNonZero;
      if (roundDigit > 5 || (roundDigit == 5 && (sticky || (m & 1)))) ++m;
    }
    if (m <= Decimal::kMaxMantissa) break;
    if (target == 0) throw RunError(kOverflow);
    --target;
  }
  while (target > 0 && m % 10 == 0) {
    m /= 10;
    --target;
  }
  if (m == 0) return Decimal();
  return Decimal::fromParts(m, int(target), d.negative);
}

constexpr uint64_t kMaxRadixForDecimal = 0xFFFFFFFF;

}  // namespace

Decimal Decimal::fromText(std::string_view text, Locale locale) {
  scan::ScannedNumber number;
  if (!scan::scanNumberText(text, locale, number)) throw RunError(kTypeMismatch);
  if (number.isRadix) {
    if (number.radix.value > kMaxRadixForDecimal) throw RunError(kOverflow);
    return fromParts(number.radix.value, 0, number.radix.negative && number.radix.value != 0);
  }
  return decimalFromDigits(number.decimal);
}

int Decimal::compareWithDouble(const Decimal& a, double b) { return compare(a, fromDouble(b)); }

// When this decimal equals fromDouble(v), asDouble lies close to v: the 15 digits of
// fromDouble are those of v scaled by a power of ten in double (at most two
// roundings, a quarter of a unit of the 15th digit each) and rounded to an integer
// (half a unit), so they lie within 0.75 units of the 15th digit, 7.5e-15 of v
// relatively, or within 0.5e-28 where v is rounded to 28 places; and toDouble of a
// decimal of that value, at whatever scale, is within three units in the last place
// (7e-16 relatively). A difference beyond 2e-14 relatively, and 1e-27, rules equality
// out, with more than twice the room the two errors need. Near the end of a slowly
// settling run consecutive results differ by less than that, and only those steps
// pay the conversion.
bool Decimal::equalsConverted(Decimal d, double v) { return compare(d, fromDouble(v)) == 0; }

}  // namespace qv
