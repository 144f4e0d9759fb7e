#pragma once
// Decimal: an exact signed 96-bit integer mantissa with a power-of-ten scale 0..28.
// Value = (-1)^negative * mantissa / 10^scale. The largest magnitude is
// 79228162514264337593543950335 (2^96 - 1). A negative zero is kept where the
// arithmetic produces one. Results that do not fit are rounded to nearest, ties to
// even, at the largest scale <= 28 whose mantissa fits 96 bits; beyond the range the
// operation raises RunError(kOverflow).

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

__extension__ using uint128 = unsigned __int128;  // GNU extension, on every target we build for

// 10^k for k = 0..38, every power of ten below 2^128.
inline constexpr std::array<uint128, 39> kWholePowersOfTen = [] {
  std::array<uint128, 39> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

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
    d.low_ = uint64_t(mantissa);
    d.top_ = topWord(uint32_t(mantissa >> 64), scale, negative);
    return d;
  }
  static constexpr Decimal fromInt(int32_t v) {
    Decimal d;
    d.top_ = topWord(0, 0, v < 0);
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
      d.top_ = topWord(0, 0, v < 0);
      return d;
    }
    return fromAnyDouble(v);
  }
  // fromDouble of a whole double below 2^53 in magnitude (a run's whole powers),
  // inline also from 10^15 on (fromWholeNumber).
  static Decimal fromWholeDouble(double v) {
    const double a = v < 0 ? -v : v;
    if (!(a >= 1e15 && a < 0x1p53)) return fromDouble(v);
    Decimal d = fromWholeNumber(uint64_t(a));
    d.top_ = topWord(0, 0, v < 0);
    return d;
  }
  // fromDouble of a whole number from 1 to below 2^53 (a double holds it exactly):
  // itself below 10^15; from there fromDouble scales by a tenth in double and rounds
  // to an integer, ties to even, then appends the zero; the same in integers: the
  // double a / 10 (a below 2^53, so its spacing is at most 1/8) lies below tenth + 1/2
  // for a last digit below 5, above it for one above 5, and is exactly tenth + 1/2
  // for a 5.
  static Decimal fromWholeNumber(uint64_t whole) {
    Decimal d;
    d.low_ = whole;
    if (whole < 1000000000000000u) return d;
    const uint64_t tenth = whole / 10, last = whole % 10;
    // Up when last + (tenth & 1) > 5, by the borrow of 5 minus it rather than a
    // branch: a prime's square ends in 1 or 9 at random.
    const uint64_t up = (5 - (last + (tenth & 1))) >> 63;
    d.low_ = (tenth + up) * 10;
    return d;
  }
  // fromDouble of a whole double from 2^53 to below 2^63 in magnitude (the doubles
  // beside a whole power past 2^53), inline: the steps fromDouble takes for it. The
  // decimal exponent estimated from the binary one (floor(log10(2^(e + 1))), one too
  // high at most) gives the places dropped, the double is divided by that power of
  // ten (and taken ten times where the estimate was one too high), rounded to an
  // integer, ties to even, and the zeros appended.
  static Decimal fromLargeWholeDouble(double v) {
    const double a = v < 0 ? -v : v;
    const int e = int(std::bit_cast<uint64_t>(a) >> 52) - 1023;
    int places = (((e + 1) * 78913) >> 18) - 14;  // 2 to 5
    double scaled = a / kPowersOfTenAsDouble[places];
    if (scaled < 1e14) {
      scaled *= 10;
      --places;
    }
    constexpr double kShift = 0x1p52;  // no fraction bits left: the addition rounds
    const uint64_t digits = uint64_t((scaled + kShift) - kShift);
    Decimal d;
    d.low_ = digits * uint64_t(kWholePowersOfTen[places]);
    d.top_ = topWord(0, 0, v < 0);
    return d;
  }
  // Text to decimal: blanks, thousands separators, "(5)", trailing sign, &H/&O,
  // exponents. kTypeMismatch for text that is no number, kOverflow beyond the range.
  static Decimal fromText(std::string_view text, Locale locale = Locale::EnglishUS);

  constexpr uint128 mantissa() const { return uint128(high()) << 64 | low_; }
  constexpr int scale() const { return int(top_ >> kScaleShift) & 0xFF; }
  constexpr bool negative() const { return (top_ & kNegativeBit) != 0; }
  bool isZero() const { return (low_ | (top_ & kHighBits)) == 0; }

  // Two conversions and a division, each rounded: the reference's order, which is
  // not always the nearest double. Inline: a run's step converts its result.
  double toDouble() const {
    const double v =
        (double(high()) * 18446744073709551616.0 + double(low_)) / kPowersOfTenAsDouble[scale()];
    return negative() ? -v : v;
  }
  // All digits, no exponent, trailing fraction zeros dropped, "0" for any zero.
  std::string toText() const;
  // The same text written to out (at least kMaxText characters); returns its length.
  static constexpr size_t kMaxText = 32;
  size_t writeText(char* out) const;
  // The same by the portable writer alone, which writeText uses where the processor
  // has no AVX-512 IFMA (for checks that both give the same).
  size_t writeTextPortably(char* out) const;
  // The texts of a, b and c joined by `separator`, at `out` (room for three
  // kMaxText and two separators); gives the length.
  static size_t writeTexts(char* out, Decimal a, Decimal b, Decimal c, std::string_view separator);

  // By value: a decimal travels in two registers, where a reference would make the
  // caller store it to memory and the callee load it back.
  // Inline for two magnitudes of one sign (a difference of opposite signs) where the
  // one at the smaller scale is below 2^64 and at most 19 places behind, a run's
  // result and its term: aligned by one 64-bit multiplication within 128 bits, kept
  // when the sum fits 96 bits and is not zero (a zero's sign has rules of its own).
  friend Decimal operator+(Decimal a, Decimal b) {
    Decimal sum;
    if (((a.top_ ^ b.top_) & kNegativeBit) == 0 && addQuick(a, b, sum)) [[likely]]
      return sum;
    return addAny(a, b);
  }
  friend Decimal operator-(Decimal a, Decimal b) {
    Decimal sum;
    if (((a.top_ ^ b.top_) & kNegativeBit) != 0 && addQuick(a, b, sum)) [[likely]]
      return sum;
    return subtractAny(a, b);
  }
  // Inline for a factor of exactly 1, the default of both multipliers of a run: the
  // other factor's mantissa and scale (also for a zero: both mantissas are small and
  // the scales stay the other's), with the product's sign.
  friend Decimal operator*(Decimal a, Decimal b) {
    constexpr uint64_t kMagnitude = kHighBits | kScaleBits;
    const uint64_t sign = (a.top_ ^ b.top_) & kNegativeBit;
    Decimal d;
    if (b.low_ == 1 && (b.top_ & kMagnitude) == 0) {
      d.low_ = a.low_;
      d.top_ = (a.top_ & kMagnitude) | sign;
      return d;
    }
    if (a.low_ == 1 && (a.top_ & kMagnitude) == 0) {
      d.low_ = b.low_;
      d.top_ = (b.top_ & kMagnitude) | sign;
      return d;
    }
    return multiply(a, b);
  }
  friend Decimal operator/(Decimal a, Decimal b);  // kDivisionByZero
  Decimal operator-() const {
    Decimal d = *this;
    d.top_ ^= kNegativeBit;
    return d;
  }

  // -1, 0, 1 by value; scale and the sign of zero do not matter. Inline for two
  // values that are not negative, at the same scale or below 2^64 and at most 19
  // places apart (a run's thresholds meet its terms so), where the mantissas aligned
  // in 128 bits decide. By value: an operand passed by reference would have to be
  // in memory, and a run's term is read back from there in one piece just after its
  // parts were stored, which the processor cannot forward.
  static int compare(Decimal a, Decimal b) {
    if (((a.top_ | b.top_) & kNegativeBit) != 0) return compareAnyScale(a, b);
    uint128 x, y;
    const int sa = a.scale(), sb = b.scale();
    const bool narrow = ((a.top_ | b.top_) & kHighBits) == 0;
    if (sa == sb) {
      x = a.mantissa();
      y = b.mantissa();
    } else if (narrow && sa < sb && sb - sa <= 19) {
      x = uint128(a.low_) * uint64_t(kWholePowersOfTen[sb - sa]);
      y = b.low_;
    } else if (narrow && sb < sa && sa - sb <= 19) {
      x = a.low_;
      y = uint128(b.low_) * uint64_t(kWholePowersOfTen[sa - sb]);
    } else {
      return compareAnyScale(a, b);
    }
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
    return equalsConverted(*this, v);
  }

  Decimal floor() const;     // largest whole number not above, scale 0
  Decimal truncate() const;  // towards zero, scale 0

  // The same value and the same stored form.
  bool identical(const Decimal& o) const { return low_ == o.low_ && top_ == o.top_; }

 private:
  static constexpr double kPowersOfTenAsDouble[29] = {
      1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14,
      1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28};
  // compare(d, fromDouble(v)) == 0. By value: a run's result need not be in memory.
  static bool equalsConverted(Decimal d, double v);
  // True when the value needs more than 15 significant digits for certain: a
  // mantissa of at least 10^15 that is no multiple of ten. fromDouble gives at most
  // 15 (its mantissa, its trailing zeros dropped, stays below 10^15), so no double
  // equals such a decimal. A run's 28-digit results end here once they move by less
  // than the far-apart bound, where the conversion would cost a step its largest part.
  // A mantissa of at least 2^t >= 10^(15 + j) has 16 + j digits or more, and fewer
  // than j trailing zeros when one of its last j bits is set: one test for nearly
  // every mantissa of 17 digits or more; the last digit decides the others.
  bool holdsMoreThanFifteenDigits() const {
    if (high() == 0 && low_ < 1000000000000000u) return false;
    const int t = high() != 0 ? 95 - __builtin_clz(high()) : 63 - __builtin_clzll(low_);
    const int j = ((t * 78913) >> 18) - 15;  // floor(t log10(2)) - 15, at most 13
    if (j > 0 && (low_ & ((uint64_t(1) << j) - 1)) != 0) return true;
    if (low_ & 1) return true;
    return (low_ % 5 + high() % 5) % 5 != 0;  // 2^64 leaves 1 modulo 5
  }
  // The sum of the magnitudes at the larger scale with a's sign, when it applies.
  static bool addQuick(const Decimal& a, const Decimal& b, Decimal& sum) {
    const bool aAhead = a.scale() >= b.scale();
    const Decimal& ahead = aAhead ? a : b;
    const Decimal& behind = aAhead ? b : a;
    const unsigned places = unsigned(ahead.scale() - behind.scale());
    if (behind.high() != 0 || places > 19) return false;
    const uint128 m = ahead.mantissa() + uint128(behind.low_) * uint64_t(kWholePowersOfTen[places]);
    if (m > kMaxMantissa || m == 0) return false;
    sum = fromPartsUnchecked(m, ahead.scale(), a.negative());
    return true;
  }
  static Decimal addAny(Decimal a, Decimal b);
  static Decimal subtractAny(Decimal a, Decimal b);
  static Decimal fromAnyDouble(double v);
  static Decimal multiply(Decimal a, Decimal b);
  static int compareAnyScale(Decimal a, Decimal b);
  constexpr void setMantissa(uint128 m) {
    low_ = uint64_t(m);
    top_ = (top_ & ~kHighBits) | uint64_t(uint32_t(m >> 64));
  }

  // Two 8-byte words: the mantissa's low 64 bits, and a word holding its bits 64..95
  // (bits 0..31), the scale (bits 32..39) and the sign (bit 40), the rest zero. A
  // decimal takes 16 bytes with 8-byte alignment, small enough to travel in two
  // registers where a function takes or returns one. Kept in two whole words rather
  // than as a 32-bit, an 8-bit and a 1-byte part: a compiler that keeps a decimal's
  // parts apart in a loop stores each part with its own width and reads the word
  // back whole, which the processor cannot forward from the narrower stores.
  static constexpr uint64_t kHighBits = 0xFFFFFFFFull;
  static constexpr int kScaleShift = 32;
  static constexpr uint64_t kScaleBits = uint64_t(0xFF) << kScaleShift;
  static constexpr uint64_t kNegativeBit = uint64_t(1) << 40;
  static constexpr uint64_t topWord(uint32_t high, int scale, bool negative) {
    return uint64_t(high) | uint64_t(uint8_t(scale)) << kScaleShift | (negative ? kNegativeBit : 0);
  }
  constexpr uint32_t high() const { return uint32_t(top_); }
  constexpr void setScale(int scale) {
    top_ = (top_ & ~kScaleBits) | uint64_t(uint8_t(scale)) << kScaleShift;
  }
  constexpr void setNegative(bool negative) {
    top_ = (top_ & ~kNegativeBit) | (negative ? kNegativeBit : 0);
  }

  uint64_t low_ = 0;
  uint64_t top_ = 0;
};
static_assert(sizeof(Decimal) == 16);

}  // namespace qv
