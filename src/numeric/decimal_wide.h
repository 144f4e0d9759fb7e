#pragma once
// Unsigned integers of up to 192 bits for the intermediate results of decimal
// arithmetic: a product of two 96-bit mantissas, a mantissa aligned to a larger
// scale, a remainder scaled up for the next quotient digits. Internal to the
// numeric layer.

#include <array>
#include <bit>
#include <cstdint>

#include "numeric/decimal.h"

namespace qv::wide {

inline constexpr uint64_t low64(uint128 v) { return uint64_t(v); }
inline constexpr uint64_t high64(uint128 v) { return uint64_t(v >> 64); }

inline constexpr const std::array<uint128, 39>& kPow10 = kWholePowersOfTen;

// (hi:lo) / d for hi < d, so that the quotient fits 64 bits: one hardware divide.
inline uint64_t divStep(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rem) {
#if defined(__x86_64__)
  uint64_t q;
  __asm__("divq %[d]" : "=a"(q), "=d"(rem) : [d] "r"(d), "a"(lo), "d"(hi));
  return q;
#else
  uint128 n = uint128(hi) << 64 | lo;
  rem = uint64_t(n % d);
  return uint64_t(n / d);
#endif
}

// 128 by 64 bits without the generic library division.
inline uint128 div128by64(uint128 n, uint64_t d, uint64_t& rem) {
  uint64_t hi = high64(n);
  uint64_t qHigh = 0;
  if (hi >= d) {
    qHigh = hi / d;
    hi %= d;
  }
  uint64_t qLow = divStep(hi, low64(n), d, rem);
  return uint128(qHigh) << 64 | qLow;
}

// A divisor below 2^64 prepared for division by multiplication (Moller and Granlund,
// "Improved division by invariant integers"): the divisor shifted so its top bit is
// set, and floor((2^128 - 1) / that) - 2^64.
struct Reciprocal {
  uint64_t divisor = 0;
  uint64_t inverse = 0;
  int shift = 0;
};

constexpr Reciprocal makeReciprocal(uint64_t d) {
  int shift = std::countl_zero(d);
  uint64_t normalised = d << shift;
  uint64_t inverse = uint64_t(~uint128(0) / normalised - (uint128(1) << 64));
  return {normalised, inverse, shift};
}

constexpr std::array<Reciprocal, 20> makePowerOfTenReciprocals() {
  std::array<Reciprocal, 20> r{};
  for (size_t k = 1; k < r.size(); ++k) r[k] = makeReciprocal(uint64_t(kPow10[k]));
  return r;
}
// kPow10Reciprocal[k] divides by 10^k, 1 <= k <= 19.
inline constexpr std::array<Reciprocal, 20> kPow10Reciprocal = makePowerOfTenReciprocals();

// (u1:u0) / divisor for u1 < divisor, both as prepared (already shifted).
inline uint64_t divStep(uint64_t u1, uint64_t u0, const Reciprocal& r, uint64_t& rem) {
  uint128 q = uint128(r.inverse) * u1 + (uint128(u1) << 64 | u0);
  uint64_t q1 = high64(q) + 1;
  uint64_t q0 = low64(q);
  uint64_t rest = u0 - q1 * r.divisor;
  if (rest > q0) {
    --q1;
    rest += r.divisor;
  }
  if (rest >= r.divisor) {
    ++q1;
    rest -= r.divisor;
  }
  rem = rest;
  return q1;
}

// Limb i of x shifted left by `shift` (0..63) bits, for the limbs below `count`.
inline uint64_t shiftedLimb(const uint64_t* x, int i, int shift) {
  uint64_t v = x[i] << shift;
  if (shift != 0 && i > 0) v |= x[i - 1] >> (64 - shift);
  return v;
}

// x /= divisor over `count` limbs (least significant first), giving the remainder.
inline uint64_t divideLimbs(uint64_t* x, int count, const Reciprocal& r) {
  int shift = r.shift;
  uint64_t rem = shift == 0 ? 0 : x[count - 1] >> (64 - shift);
  uint64_t next = shiftedLimb(x, count - 1, shift);
  for (int i = count - 1; i >= 0; --i) {
    uint64_t limb = next;
    if (i > 0) next = shiftedLimb(x, i - 1, shift);
    x[i] = divStep(rem, limb, r, rem);
  }
  return rem >> shift;
}

inline uint128 divide128(uint128 x, const Reciprocal& r, uint64_t& rem) {
  int shift = r.shift;
  uint64_t lo = low64(x), hi = high64(x);
  uint64_t top = 0, u1 = hi, u0 = lo;
  if (shift != 0) {
    top = hi >> (64 - shift);
    u1 = hi << shift | lo >> (64 - shift);
    u0 = lo << shift;
  }
  uint64_t qHigh = divStep(top, u1, r, top);
  uint64_t qLow = divStep(top, u0, r, top);
  rem = top >> shift;
  return uint128(qHigh) << 64 | qLow;
}

// The upper 128 bits of the 256-bit product a * b. The middle column is added in
// 64-bit halves: GCC's code for the same sums in 128 bits goes through memory.
inline uint128 multiplyHigh(uint128 a, uint128 b) {
  uint128 p00 = uint128(low64(a)) * low64(b);
  uint128 p01 = uint128(low64(a)) * high64(b);
  uint128 p10 = uint128(high64(a)) * low64(b);
  uint128 p11 = uint128(high64(a)) * high64(b);
  unsigned long long mid;
  unsigned long long carry = __builtin_uaddll_overflow(high64(p00), low64(p01), &mid);
  carry += __builtin_uaddll_overflow(mid, low64(p10), &mid);
  return p11 + high64(p01) + high64(p10) + carry;
}

// Division of any 128-bit value by 10^k (1 <= k <= 19) as a multiplication
// (Granlund and Montgomery): 10^k = 2^k * 5^k, so x / 10^k = (x >> k) / 5^k, and
// for the (128 - k)-bit numerators that leaves, m = ceil(2^(128 + shift + k) / 5^k)
// with shift = ceil(log2 5^k) - k fits 128 bits and is exact for all of them.
struct PowerOfTenMagic {
  uint128 multiplier = 0;
  int shift = 0;
};

constexpr std::array<PowerOfTenMagic, 20> makePowerOfTenMagic() {
  std::array<PowerOfTenMagic, 20> magic{};
  uint64_t five = 1;
  for (int k = 1; k < 20; ++k) {
    five *= 5;
    int log2Ceil = 64 - std::countl_zero(five - 1);
    int exponent = 128 - k + log2Ceil;  // 2^exponent / 5^k, exponent - 64 < 128
    uint128 upper = (uint128(1) << (exponent - 64)) / five;
    uint128 rest = (uint128(1) << (exponent - 64)) % five;
    uint128 floorQuotient = upper << 64 | ((rest << 64) / five);
    magic[size_t(k)] = {floorQuotient + 1, log2Ceil - k};
  }
  return magic;
}
inline constexpr std::array<PowerOfTenMagic, 20> kPow10Magic = makePowerOfTenMagic();

inline uint128 divideByPow10(uint128 x, int k, uint64_t& rem) {
  const PowerOfTenMagic& magic = kPow10Magic[size_t(k)];
  uint128 q = multiplyHigh(x >> k, magic.multiplier) >> magic.shift;
  // The remainder is below 2^64, so the low halves give it exactly.
  rem = low64(x) - low64(q) * uint64_t(kPow10[size_t(k)]);
  return q;
}

inline int bitLength(uint128 v) {
  uint64_t hi = high64(v);
  if (hi != 0) return 128 - __builtin_clzll(hi);
  uint64_t lo = low64(v);
  return lo == 0 ? 0 : 64 - __builtin_clzll(lo);
}

struct U192 {
  uint64_t w[3] = {0, 0, 0};  // least significant first

