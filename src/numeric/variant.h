#pragma once
// Variant: a tagged value of one of the kinds the series arithmetic mixes. The
// operations follow the reference platform's variant arithmetic: result kinds,
// integer overflow promotion, decimal when either side is decimal.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "numeric/decimal.h"

namespace qv {

class Variant {
 public:
  enum class Kind : uint8_t { Empty, Int16, Int32, Double, Decimal, Text };

  Variant() = default;  // empty, counts as 0
  static Variant int16(int16_t v) { return Variant(std::in_place_index<1>, v); }
  static Variant int32(int32_t v) { return Variant(std::in_place_index<2>, v); }
  Variant(double v) : value_(v) {}                  // NOLINT: implicit like the runtime's
  Variant(const Decimal& v) : value_(v) {}          // NOLINT
  Variant(std::string v) : value_(std::move(v)) {}  // NOLINT
  static Variant text(std::string_view v) { return Variant(std::string(v)); }

  // A decimal stored in place when the variant holds one already, as a run's state
  // does at every step: without the temporary variant of the implicit conversion,
  // whose copy of the decimal goes through memory.
  Variant& operator=(Decimal v) {
    if (Decimal* held = std::get_if<4>(&value_))
      *held = v;
    else
      value_.emplace<4>(v);
    return *this;
  }
  Variant(const Variant&) = default;
  Variant(Variant&&) = default;
  Variant& operator=(const Variant&) = default;
  Variant& operator=(Variant&&) = default;
  ~Variant() = default;

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool isEmpty() const { return kind() == Kind::Empty; }

  // Raw access; the kind must match.
  int16_t asInt16() const { return std::get<1>(value_); }
  int32_t asInt32() const { return std::get<2>(value_); }
  double asDouble() const { return std::get<3>(value_); }
  const Decimal& asDecimal() const { return std::get<4>(value_); }
  const std::string& asText() const { return std::get<5>(value_); }

 private:
  using Storage = std::variant<std::monostate, int16_t, int32_t, double, Decimal, std::string>;
  // Built in place: moving a whole Storage in trips a false uninitialised-use warning.
  template <size_t I, typename T>
  Variant(std::in_place_index_t<I> index, T v) : value_(index, v) {}
  Storage value_;
};

// Conversions. Text is read as by the text-to-number rules (kTypeMismatch when it is
// no number); empty counts as 0.
Decimal toDecimal(const Variant& v);  // kOverflow beyond the decimal range
// The decimal a variant holds, in place; any other kind converted by toDecimal into
// `converted`, which the result then names.
inline const Decimal& toDecimal(const Variant& v, Decimal& converted) {
  if (v.kind() == Variant::Kind::Decimal) return v.asDecimal();
  converted = toDecimal(v);
  return converted;
}
double toDouble(const Variant& v);
int16_t toInt16(const Variant& v);  // nearest, halves to even; kOverflow outside
int32_t toInt32(const Variant& v);  // nearest, halves to even; kOverflow outside
int16_t toInt16(double v);
int32_t toInt32(double v);

// The variant operations, with the reference's result kinds.
Variant add(const Variant& a, const Variant& b);
Variant subtract(const Variant& a, const Variant& b);
Variant multiply(const Variant& a, const Variant& b);
Variant divide(const Variant& a, const Variant& b);  // kDivisionByZero, kBadVariantType

// The program's own arithmetic on 16/32-bit integer values: kOverflow past the range
// (the variant operations above promote to the next kind instead).
int16_t addInteger(int16_t a, int16_t b);
int32_t addInteger(int32_t a, int32_t b);
int16_t subtractInteger(int16_t a, int16_t b);
int32_t subtractInteger(int32_t a, int32_t b);

// The reference's raw power of two doubles (inf, NaN, no error) and of variants
// (operands converted to double; text no number: kAutomationError).
double rawPower(double a, double b);
Variant rawPower(const Variant& a, const Variant& b);
// The program's power a ^ b: both sides as doubles (text read as a number,
// kTypeMismatch when it is none), kInvalidCall for a negative base with a fractional
// exponent, kOverflow when the result leaves the double range.
double power(const Variant& a, const Variant& b);
// A whole base to a small whole exponent by repeated multiplication, as power() takes
// it. While the product of two whole numbers stays below 2^53 it is exact, and so is
// pow's result for a representable power; past that (false) power() takes pow. Runs
// take n ^ 2 of natural numbers at every step.
inline bool exactWholePower(double x, double y, double& result) {
  if (!(y >= 1 && y <= 64) || double(int(y)) != y) return false;
  if (!(x < 0x1p53 && x > -0x1p53) || double(int64_t(x)) != x) return false;
  double r = x;
  for (int k = int(y); k > 1; --k) {
    r *= x;
    if (!(r < 0x1p53 && r > -0x1p53)) return false;
  }
  result = r;
  return true;
}

// The decimal of the double pow gives for a power whose exact value is the whole
// number s, from 2^53 to below 2^62 and held by no double, where that decimal does not
// depend on pow's rounding. pow is within 0.54 of a unit of the last place (the
// C library's own bound, sysdeps/ieee754/dbl-64/e_pow.c), so its double is the one
// nearest s where s lies less than 0.46 of a unit from it (an odd square from 2^54 to
// 2^57 always), and one of the two beside s otherwise: there the answer holds where
// both convert to the same decimal. False otherwise (and for s held), where only pow
// can tell.
inline bool wholeBesideDoubles(uint64_t s, Decimal& d) {
  const int spacingBits = 64 - __builtin_clzll(s) - 53;
  if (spacingBits <= 0) return false;
  const uint64_t unit = uint64_t(1) << spacingBits, below = s & ~(unit - 1), off = s - below;
  if (off == 0) return false;
  const uint64_t apart = off < unit - off ? off : unit - off;
  if (apart * 100 < unit * 46) {
    d = Decimal::fromLargeWholeDouble(double(off < unit - off ? below : below + unit));
    return true;
  }
  const Decimal down = Decimal::fromLargeWholeDouble(double(below));
  if (!down.identical(Decimal::fromLargeWholeDouble(double(below + unit)))) return false;
  d = down;
  return true;
}

// power(x, y) as a decimal (fromDouble of it) for a whole x from 1 and a whole y from
// 1 to 64 whose power is a whole number from 2^53 to below 2^62 (a prime's square
// from the 5.45 * 10^6-th prime on): without pow where wholeBesideDoubles tells it (for
// a prime's square, about nineteen in twenty from 2^53 to 2^54 and all from there to
// 2^57), else from pow's own double, as power() takes it there. False for a power
// outside that range (power() then decides).
inline bool wholePowerAsDecimal(double x, double y, Decimal& d) {
  if (!(y >= 1 && y <= 64) || double(int(y)) != y) return false;
  if (!(x >= 1 && x < 0x1p62) || double(uint64_t(x)) != x) return false;
  constexpr uint128 kLimit = uint128(1) << 62;
  const uint64_t base = uint64_t(x);
  uint128 s = base;
  for (int k = int(y); k > 1; --k) {
    s *= base;
    if (s >= kLimit) return false;
  }
  if (s < (uint128(1) << 53)) return false;
  if (!wholeBesideDoubles(uint64_t(s), d)) d = Decimal::fromDouble(rawPower(x, y));
  return true;
}

// -1, 0, 1. A decimal with a double or an integer: the other side becomes a decimal
// first; a double beyond the decimal range counts as beyond every decimal.
int compare(const Variant& a, const Variant& b);

}  // namespace qv
