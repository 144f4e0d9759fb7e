#pragma once
// PackedDecimal: a Decimal in the 16 bytes its parts need (a Decimal takes 32 for its
// 128-bit mantissa's alignment), for the buffers the Insight window writes every step
// of a watched run: they sweep half as much memory. unpacked() gives back the same
// decimal, stored form and all.

#include <cstdint>

#include "numeric/decimal.h"

namespace qv {

struct PackedDecimal {
  uint64_t low = 0;
  uint32_t high = 0;  // the mantissa's bits 64..95
  uint8_t scale = 0;
  bool negative = false;

  PackedDecimal() = default;
  explicit PackedDecimal(const Decimal& d)
      : low(uint64_t(d.mantissa())),
        high(uint32_t(d.mantissa() >> 64)),
        scale(uint8_t(d.scale())),
        negative(d.negative()) {}
  Decimal unpacked() const {
    return Decimal::fromPartsUnchecked(uint128(high) << 64 | low, scale, negative);
  }
};
static_assert(sizeof(PackedDecimal) == 16);

}  // namespace qv