  static U192 from(uint128 v) { return U192{{low64(v), high64(v), 0}}; }
  bool fits128() const { return w[2] == 0; }
  uint128 low128() const { return uint128(w[1]) << 64 | w[0]; }
  bool isZero() const { return (w[0] | w[1] | w[2]) == 0; }
  int bitLength() const {
    return w[2] != 0 ? 192 - __builtin_clzll(w[2]) : wide::bitLength(low128());
  }
};

// a * b; the product must fit 192 bits (two 96-bit factors always do).
inline U192 multiply(uint128 a, uint128 b) {
  uint64_t a0 = low64(a), a1 = high64(a), b0 = low64(b), b1 = high64(b);
  uint128 p00 = uint128(a0) * b0;
  uint128 p01 = uint128(a0) * b1;
  uint128 p10 = uint128(a1) * b0;
  uint128 p11 = uint128(a1) * b1;
  uint128 mid = uint128(high64(p00)) + low64(p01) + low64(p10);
  uint128 top = uint128(high64(mid)) + high64(p01) + high64(p10) + p11;
  return U192{{low64(p00), low64(mid), low64(top)}};
}

inline U192 add(const U192& a, const U192& b) {
  U192 r;
  unsigned long long carry = 0;
  for (int i = 0; i < 3; ++i) {
    unsigned long long s;
    unsigned long long c1 = __builtin_uaddll_overflow(a.w[i], b.w[i], &s);
    unsigned long long c2 = __builtin_uaddll_overflow(s, carry, &s);
    r.w[i] = s;
    carry = c1 | c2;
  }
  return r;
}

// a - b for a >= b.
inline U192 subtract(const U192& a, const U192& b) {
  U192 r;
  unsigned long long borrow = 0;
  for (int i = 0; i < 3; ++i) {
    unsigned long long d;
    unsigned long long b1 = __builtin_usubll_overflow(a.w[i], b.w[i], &d);
    unsigned long long b2 = __builtin_usubll_overflow(d, borrow, &d);
    r.w[i] = d;
    borrow = b1 | b2;
  }
  return r;
}

inline int compare(const U192& a, const U192& b) {
  for (int i = 2; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

// x /= d, giving the remainder.
inline uint64_t divideSmall(U192& x, uint64_t d) {
  uint64_t rem = 0;
  for (int i = 2; i >= 0; --i) {
    if (rem == 0 && x.w[i] < d) {
      rem = x.w[i];
      x.w[i] = 0;
      continue;
    }
    x.w[i] = divStep(rem, x.w[i], d, rem);
  }
  return rem;
}

// x /= 10^k for 1 <= k <= 19, giving the remainder.
inline uint64_t dividePow10(U192& x, int k) {
  int count = x.w[2] != 0 ? 3 : x.w[1] != 0 ? 2 : 1;
  return divideLimbs(x.w, count, kPow10Reciprocal[size_t(k)]);
}

// x /= d for any d below 2^128, giving the remainder.
uint128 divide(U192& x, uint128 d);

}  // namespace qv::wide
