// Variant conversions and arithmetic with the reference's result kinds.
#include "numeric/variant.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/error.h"
#include "numeric/text.h"

namespace qv {
namespace {

using Kind = Variant::Kind;

// Empty counts as an integer here, so arithmetic and comparisons treat it as a zero; integerValue
// supplies that 0 through its default branch.
bool isInteger(Kind k) { return k == Kind::Empty || k == Kind::Int16 || k == Kind::Int32; }

int64_t integerValue(const Variant& v) {
  switch (v.kind()) {
    case Kind::Int16:
      return v.asInt16();
    case Kind::Int32:
      return v.asInt32();
    default:
      return 0;
  }
}

// An integer result in the wider kind of the operands, promoted to the next kind
// (16-bit to 32-bit to double) when it does not fit.
Variant integerResult(int64_t r, Kind a, Kind b) {
  // The result never narrows: two Int32 operands giving 5 stay Int32, while Int16 30000 + 10000 =
  // 40000 moves up to Int32. Empty doesn't widen, so Empty with Int16 stays Int16 when it fits.
  const bool wide = a == Kind::Int32 || b == Kind::Int32;
  if (!wide && r >= INT16_MIN && r <= INT16_MAX) return Variant::int16(int16_t(r));
  if (r >= INT32_MIN && r <= INT32_MAX) return Variant::int32(int32_t(r));
  return Variant(double(r));
}

bool eitherIs(const Variant& a, const Variant& b, Kind k) { return a.kind() == k || b.kind() == k; }

// Nearest integer of a decimal, halves to even, computed on the exact value.
int64_t roundedDecimal(const Decimal& d) {
  uint128 m = d.mantissa();
  if (d.scale() > 0) {
    // unit becomes 10^scale, so q is the whole part and r the dropped digits. For 2.5 (mantissa
    // 25, scale 1), q = 2 and r = 5 equals half; q is even, so the result is 2. For 3.5, q = 3 is
    // odd and goes up to 4.
    uint128 unit = 1;
    for (int i = 0; i < d.scale(); ++i) unit *= 10;
    uint128 q = m / unit;
    uint128 r = m % unit;
    uint128 half = unit / 2;
    if (r > half || (r == half && (q & 1))) ++q;
    m = q;
  }
  // The mantissa can be wider than 64 bits, so the range is tested before the cast, and on the
  // magnitude, before the sign is applied.
  if (m > uint128(INT64_MAX)) throw RunError(kOverflow);
  return d.negative() ? -int64_t(m) : int64_t(m);
}

template <typename Int>
Int checkedInteger(int64_t v) {
  if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max()) {
    throw RunError(kOverflow);
  }
  return Int(v);
}

template <typename Int>
Int roundedDouble(double v) {
  // Rounds in the current floating-point mode, by default halves to even: 2.5 gives 2, 3.5 gives
  // 4.
  double r = std::nearbyint(v);
  // The range is tested after rounding, so for int16_t 32767.4 passes and 32767.5 becomes 32768
  // and overflows. The negated form also sends NaN to kOverflow. Both limits must be exact as
  // doubles, which holds for 16 and 32 bits but not for a 64-bit maximum.
  if (!(r >= double(std::numeric_limits<Int>::min()) &&
        r <= double(std::numeric_limits<Int>::max()))) {
    throw RunError(kOverflow);
  }
  return Int(r);
}

template <typename Int>
Int roundedVariant(const Variant& v) {
  switch (v.kind()) {
    case Kind::Empty:
      return 0;
    case Kind::Int16:
    case Kind::Int32:
      return checkedInteger<Int>(integerValue(v));
    case Kind::Double:
      return roundedDouble<Int>(v.asDouble());
    case Kind::Decimal:
      return checkedInteger<Int>(roundedDecimal(v.asDecimal()));
    case Kind::Text:
      return roundedDouble<Int>(textToNumber(v.asText()));
  }
  return 0;
}

}  // namespace

