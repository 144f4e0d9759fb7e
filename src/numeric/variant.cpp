// Variant arithmetic (placeholder until it lands).
#include "numeric/variant.h"
#include "numeric/error.h"

namespace qv {
namespace {
[[noreturn]] void notYet() { throw RunError(kInvalidCall, "not implemented"); }
}  // namespace
Decimal toDecimal(const Variant&) { notYet(); }
double toDouble(const Variant&) { notYet(); }
int16_t toInt16(const Variant&) { notYet(); }
int32_t toInt32(const Variant&) { notYet(); }
int16_t toInt16(double) { notYet(); }
int32_t toInt32(double) { notYet(); }
Variant add(const Variant&, const Variant&) { notYet(); }
Variant subtract(const Variant&, const Variant&) { notYet(); }
Variant multiply(const Variant&, const Variant&) { notYet(); }
Variant divide(const Variant&, const Variant&) { notYet(); }
double rawPower(double, double) { notYet(); }
Variant rawPower(const Variant&, const Variant&) { notYet(); }
double power(const Variant&, const Variant&) { notYet(); }
int compare(const Variant&, const Variant&) { notYet(); }
}  // namespace qv
