// Decimal from double and from text (placeholder until the conversions land).
#include "numeric/decimal.h"
#include "numeric/error.h"

namespace qv {
Decimal Decimal::fromDouble(double) { throw RunError(kInvalidCall, "not implemented"); }
Decimal Decimal::fromText(std::string_view, Locale) { throw RunError(kInvalidCall, "not implemented"); }
int Decimal::compareWithDouble(const Decimal& a, double b) { return compare(a, fromDouble(b)); }
}  // namespace qv