// Text goes straight to a decimal without passing through a double, so it isn't first rounded to a
// double's precision.
Decimal toDecimal(const Variant& v) {
  switch (v.kind()) {
    case Kind::Empty:
      return Decimal();
    case Kind::Int16:
      return Decimal::fromInt(v.asInt16());
    case Kind::Int32:
      return Decimal::fromInt(v.asInt32());
    case Kind::Double:
      return Decimal::fromDouble(v.asDouble());
    case Kind::Decimal:
      return v.asDecimal();
    case Kind::Text:
      return Decimal::fromText(v.asText());
  }
  return Decimal();
}

double toDouble(const Variant& v) {
  switch (v.kind()) {
    case Kind::Empty:
      return 0;
    case Kind::Int16:
      return v.asInt16();
    case Kind::Int32:
      return v.asInt32();
    case Kind::Double:
      return v.asDouble();
    case Kind::Decimal:
      return v.asDecimal().toDouble();
    case Kind::Text:
      return textToNumber(v.asText());
  }
  return 0;
}

int16_t toInt16(const Variant& v) { return roundedVariant<int16_t>(v); }
int32_t toInt32(const Variant& v) { return roundedVariant<int32_t>(v); }
int16_t toInt16(double v) { return roundedDouble<int16_t>(v); }
int32_t toInt32(double v) { return roundedDouble<int32_t>(v); }

// The order of the tests decides the result: a Decimal on either side wins even over Text, two
// Texts join ("1" + "2" is "12"), and Text with Empty comes back unchanged. Text with a number is
// read as a number, so "3" + 4 is the double 7.
Variant add(const Variant& a, const Variant& b) {
  if (eitherIs(a, b, Kind::Decimal)) {
    // Converting the left operand in its own statement fixes the order, so when both conversions
    // fail the left one's error is raised.
    Decimal x = toDecimal(a);
    return x + toDecimal(b);
  }
  if (a.kind() == Kind::Text && b.kind() == Kind::Text) return Variant(a.asText() + b.asText());
  if (a.kind() == Kind::Text && b.isEmpty()) return a;
  if (b.kind() == Kind::Text && a.isEmpty()) return b;
  if (isInteger(a.kind()) && isInteger(b.kind())) {
    return integerResult(integerValue(a) + integerValue(b), a.kind(), b.kind());
  }
  // Double results leave the range as infinities, without an error.
  double x = toDouble(a);
  return x + toDouble(b);
}

Variant subtract(const Variant& a, const Variant& b) {
  if (eitherIs(a, b, Kind::Decimal)) {
    Decimal x = toDecimal(a);
    return x - toDecimal(b);
  }
  if (isInteger(a.kind()) && isInteger(b.kind())) {
    return integerResult(integerValue(a) - integerValue(b), a.kind(), b.kind());
  }
  double x = toDouble(a);
  return x - toDouble(b);
}

Variant multiply(const Variant& a, const Variant& b) {
  if (eitherIs(a, b, Kind::Decimal)) {
    Decimal x = toDecimal(a);
    return x * toDecimal(b);
  }
  if (isInteger(a.kind()) && isInteger(b.kind())) {
    // Two 32-bit factors give at most 2^62 in magnitude, so the 64-bit product can't overflow
    // before integerResult picks its kind.
    return integerResult(integerValue(a) * integerValue(b), a.kind(), b.kind());
  }
  double x = toDouble(a);
  return x * toDouble(b);
}

Variant divide(const Variant& a, const Variant& b) {
  // Comes before any conversion, so an Empty divisor raises this error whatever the dividend is,
  // rather than counting as zero.
  if (b.isEmpty()) throw RunError(kBadVariantType);
  if (eitherIs(a, b, Kind::Decimal)) {
    Decimal x = toDecimal(a);
    return x / toDecimal(b);
  }
  // Integers have no path of their own here: 6 / 2 gives the double 3.
  double x = toDouble(a);
  double y = toDouble(b);
  // 0 / 0 raises kOverflow, 5 / 0 raises kDivisionByZero.
  if (y == 0) throw RunError(x == 0 ? kOverflow : kDivisionByZero);
  return x / y;
}

