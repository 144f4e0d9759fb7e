#include "numeric/decimal_wide.h"

namespace qv::wide {

namespace {

// One quotient limb of (u[2]:u[1]:u[0]) / (v1:v0), v normalised (top bit of v1 set)
// and u[2]:u[1] below v. The remainder is left in u[1]:u[0].
uint64_t divideStep3by2(uint64_t* u, uint64_t v1, uint64_t v0) {
  uint128 num = uint128(u[2]) << 64 | u[1];
  uint128 qHat = num / v1;
  uint128 rHat = num - qHat * v1;
  constexpr uint128 kLimb = uint128(1) << 64;
  while (qHat >= kLimb || qHat * v0 > (rHat << 64 | u[0])) {
    --qHat;
    rHat += v1;
    if (rHat >= kLimb) break;
  }
  uint64_t q = uint64_t(qHat);
  uint128 pLow = uint128(q) * v0;
  uint128 pHigh = uint128(q) * v1 + high64(pLow);
  U192 current{{u[0], u[1], u[2]}};
  U192 product{{low64(pLow), low64(pHigh), high64(pHigh)}};
  if (compare(current, product) < 0) {
    // The estimate was one too large: Knuth's rare add-back case.
    --q;
    product = subtract(product, U192{{v0, v1, 0}});
  }
  U192 rest = subtract(current, product);
  u[0] = rest.w[0];
  u[1] = rest.w[1];
  u[2] = rest.w[2];
  return q;
}

}  // namespace

uint128 divide(U192& x, uint128 d) {
  if (high64(d) == 0) return divideSmall(x, low64(d));
  int shift = __builtin_clzll(high64(d));
  uint128 v = d << shift;
  uint64_t u[4];
  if (shift == 0) {
    u[0] = x.w[0];
    u[1] = x.w[1];
    u[2] = x.w[2];
    u[3] = 0;
  } else {
    u[0] = x.w[0] << shift;
    u[1] = x.w[1] << shift | x.w[0] >> (64 - shift);
    u[2] = x.w[2] << shift | x.w[1] >> (64 - shift);
    u[3] = x.w[2] >> (64 - shift);
  }
  uint64_t qHigh = divideStep3by2(u + 1, high64(v), low64(v));
  uint64_t qLow = divideStep3by2(u, high64(v), low64(v));
  x = U192{{qLow, qHigh, 0}};
  return (uint128(u[1]) << 64 | u[0]) >> shift;
}

}  // namespace qv::wide
