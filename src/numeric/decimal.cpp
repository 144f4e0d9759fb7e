// Decimal arithmetic (placeholder until it lands).
#include "numeric/decimal.h"
#include "numeric/error.h"

namespace qv {
namespace {
[[noreturn]] void notYet() { throw RunError(kInvalidCall, "not implemented"); }
}  // namespace
Decimal Decimal::fromParts(uint128 m, int s, bool n) {
  if (m > kMaxMantissa || s < 0 || s > kMaxScale) throw RunError(kOverflow);
  Decimal d; d.mantissa_ = m; d.scale_ = uint8_t(s); d.negative_ = n; return d;
}
double Decimal::toDouble() const { notYet(); }
std::string Decimal::toText() const { notYet(); }
Decimal operator+(const Decimal&, const Decimal&) { notYet(); }
Decimal operator-(const Decimal&, const Decimal&) { notYet(); }
Decimal operator*(const Decimal&, const Decimal&) { notYet(); }
Decimal operator/(const Decimal&, const Decimal&) { notYet(); }
int Decimal::compare(const Decimal&, const Decimal&) { notYet(); }
Decimal Decimal::floor() const { notYet(); }
Decimal Decimal::truncate() const { notYet(); }
}  // namespace qv