// Unlike add, these keep the operand type: 32767 + 1 in 16 bits raises kOverflow instead of moving
// to 32 bits. The sum is formed in 64 bits so that it can be checked before narrowing.
int16_t addInteger(int16_t a, int16_t b) { return checkedInteger<int16_t>(int64_t(a) + b); }
int32_t addInteger(int32_t a, int32_t b) { return checkedInteger<int32_t>(int64_t(a) + b); }
int16_t subtractInteger(int16_t a, int16_t b) { return checkedInteger<int16_t>(int64_t(a) - b); }
int32_t subtractInteger(int32_t a, int32_t b) { return checkedInteger<int32_t>(int64_t(a) - b); }

double rawPower(double a, double b) {
  double r = std::pow(a, b);
  // The reference's NaN is the negative quiet one.
  return std::isnan(r) ? std::bit_cast<double>(uint64_t(0xfff8000000000000)) : r;
}

namespace {

// Only a type mismatch changes its number; other errors, such as kOverflow from a huge text, pass
// on unchanged.
double powerOperand(const Variant& v) {
  try {
    return toDouble(v);
  } catch (const RunError& e) {
    if (e.number() == kTypeMismatch) throw RunError(kAutomationError);
    throw;
  }
}

}  // namespace

Variant rawPower(const Variant& a, const Variant& b) {
  double x = powerOperand(a);
  double y = powerOperand(b);
  return rawPower(x, y);
}

double power(const Variant& a, const Variant& b) {
  double x = toDouble(a);
  double y = toDouble(b);
  double r;
  // A true return gives r as it is, bypassing pow and both error checks below.
  if (exactWholePower(x, y, r)) return r;
  r = std::pow(x, y);
  // A negative base with a fractional exponent, such as -8 to the power 0.5, has no real result. A
  // NaN that came in as an operand is returned without an error.
  if (std::isnan(r) && x < 0 && std::isfinite(y)) throw RunError(kInvalidCall);
  if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) throw RunError(kOverflow);
  return r;
}

namespace {

// Reduces a text comparison's result, whose size is unspecified, to -1, 0 or 1.
int sign(double v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

template <typename T>
int threeWay(const T& x, const T& y) {
  return x < y ? -1 : y < x ? 1 : 0;
}

// A double beyond the decimal range lies beyond every decimal on its side.
int compareDecimalWith(const Decimal& d, const Variant& other) {
  if (other.kind() == Kind::Double) {
    double v = other.asDouble();
    // The bound is 2^96, one above the largest 96-bit mantissa. The negated test also catches NaN,
    // which then ranks below every decimal, and keeps such values away from fromDouble.
    if (!(std::fabs(v) < 79228162514264337593543950336.0)) return v > 0 ? -1 : 1;
    return Decimal::compare(d, Decimal::fromDouble(v));
  }
  return Decimal::compare(d, toDecimal(other));
}

}  // namespace

int compare(const Variant& a, const Variant& b) {
  if (a.kind() == Kind::Decimal) return compareDecimalWith(a.asDecimal(), b);
  // With the decimal on the right the operands are swapped, so the sign is turned back.
  if (b.kind() == Kind::Decimal) return -compareDecimalWith(b.asDecimal(), a);
  if (isInteger(a.kind()) && isInteger(b.kind())) return threeWay(integerValue(a), integerValue(b));
  // Two texts compare as texts; a text against a number is read as a number.
  if (a.kind() == Kind::Text && b.kind() == Kind::Text) return sign(a.asText().compare(b.asText()));
  // What remains includes Text against Empty or a number: "0" equals Empty, and text that is no
  // number raises kTypeMismatch.
  double x = toDouble(a);
  return threeWay(x, toDouble(b));
}

}  // namespace qv
