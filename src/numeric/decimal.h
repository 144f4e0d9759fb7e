#pragma once
// Decimal: an exact signed 96-bit integer mantissa with a power-of-ten scale 0..28.
// Value = (-1)^negative * mantissa / 10^scale. The largest magnitude is
// 79228162514264337593543950335 (2^96 - 1). A negative zero is kept where the
// arithmetic produces one. Results that do not fit are rounded to nearest, ties to
// even, at the largest scale <= 28 whose mantissa fits 96 bits; beyond the range the
// operation raises RunError(kOverflow).

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

__extension__ using uint128 = unsigned __int128;  // GNU extension, on every target we build for

enum class Locale { EnglishUS, Invariant };  // 0x0409 and 0x007f of the text forms

class Decimal {
 public:
  static constexpr int kMaxScale = 28;
  static constexpr uint128 kMaxMantissa = (uint128(1) << 96) - 1;

  constexpr Decimal() = default;  // 0, scale 0
  // Raises kOverflow when mantissa > kMaxMantissa or scale is outside 0..28.
  static Decimal fromParts(uint128 mantissa, int scale, bool negative);
  // For parts already known to be in range.
  static constexpr Decimal fromPartsUnchecked(uint128 mantissa, int scale, bool negative) {
    Decimal d;
    d.setMantissa(mantissa);
    d.scale_ = uint8_t(scale);
    d.negative_ = negative;
    return d;
  }
  static constexpr Decimal fromInt(int32_t v) {
    Decimal d;
    d.negative_ = v < 0;
    d.low_ = v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v);
    return d;
  }
  // The double rounded to 15 significant digits as the reference platform does it.
  // Inline for a whole number of at most 15 digits (a run's denominators), which is
  // its own 15-digit form at scale 0.
  static Decimal fromDouble(double v) {
    const double a = v < 0 ? -v : v;
    if (a < 1e15 && a >= 1 && double(int64_t(a)) == a) {
      Decimal d;
      d.low_ = uint64_t(a);
      d.negative_ = v < 0;
      return d;
    }
    return fromAnyDouble(v);
  }
  // fromDouble of a whole double below 2^53 in magnitude (a run's whole powers),
  // inline also from 10^15 on. There fromDouble scales by a tenth in double and rounds
  // to an integer, ties to even, then appends the zero; the same in integers: the
  // double a / 10 (a below 2^53, so its spacing is at most 1/8) lies below q + 1/2
  // for a last digit r below 5, above it for r above 5, and is exactly q + 1/2 for 5.
  static Decimal fromWholeDouble(double v) {
    const double a = v < 0 ? -v : v;
    if (!(a >= 1e15 && a < 0x1p53)) return fromDouble(v);
    const uint64_t whole = uint64_t(a), tenth = whole / 10, last = whole % 10;
    Decimal d;
    d.low_ = (tenth + (last > 5 || (last == 5 && (tenth & 1)) ? 1 : 0)) * 10;
    d.negative_ = v < 0;
    return d;
  }
  // Text to decimal: blanks, thousands separators, "(5)", trailing sign, &H/&O,
  // exponents. kTypeMismatch for text that is no number, kOverflow beyond the range.
  static Decimal fromText(std::string_view text, Locale locale = Locale::EnglishUS);

  constexpr uint128 mantissa() const { return uint128(high_) << 64 | low_; }
  int scale() const { return scale_; }
  bool negative() const { return negative_; }
  bool isZero() const { return (low_ | high_) == 0; }

  // Two conversions and a division, each rounded: the reference's order, which is
  // not always the nearest double. Inline: a run's step converts its result.
  double toDouble() const {
    const double v =
        (double(high_) * 18446744073709551616.0 + double(low_)) / kPowersOfTenAsDouble[scale_];
    return negative_ ? -v : v;
  }
  // All digits, no exponent, trailing fraction zeros dropped, "0" for any zero.
  std::string toText() const;
  // The same text written to out (at least kMaxText characters); returns its length.
  static constexpr size_t kMaxText = 32;
  size_t writeText(char* out) const;

  // By value: a decimal travels in two registers, where a reference would make the
  // caller store it to memory and the callee load it back.
  // Inline for two magnitudes of one sign (a difference of opposite signs) where the
  // one at the smaller scale is below 2^64 and at most 19 places behind, a run's
  // result and its term: aligned by one 64-bit multiplication within 128 bits, kept
  // when the sum fits 96 bits and is not zero (a zero's sign has rules of its own).
  friend Decimal operator+(Decimal a, Decimal b) {
    Decimal sum;
    if (a.negative_ == b.negative_ && addQuick(a, b, sum)) [[likely]]
      return sum;
    return addAny(a, b);
  }
  friend Decimal operator-(Decimal a, Decimal b) {
    Decimal sum;
    if (a.negative_ != b.negative_ && addQuick(a, b, sum)) [[likely]]
      return sum;
    return subtractAny(a, b);
  }
  // Inline for a factor of exactly 1, the default of both multipliers of a run: the
  // other factor's mantissa and scale (also for a zero: both mantissas are small and
  // the scales stay the other's), with the product's sign.
  friend Decimal operator*(Decimal a, Decimal b) {
    const bool negative = a.negative_ != b.negative_;
    if (b.low_ == 1 && (b.high_ | b.scale_) == 0)
      return fromPartsUnchecked(a.mantissa(), a.scale_, negative);
    if (a.low_ == 1 && (a.high_ | a.scale_) == 0)
      return fromPartsUnchecked(b.mantissa(), b.scale_, negative);
    return multiply(a, b);
  }
  friend Decimal operator/(Decimal a, Decimal b);  // kDivisionByZero
  Decimal operator-() const {
    Decimal d = *this;
    d.negative_ = !d.negative_;
    return d;
  }

  // -1, 0, 1 by value; scale and the sign of zero do not matter. Inline for two
  // values at the same scale and not negative (a run's thresholds meet its terms so),
  // where the mantissas decide.
  static int compare(const Decimal& a, const Decimal& b) {
    if (a.scale_ != b.scale_ || a.negative_ || b.negative_) return compareAnyScale(a, b);
    const uint128 x = a.mantissa(), y = b.mantissa();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // The double converted by fromDouble first (kOverflow when it does not convert).
  static int compareWithDouble(const Decimal& a, double b);
  // Equal to the double as the variant comparison sees it (the double converted by
  // fromDouble; a double beyond the decimal range equals no decimal), answered
  // without the conversion when the two values are far apart or the decimal has
  // more digits than a converted double.
  bool equalsDouble(double v) const { return equalsDouble(v, toDouble()); }
  // The same, for a caller that has this decimal's toDouble() at hand already. Inline
  // for the far apart (the bound in convert.cpp) and the decimal of more than 15
  // digits: the answer at every step of a run whose result has 28.
  bool equalsDouble(double v, double asDouble) const {
    if (!(__builtin_fabs(v) < 0x1p96)) return false;
    if (__builtin_fabs(asDouble - v) > __builtin_fabs(v) * 2e-14 + 1e-27) return false;
    if (holdsMoreThanFifteenDigits()) return false;
    return equalsConverted(v);
  }

  Decimal floor() const;     // largest whole number not above, scale 0
  Decimal truncate() const;  // towards zero, scale 0

  // The same value and the same stored form.
  bool identical(const Decimal& o) const {
    return low_ == o.low_ && high_ == o.high_ && scale_ == o.scale_ && negative_ == o.negative_;
  }

 private:
  static constexpr double kPowersOfTenAsDouble[29] = {
      1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14,
      1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28};
  // compare(*this, fromDouble(v)) == 0.
  bool equalsConverted(double v) const;
  // True when the value needs more than 15 significant digits for certain: a
  // mantissa of at least 10^15 that is no multiple of ten. fromDouble gives at most
  // 15 (its mantissa, its trailing zeros dropped, stays below 10^15), so no double
  // equals such a decimal. A run's 28-digit results end here once they move by less
  // than the far-apart bound, where the conversion would cost a step its largest part.
  // A mantissa of at least 2^t >= 10^(15 + j) has 16 + j digits or more, and fewer
  // than j trailing zeros when one of its last j bits is set: one test for nearly
  // every mantissa of 17 digits or more; the last digit decides the others.
  bool holdsMoreThanFifteenDigits() const {
    if (high_ == 0 && low_ < 1000000000000000u) return false;
    const int t = high_ != 0 ? 95 - __builtin_clz(high_) : 63 - __builtin_clzll(low_);
    const int j = ((t * 78913) >> 18) - 15;  // floor(t log10(2)) - 15, at most 13
    if (j > 0 && (low_ & ((uint64_t(1) << j) - 1)) != 0) return true;
    if (low_ & 1) return true;
    return (low_ % 5 + high_ % 5) % 5 != 0;  // 2^64 leaves 1 modulo 5
  }
  static constexpr uint64_t kPowersOfTen[20] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000,
                                                10000000000000000000u};
  // The sum of the magnitudes at the larger scale with a's sign, when it applies.
  static bool addQuick(const Decimal& a, const Decimal& b, Decimal& sum) {
    const bool aAhead = a.scale_ >= b.scale_;
    const Decimal& ahead = aAhead ? a : b;
    const Decimal& behind = aAhead ? b : a;
    const unsigned places = unsigned(ahead.scale_ - behind.scale_);
    if (behind.high_ != 0 || places > 19) return false;
    const uint128 m = ahead.mantissa() + uint128(behind.low_) * kPowersOfTen[places];
    if (m > kMaxMantissa || m == 0) return false;
    sum = fromPartsUnchecked(m, ahead.scale_, a.negative_);
    return true;
  }
  static Decimal addAny(Decimal a, Decimal b);
  static Decimal subtractAny(Decimal a, Decimal b);
  static Decimal fromAnyDouble(double v);
  static Decimal multiply(Decimal a, Decimal b);
  static int compareAnyScale(const Decimal& a, const Decimal& b);
  constexpr void setMantissa(uint128 m) {
    low_ = uint64_t(m);
    high_ = uint32_t(m >> 64);
  }

  // The 96-bit mantissa in two parts, so that a decimal takes 16 bytes with 8-byte
  // alignment: small enough to travel in two registers where a function takes or
  // returns one, where a 128-bit member would make it 32 bytes passed through memory.
  // The last two bytes are a member rather than padding, so that a copy moves two
  // whole 8-byte words: a copy of only the 14 bytes in use reads an 8-byte word that
  // straddles the two stores which wrote it, which the processor cannot forward.
  uint64_t low_ = 0;
  uint32_t high_ = 0;  // the mantissa's bits 64..95
  uint8_t scale_ = 0;
  bool negative_ = false;
  uint16_t unused_ = 0;
};
static_assert(sizeof(Decimal) == 16);

}  // namespace qv
