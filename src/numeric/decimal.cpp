#include "numeric/decimal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_WIDE_TEXT 1
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "numeric/decimal_wide.h"
#include "numeric/error.h"

namespace qv {
namespace {

using wide::kPow10;
using wide::U192;

constexpr uint128 kMax = Decimal::kMaxMantissa;
constexpr uint128 kAll128 = ~uint128(0);
constexpr uint128 k32Bits = uint128(1) << 32;
constexpr uint128 k64Bits = uint128(1) << 64;

// Multiplying by 10^k stays within 128 bits for mantissas up to kMul128Limit[k].
constexpr std::array<uint128, 39> makeMulLimits() {
  std::array<uint128, 39> limits{};
  for (size_t k = 0; k < limits.size(); ++k) limits[k] = kAll128 / kPow10[k];
  return limits;
}
constexpr std::array<uint128, 39> kMul128Limit = makeMulLimits();

// The largest mantissa that still fits after appending k digits.
constexpr std::array<uint128, 29> makeFitLimits() {
  std::array<uint128, 29> limits{};
  for (size_t k = 0; k < limits.size(); ++k) limits[k] = kMax / kPow10[k];
  return limits;
}
constexpr std::array<uint128, 29> kFitLimit = makeFitLimits();

constexpr std::array<double, 29> kPow10Double = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28};

struct Parts {
  uint128 mantissa;
  int scale;
  bool negative;
};

// What the rounding of a quotient by a power of ten needs to know about the
// dropped digits: the remainder of the last (most significant) chunk divided off
// and whether anything below it was nonzero.
struct DroppedDigits {
  uint64_t topRemainder = 0;
  uint64_t topDivisor = 0;
  bool sticky = false;

  void drop(U192& x, int digits) {
    while (digits > 0) {
      int chunk = std::min(digits, 19);
      uint64_t divisor = uint64_t(kPow10[chunk]);
      sticky |= topRemainder != 0;
      topRemainder = wide::dividePow10(x, chunk);
      topDivisor = divisor;
      digits -= chunk;
    }
  }
  // Nearest, ties to even.
  bool roundsUp(bool odd) const {
    uint64_t half = topDivisor / 2;
    if (topRemainder != half) return topRemainder > half;
    return topDivisor != 0 && (sticky || odd);
  }
};

// The magnitude x at scale `scale` (which may pass 28) rounded to the largest scale
// <= 28 whose mantissa fits 96 bits. kOverflow when even scale 0 does not fit.
[[gnu::noinline]] Parts fitWide(U192 x, int scale, bool negative) {
  int drop = std::max(0, scale - Decimal::kMaxScale);
  int bits = x.bitLength();
  // x >= 2^(bits-1): fewer digits than this cannot bring it below 2^96.
  if (bits > 96) drop = std::max(drop, (bits - 97) * 30102 / 100000 + 1);
  DroppedDigits dropped;
  dropped.drop(x, drop);
  for (;;) {
    if (drop > scale) throw RunError(kOverflow);
    if (x.fits128() && x.low128() <= kMax) {
      uint128 q = x.low128();
      if (dropped.roundsUp(q & 1)) ++q;
      if (q <= kMax) return {q, scale - drop, negative};
    }
    dropped.drop(x, 1);
    ++drop;
  }
}

// x / 10^K by the compiler's multiplication for a constant divisor; the table picks K
// at run time.
template <size_t K>
uint64_t divideByPow10(uint64_t x) {
  return x / uint64_t(kPow10[K]);
}
template <size_t... K>
constexpr std::array<uint64_t (*)(uint64_t), sizeof...(K)> makeDividers(std::index_sequence<K...>) {
  return {&divideByPow10<K>...};
}
constexpr auto kDivideByPow10 = makeDividers(std::make_index_sequence<20>());

constexpr std::array<uint64_t, 20> makeHalves() {
  std::array<uint64_t, 20> halves{};
  for (size_t k = 1; k < halves.size(); ++k) halves[k] = uint64_t(kPow10[k] / 2);
  return halves;
}
constexpr std::array<uint64_t, 20> kHalfPow10 = makeHalves();

// fitWide for a magnitude within 128 bits, on 64-bit limbs in registers.
[[gnu::always_inline]] inline Parts fitNarrow(uint128 x, int scale, bool negative) {
  int drop = std::max(0, scale - Decimal::kMaxScale);
  int bits = wide::bitLength(x);
  if (bits > 96) drop = std::max(drop, (bits - 97) * 30102 / 100000 + 1);
  for (;; ++drop) {
    if (drop > scale) throw RunError(kOverflow);
    if (drop > 19) return fitWide(U192::from(x), scale, negative);
    if (drop == 0) {
      if (x <= kMax) return {x, scale, negative};
      continue;
    }
    uint64_t rem;
    uint128 q;
    if (wide::high64(x) == 0) {
      uint64_t v = wide::low64(x);
      uint64_t q64 = kDivideByPow10[size_t(drop)](v);
      rem = v - q64 * uint64_t(kPow10[size_t(drop)]);
      q = q64;
    } else {
      q = wide::divideByPow10(x, drop, rem);
    }
    if (q > kMax) continue;
    // Nearest, ties to even: above half, or at half with an odd quotient.
    uint64_t up = rem + uint64_t(q & 1) > kHalfPow10[size_t(drop)] ? 1 : 0;
    q += up;
    if (q <= kMax) return {q, scale - drop, negative};
  }
}

inline Parts fit(uint128 x, int scale, bool negative) {
  if (x <= kMax && scale <= Decimal::kMaxScale) [[likely]]
    return {x, scale, negative};
  return fitNarrow(x, scale, negative);
}

inline Parts fit(const U192& x, int scale, bool negative) {
  if (x.fits128()) return fit(x.low128(), scale, negative);
  return fitWide(x, scale, negative);
}

// A zero sum or difference. Its sign follows the reference: with equal scales the
// left operand's; otherwise the smaller-scale operand's, except that two zeros give
// the larger-scale operand's.
bool zeroSumSign(bool bothZero, int sa, bool na, int sb, bool nb) {
  if (sa == sb) return na;
  bool aHasSmallerScale = sa < sb;
  return aHasSmallerScale != bothZero ? na : nb;
}

// The sum of magnitudes that only meet beyond 128 bits once aligned.
[[gnu::noinline]] Parts addWide(uint128 ma, int sa, bool na, uint128 mb, int sb, bool nb) {
  int scale = std::max(sa, sb);
  U192 wx = sa < sb ? wide::multiply(ma, kPow10[sb - sa]) : U192::from(ma);
  U192 wy = sb < sa ? wide::multiply(mb, kPow10[sa - sb]) : U192::from(mb);
  if (na == nb) return fitWide(wide::add(wx, wy), scale, na);
  return wide::compare(wx, wy) > 0 ? fit(wide::subtract(wx, wy), scale, na)
                                   : fit(wide::subtract(wy, wx), scale, nb);
}

// a + b with b's sign given separately, so subtraction is addition of -b.
[[gnu::always_inline]] inline Parts addParts(uint128 ma, int sa, bool na, uint128 mb, int sb,
                                             bool nb) {
  int scale = sa;
  uint128 x = ma, y = mb;
  if (sa < sb) {
    if (ma > kMul128Limit[sb - sa]) return addWide(ma, sa, na, mb, sb, nb);
    x = ma * kPow10[sb - sa];
    scale = sb;
  } else if (sb < sa) {
    if (mb > kMul128Limit[sa - sb]) return addWide(ma, sa, na, mb, sb, nb);
    y = mb * kPow10[sa - sb];
  }
  if (na == nb) {
    uint128 sum = x + y;
    if (sum < x) [[unlikely]]
      return addWide(ma, sa, na, mb, sb, nb);
    if (sum == 0) return {0, scale, zeroSumSign(true, sa, na, sb, nb)};
    return fit(sum, scale, na);
  }
  if (x > y) return fit(x - y, scale, na);
  if (y > x) return fit(y - x, scale, nb);
  return {0, scale, zeroSumSign(ma == 0 && mb == 0, sa, na, sb, nb)};
}

// The product of two mantissas fitted, on the 128-bit path whenever it fits there.
inline Parts fitProduct(uint128 a, uint128 b, int scale, bool negative) {
  if (wide::high64(a) == 0 && wide::high64(b) == 0) return fit(a * b, scale, negative);
  if (wide::high64(a) != 0 && wide::high64(b) != 0) {
    return fitWide(wide::multiply(a, b), scale, negative);
  }
  uint128 big = wide::high64(a) != 0 ? a : b;
  uint64_t small = wide::low64(wide::high64(a) != 0 ? b : a);
  uint128 low = uint128(wide::low64(big)) * small;
  uint128 high = uint128(wide::high64(big)) * small + wide::high64(low);
  if (wide::high64(high) == 0) return fit(high << 64 | wide::low64(low), scale, negative);
  return fitWide(U192{{wide::low64(low), wide::low64(high), wide::high64(high)}}, scale, negative);
}

[[gnu::noinline]] Parts multiplyParts(uint128 ma, int sa, bool na, uint128 mb, int sb, bool nb) {
  bool negative = na != nb;
  int scale = sa + sb;
  // The reference keeps the sign and scale of a zero product only on its path for
  // two mantissas below 2^32, and there only up to a scale sum of 47.
  bool narrow = ma < k32Bits && mb < k32Bits;
  constexpr int kNarrowScaleLimit = 47;
  if (ma == 0 || mb == 0) {
    if (narrow && scale <= kNarrowScaleLimit) {
      return {0, std::min(scale, Decimal::kMaxScale), negative};
    }
    return {0, 0, false};
  }
  Parts p = fitProduct(ma, mb, scale, negative);
  if (p.mantissa == 0 && narrow && scale > kNarrowScaleLimit) return {0, 0, false};
  return p;
}

// x / d and x % d for d below 2^96, with the 128-by-64 hardware path where it applies.
uint128 divideMod(uint128 x, uint128 d, uint128& rem) {
  if (d < k64Bits) {
    uint64_t r;
    uint128 q = wide::div128by64(x, uint64_t(d), r);
    rem = r;
    return q;
  }
  uint128 q = x / d;
  rem = x - q * d;
  return q;
}

// Decimal digits of v (at least 1).
int digitCount(uint128 v) {
  int estimate = wide::bitLength(v) * 1233 >> 12;  // floor(bits * log10(2))
  return estimate + (v >= kPow10[estimate] ? 1 : 0);
}

// Dividing a multiple of 10^digits below 2^64 by it: the low bits that must be zero,
// the inverse of 5^digits modulo 2^64 and the largest quotient a multiple gives.
struct ZeroStep {
  int digits;
  uint64_t lowBits, inverse, limit;
};
constexpr std::array<ZeroStep, 5> makeZeroSteps() {
  std::array<ZeroStep, 5> steps{};
  const int digits[] = {16, 8, 4, 2, 1};
  for (size_t i = 0; i < steps.size(); ++i) {
    uint64_t five = 1, inverse = 1;
    for (int k = 0; k < digits[i]; ++k) {
      five *= 5;
      inverse *= 0xCCCCCCCCCCCCCCCDull;  // 5 times it is 1 modulo 2^64
    }
    steps[i] = {digits[i], (uint64_t(1) << digits[i]) - 1, inverse, ~uint64_t(0) / five};
  }
  return steps;
}
constexpr std::array<ZeroStep, 5> kZeroSteps = makeZeroSteps();

// Drops trailing zeros of the mantissa while the scale stays at least minScale.
void stripZeros(uint128& m, int& scale, int minScale) {
  if (m == 0) return;
  if (wide::high64(m) == 0) {
    // 10^k divides x when the low k bits are zero and (x >> k) is a multiple of 5^k,
    // that is when (x >> k) times the inverse of 5^k modulo 2^64 is at most
    // (2^64 - 1) / 5^k; that product is then x / 10^k exactly. Taking 16, 8, 4, 2 and
    // 1 zeros where they are there and the scale allows drops them all, by selects
    // rather than branches (how many zeros a quotient ends in is hard to predict).
    uint64_t x = wide::low64(m);
    // Nine in ten quotients end in another digit than 0: one test, which a run's steps
    // predict as well as that, leaves them as they are.
    constexpr ZeroStep kOne = kZeroSteps.back();
    if ((x & 1) != 0 || (x >> 1) * kOne.inverse > kOne.limit) return;
    int room = scale - minScale;
    for (const ZeroStep& z : kZeroSteps) {
      const uint64_t shifted = x >> z.digits;
      const uint64_t quotient = shifted * z.inverse;
      const bool divides = (x & z.lowBits) == 0 && quotient <= z.limit && z.digits <= room;
      x = divides ? quotient : x;
      room -= divides ? z.digits : 0;
    }
    m = x;
    scale = minScale + room;
    return;
  }
  uint64_t rem;
  while (scale - minScale >= 8 && (m & 0xFF) == 0) {
    uint128 q = wide::divideByPow10(m, 8, rem);
    if (rem != 0) break;
    m = q;
    scale -= 8;
  }
  // The last digit from the halves (2^64 = 6 mod 10): a test that rarely succeeds,
  // so it predicts well, unlike testing the parity first.
  auto lastDigit = [](uint128 v) { return (wide::high64(v) % 10 * 6 + wide::low64(v) % 10) % 10; };
  while (scale > minScale && lastDigit(m) == 0) {
    m = wide::divideByPow10(m, 1, rem);
    --scale;
  }
}

// m / 10^k and whether the remainder is nonzero, for 0 <= k <= 28.
uint128 dividePow10(uint128 m, int k, bool& inexact) {
  uint64_t rem = 0, high = 0;
  if (k > 19) {
    m = wide::divideByPow10(m, 19, rem);
    k -= 19;
  }
  if (k > 0) m = wide::divideByPow10(m, k, high);
  inexact = (rem | high) != 0;
  return m;
}

[[gnu::always_inline]] inline Parts divideParts(uint128 ma, int sa, bool na, uint128 mb, int sb,
                                                bool nb) {
  if (mb == 0) throw RunError(kDivisionByZero);
  bool negative = na != nb;
  int minScale = std::max(0, sa - sb);
  if (ma == 0) return {0, minScale, negative};

  // The whole quotient at the smallest scale the result may have.
  int shift = std::max(0, sb - sa);
  uint128 q0 = 0, r0 = ma;
  if (shift == 0) {
    if (ma >= mb) q0 = divideMod(ma, mb, r0);
  } else if (ma <= kMul128Limit[shift]) {
    q0 = divideMod(ma * kPow10[shift], mb, r0);
  } else {
    U192 n = wide::multiply(ma, kPow10[shift]);
    r0 = wide::divide(n, mb);
    if (!n.fits128()) throw RunError(kOverflow);
    q0 = n.low128();
  }
  if (q0 > kMax) throw RunError(kOverflow);
  if (r0 == 0) return {q0, minScale, negative};

  // Append as many further digits as the 96 bits and the scale 28 allow.
  int digits = Decimal::kMaxScale - minScale;
  if (q0 != 0) digits = std::min(digits, std::max(0, 29 - digitCount(q0)));
  while (digits > 0 && q0 > kFitLimit[digits]) --digits;
  for (;;) {
    uint128 fraction = 0, rem = r0;
    if (digits > 0) {
      if (r0 <= kMul128Limit[digits]) {
        fraction = divideMod(r0 * kPow10[digits], mb, rem);
      } else {
        U192 n = wide::multiply(r0, kPow10[digits]);
        rem = wide::divide(n, mb);
        fraction = n.low128();
      }
    }
    uint128 q = q0 * kPow10[digits] + fraction;
    uint128 twice = rem << 1;
    if (twice > mb || (twice == mb && (q & 1))) ++q;
    if (q > kMax) {
      if (digits == 0) throw RunError(kOverflow);
      --digits;
      continue;
    }
    if (q == 0) return {0, 0, negative};
    int scale = minScale + digits;
    stripZeros(q, scale, minScale);
    return {q, scale, negative};
  }
}

constexpr std::array<char, 200> makeDigitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[size_t(2 * i)] = char('0' + i / 10);
    pairs[size_t(2 * i + 1)] = char('0' + i % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> kDigitPairs = makeDigitPairs();

constexpr int kDigitBuffer = 32;  // 10^32 > 2^96

#if defined(__SSE2__)
// Eight digits of v < 10^8 at once, one per 16-bit lane: v splits into two halves
// of four digits, each lane then divides its half by 1000, 100, 10 or 1 (multiplying
// by a reciprocal and shifting), and a lane less ten times its left neighbour is
// its digit.
inline __m128i eightDigits(uint32_t v) {
  const __m128i value = _mm_cvtsi32_si128(int(v));
  const __m128i high = _mm_srli_epi64(_mm_mul_epu32(value, _mm_set1_epi32(int(0xd1b71759))), 45);
  const __m128i low = _mm_sub_epi32(value, _mm_mul_epu32(high, _mm_set1_epi32(10000)));
  const __m128i halves = _mm_slli_epi64(_mm_unpacklo_epi16(high, low), 2);
  const __m128i spread =
      _mm_unpacklo_epi32(_mm_unpacklo_epi16(halves, halves), _mm_unpacklo_epi16(halves, halves));
  const __m128i divided =
      _mm_mulhi_epu16(_mm_mulhi_epu16(spread, _mm_setr_epi16(8389, 5243, 13108, int16_t(32768u),
                                                             8389, 5243, 13108, int16_t(32768u))),
                      _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, int16_t(1u << 15), 1 << 7, 1 << 11,
                                     1 << 13, int16_t(1u << 15)));
  const __m128i tens = _mm_slli_epi64(_mm_mullo_epi16(divided, _mm_set1_epi16(10)), 16);
  return _mm_sub_epi16(divided, tens);
}

// Sixteen digits of a < 10^8 and b < 10^8, a's first.
inline void writeSixteen(uint32_t a, uint32_t b, char* out) {
  const __m128i digits = _mm_packus_epi16(eightDigits(a), eightDigits(b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(digits, _mm_set1_epi8('0')));
}
#else
// v < 10^8 as exactly eight digits.
void writeEight(uint32_t v, char* out) {
  uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(out, &kDigitPairs[2 * (high / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[2 * (high % 100)], 2);
  std::memcpy(out + 4, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(out + 6, &kDigitPairs[2 * (low % 100)], 2);
}

inline void writeSixteen(uint32_t a, uint32_t b, char* out) {
  writeEight(a, out);
  writeEight(b, out + 8);
}
#endif

// All 32 digits of a mantissa, leading zeros included.
void writeDigits(uint128 m, char* out) {
  constexpr uint64_t k1e16 = 10000000000000000ull;
  constexpr uint32_t k1e8 = 100000000;
  uint64_t high, low;
  if (m < k64Bits) {
    high = uint64_t(m) / k1e16;
    low = uint64_t(m) % k1e16;
  } else {
    high = uint64_t(wide::divideByPow10(m, 16, low));
  }
  writeSixteen(uint32_t(high / k1e8), uint32_t(high % k1e8), out);
  writeSixteen(uint32_t(low / k1e8), uint32_t(low % k1e8), out + 16);
}

}  // namespace

Decimal Decimal::fromParts(uint128 m, int s, bool n) {
  if (m > kMaxMantissa || s < 0 || s > kMaxScale) throw RunError(kOverflow);
  return fromPartsUnchecked(m, s, n);
}

namespace {
// n <= 32 bytes from `from` to `to` without a library call: two fixed copies that
// overlap in the middle, writing exactly the n bytes.
inline void copyShort(char* to, const char* from, size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

constexpr char kZeros[32] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                             '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                             '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};

#if defined(QV_WIDE_TEXT)
// The text on a processor with AVX-512 IFMA and VBMI, without a digit loop or a
// byte-wise copy: all 32 digits of the mantissa in one register, their places found
// from the mask of the digits that are no zero, and each piece of the text (the
// whole part, the fraction) stored as a byte permutation of them under a mask.
#define QV_WIDE_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512ifma,avx512vbmi,bmi,bmi2,lzcnt")))

// Sixteen digits of v < 10^16 at once: v splits into two halves below 10^8, and lane
// k of each half's eight 64-bit lanes takes the fraction of half / 10^(8-k) in 52
// bits (half times 2^52 / 10^(8-k), modulo 2^52), whose tenfold integer part is the
// digit. The true fraction lies at least 10^-(8-k) below the next tenth. For k > 0
// the factor is rounded up, which raises the fraction by less than 10^8 / 2^52 <
// 2.3e-8, below that distance. Lane 0 takes 2^52 / 10^8 rounded down, which lowers
// it by at most 0x1A1A400 / 2^52 (6.1e-9), and adds that back, so it is off by less
// than 6.1e-9 upwards, also at a half of 0 (every half below 10^8 in both places was
// checked against its printed digits).
QV_WIDE_TARGET inline __m128i sixteenDigitsWide(uint64_t v) {
  const uint64_t high = v / 100000000, low = v % 100000000;
  const __m512i scaled =
      _mm512_setr_epi64(0x2AF31DC, 0x1AD7F29B, 0x10C6F7A0C, 0xA7C5AC472, 0x68DB8BAC72,
                        0x4189374BC6B, 0x28F5C28F5C29, 0x199999999999A);
  const __m512i bias = _mm512_setr_epi64(0x1A1A400, 0, 0, 0, 0, 0, 0, 0);
  const __m512i ten = _mm512_set1_epi64(10), zero = _mm512_set1_epi64('0');
  const __m512i highDigits = _mm512_madd52hi_epu64(
      zero, ten, _mm512_madd52lo_epu64(bias, _mm512_set1_epi64(int64_t(high)), scaled));
  const __m512i lowDigits = _mm512_madd52hi_epu64(
      zero, ten, _mm512_madd52lo_epu64(bias, _mm512_set1_epi64(int64_t(low)), scaled));
  const __m512i lowBytes = _mm512_castsi128_si512(
      _mm_setr_epi8(0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120));
  // The masked forms: the plain ones start from an undefined vector, which GCC 12
  // takes for an uninitialized one (-Wmaybe-uninitialized).
  return _mm512_maskz_extracti32x4_epi32(
      0xF, _mm512_permutex2var_epi8(highDigits, lowBytes, lowDigits), 0);
}

// `count` digits from digit `from` on (of the 32) at `out`, exactly those bytes.
QV_WIDE_TARGET inline void storeDigitsWide(char* out, __m256i digits, int from, int count) {
  const __m256i places =
      _mm256_add_epi8(_mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                       18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31),
                      _mm256_set1_epi8(char(from)));
  _mm256_mask_storeu_epi8(out, _bzhi_u32(~0u, unsigned(count)),
                          _mm256_maskz_permutexvar_epi8(~0u, places, digits));
}

// All 32 digits of a mantissa, leading zeros included.
QV_WIDE_TARGET inline __m256i digitsWide(uint128 m) {
  constexpr uint64_t k1e16 = 10000000000000000ull;
  __m128i high = _mm_set1_epi8('0'), low;
  if (m < k1e16) {
    low = sixteenDigitsWide(uint64_t(m));
  } else {
    uint64_t rest;
    high = sixteenDigitsWide(uint64_t(wide::divideByPow10(m, 16, rest)));
    low = sixteenDigitsWide(rest);
  }
  return _mm256_inserti128_si256(_mm256_castsi128_si256(high), low, 1);
}

// The text of a decimal from its digits, at `out`; gives its end. A zero's digits
// give "0" whatever its sign and scale.
QV_WIDE_TARGET inline char* placeWide(char* out, __m256i digits, int scale, bool negative) {
  const uint32_t nonZero = _mm256_cmpneq_epi8_mask(digits, _mm256_set1_epi8('0'));
  const int first = int(_tzcnt_u32(nonZero));
  const int trailing = int(_lzcnt_u32(nonZero));
  const int fraction = scale - std::min(scale, trailing);  // places left after the zeros
  const int point = kDigitBuffer - scale;                  // the whole part ends here
  char* p = out;
  if (negative && nonZero != 0) *p++ = '-';
  if (first < point) {
    storeDigitsWide(p, digits, first, point - first);
    p += point - first;
  } else {
    *p++ = '0';
  }
  if (fraction > 0) {
    *p++ = '.';
    storeDigitsWide(p, digits, point, fraction);
    p += fraction;
  }
  return p;
}

QV_WIDE_TARGET size_t writeTextWide(Decimal d, char* out) {
  return size_t(placeWide(out, digitsWide(d.mantissa()), d.scale(), d.negative()) - out);
}

// Three texts at once: the digits of all three are made before any is placed, so
// that their work overlaps.
QV_WIDE_TARGET size_t writeTextsWide(char* out, Decimal a, Decimal b, Decimal c,
                                     std::string_view separator) {
  const __m256i first = digitsWide(a.mantissa()), second = digitsWide(b.mantissa()),
                third = digitsWide(c.mantissa());
  char* p = placeWide(out, first, a.scale(), a.negative());
  std::memcpy(p, separator.data(), separator.size());
  p = placeWide(p + separator.size(), second, b.scale(), b.negative());
  std::memcpy(p, separator.data(), separator.size());
  p = placeWide(p + separator.size(), third, c.scale(), c.negative());
  return size_t(p - out);
}

bool wideTextWriter() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512ifma") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("bmi2");
}
const bool kWideText = wideTextWriter();
#endif

}  // namespace

size_t Decimal::writeText(char* out) const {
#if defined(QV_WIDE_TEXT)
  if (kWideText) [[likely]]
    return writeTextWide(*this, out);
#endif
  return writeTextPortably(out);
}

size_t Decimal::writeTexts(char* out, Decimal a, Decimal b, Decimal c, std::string_view separator) {
#if defined(QV_WIDE_TEXT)
  if (kWideText) [[likely]]
    return writeTextsWide(out, a, b, c, separator);
#endif
  char* p = out + a.writeTextPortably(out);
  std::memcpy(p, separator.data(), separator.size());
  p += separator.size();
  p += b.writeTextPortably(p);
  std::memcpy(p, separator.data(), separator.size());
  p += separator.size();
  return size_t(p + c.writeTextPortably(p) - out);
}

size_t Decimal::writeTextPortably(char* out) const {
  char* p = out;
  if (isZero()) {
    *p = '0';
    return 1;
  }
  // The mantissa's digits end at buf + kDigitBuffer; a mantissa below 10^16 needs only
  // the last sixteen.
  char buf[kDigitBuffer];
  const uint128 m = mantissa();
  constexpr uint64_t k1e16 = 10000000000000000ull;
  constexpr uint32_t k1e8 = 100000000;
  if (m < k1e16) {
    const uint64_t v = uint64_t(m);
    writeSixteen(uint32_t(v / k1e8), uint32_t(v % k1e8), buf + 16);
  } else {
    writeDigits(m, buf);
  }
  const char* end = buf + kDigitBuffer;
  const char* first = buf + kDigitBuffer - digitCount(m);
  int scale = this->scale();
  while (scale > 0 && end[-1] == '0') {
    --end;
    --scale;
  }
  const int digits = int(end - first);
  if (negative()) *p++ = '-';
  const int whole = std::max(0, digits - scale);
  if (scale == 0) {
    copyShort(p, first, size_t(digits));
    p += digits;
  } else if (whole == 0) {
    *p++ = '0';
    *p++ = '.';
    copyShort(p, kZeros, size_t(scale - digits));
    p += scale - digits;
    copyShort(p, first, size_t(digits));
    p += digits;
  } else {
    copyShort(p, first, size_t(whole));
    p += whole;
    *p++ = '.';
    copyShort(p, first + whole, size_t(digits - whole));
    p += digits - whole;
  }
  return size_t(p - out);
}

std::string Decimal::toText() const {
  char buf[kMaxText];
  return std::string(buf, writeText(buf));
}

// The operators build their result in place: the parts are in range by construction.
Decimal Decimal::addAny(Decimal a, Decimal b) {
  Parts p = addParts(a.mantissa(), a.scale(), a.negative(), b.mantissa(), b.scale(), b.negative());
  return Decimal::fromPartsUnchecked(p.mantissa, p.scale, p.negative);
}

Decimal Decimal::subtractAny(Decimal a, Decimal b) {
  Parts p = addParts(a.mantissa(), a.scale(), a.negative(), b.mantissa(), b.scale(), !b.negative());
  return Decimal::fromPartsUnchecked(p.mantissa, p.scale, p.negative);
}

namespace {
// The usual product, within 128 bits and at most one rounding by at most 19 digits,
// without the loops and zero rules of multiplyParts. False when it does not apply.
[[gnu::always_inline]] inline bool multiplyQuick(uint128 ma, int sa, uint128 mb, int sb, uint128& m,
                                                 int& scale) {
  if (wide::high64(ma) != 0 && wide::high64(mb) != 0) return false;
  if (ma == 0 || mb == 0) return false;
  uint128 big = wide::high64(ma) != 0 ? ma : mb;
  uint64_t small = wide::low64(wide::high64(ma) != 0 ? mb : ma);
  uint128 low = uint128(wide::low64(big)) * small;
  uint128 high = uint128(wide::high64(big)) * small + wide::high64(low);
  if (wide::high64(high) != 0) return false;
  uint128 x = high << 64 | wide::low64(low);
  scale = sa + sb;
  if (x <= kMax && scale <= Decimal::kMaxScale) {
    m = x;
    return true;
  }
  int drop = std::max(scale - Decimal::kMaxScale, x > kMax ? 1 : 0);
  if (drop > 19 || drop > scale) return false;
  uint64_t rem;
  uint128 q = wide::divideByPow10(x, drop, rem);
  q += rem + uint64_t(q & 1) > kHalfPow10[size_t(drop)] ? 1 : 0;
  if (q > kMax || q == 0) return false;
  m = q;
  scale -= drop;
  return true;
}
}  // namespace

Decimal Decimal::multiply(Decimal a, Decimal b) {
  const bool negative = a.negative() != b.negative();
  uint128 m;
  int scale;
  if (multiplyQuick(a.mantissa(), a.scale(), b.mantissa(), b.scale(), m, scale))
    return Decimal::fromPartsUnchecked(m, scale, negative);
  Parts p =
      multiplyParts(a.mantissa(), a.scale(), a.negative(), b.mantissa(), b.scale(), b.negative());
  return Decimal::fromPartsUnchecked(p.mantissa, p.scale, p.negative);
}

namespace {
[[gnu::noinline]] Decimal divideAny(Decimal a, Decimal b) {
  Parts p =
      divideParts(a.mantissa(), a.scale(), a.negative(), b.mantissa(), b.scale(), b.negative());
  return Decimal::fromPartsUnchecked(p.mantissa, p.scale, p.negative);
}
}  // namespace

// A whole dividend below a whole divisor under 2^64 (a run's numerator and
// denominator) takes the general route's steps for that case and no others: no whole
// part, all 28 places, (a * 10^28) / b in one or two hardware divisions, rounded to
// nearest with ties to even, trailing zeros dropped. The general route is out of line,
// so that this one needs no stack frame.
Decimal operator/(Decimal a, Decimal b) {
  constexpr uint64_t kDividendLimit = uint64_t(kMul128Limit[Decimal::kMaxScale]);
  constexpr uint64_t kMagnitude = Decimal::kHighBits | Decimal::kScaleBits;
  if (((a.top_ | b.top_) & kMagnitude) == 0 && a.low_ != 0 && a.low_ < b.low_ &&
      a.low_ <= kDividendLimit) [[likely]] {
    uint64_t rem;
    uint128 q = wide::div128by64(uint128(a.low_) * kPow10[Decimal::kMaxScale], b.low_, rem);
    const uint64_t rest = b.low_ - rem;  // twice the remainder against the divisor
    if (rem > rest || (rem == rest && (q & 1))) ++q;
    int scale = Decimal::kMaxScale;
    stripZeros(q, scale, 0);
    return Decimal::fromPartsUnchecked(q, scale, a.negative() != b.negative());
  }
  return divideAny(a, b);
}

int Decimal::compareAnyScale(Decimal a, Decimal b) {
  int signA = a.isZero() ? 0 : a.negative() ? -1 : 1;
  int signB = b.isZero() ? 0 : b.negative() ? -1 : 1;
  if (signA != signB || signA == 0) return signA < signB ? -1 : signA > signB ? 1 : 0;
  uint128 x = a.mantissa(), y = b.mantissa();
  int magnitude;
  // A mantissa scaled past 128 bits is beyond any other mantissa (< 2^96).
  if (a.scale() < b.scale() && x > kMul128Limit[b.scale() - a.scale()]) {
    magnitude = 1;
  } else if (b.scale() < a.scale() && y > kMul128Limit[a.scale() - b.scale()]) {
    magnitude = -1;
  } else {
    if (a.scale() < b.scale()) x *= kPow10[b.scale() - a.scale()];
    if (b.scale() < a.scale()) y *= kPow10[a.scale() - b.scale()];
    magnitude = x < y ? -1 : x > y ? 1 : 0;
  }
  return signA * magnitude;
}

Decimal Decimal::truncate() const {
  Decimal d = *this;
  bool inexact;
  d.setMantissa(dividePow10(mantissa(), scale(), inexact));
  d.setScale(0);
  return d;
}

Decimal Decimal::floor() const {
  Decimal d = *this;
  bool inexact;
  d.setMantissa(dividePow10(mantissa(), scale(), inexact));
  d.setScale(0);
  if (negative() && inexact) d.setMantissa(d.mantissa() + 1);
  return d;
}

}  // namespace qv
