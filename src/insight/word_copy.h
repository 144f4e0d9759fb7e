#pragma once
// A decimal read and written as its two 8-byte words through general registers. A
// step's values were written just before, each as two 8-byte halves (a decimal
// travels in two registers); a read of one in a single 16-byte piece cannot take it
// from the two pending writes and waits for them to reach the cache, and reading its
// parts one by one costs four loads where two do.

#include <cstdint>
#include <cstring>

#include "numeric/decimal.h"
#include "numeric/packed_decimal.h"

namespace qv::insight {

// The low word is the mantissa's bits 0..63; the high word holds its bits 64..95,
// then the scale (bits 32..39) and the sign (bits 40..47), as Decimal and
// PackedDecimal lay them out.
struct DecimalWords {
  uint64_t low, high;
  uint128 mantissa() const { return uint128(uint32_t(high)) << 64 | low; }
  int scale() const { return int(high >> 32 & 0xff); }
  bool negative() const { return (high >> 40 & 0xff) != 0; }
};

inline DecimalWords wordsOf(const Decimal& d) {
  static_assert(sizeof(Decimal) == 16 && sizeof(PackedDecimal) == 16);
  DecimalWords w;
  std::memcpy(&w.low, &d, 8);
  std::memcpy(&w.high, reinterpret_cast<const unsigned char*>(&d) + 8, 8);
  __asm__("" : "+r"(w.low), "+r"(w.high));  // keeps the compiler from joining the words
  return w;
}

// Writes the words into a Decimal or a PackedDecimal (the same layout of 16 bytes).
template <class D>
inline void storeWords(D& to, DecimalWords w) {
  static_assert(sizeof(D) == 16);
  std::memcpy(reinterpret_cast<unsigned char*>(&to), &w.low, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&to) + 8, &w.high, 8);
}

inline void copyWords(Decimal& to, const Decimal& from) { storeWords(to, wordsOf(from)); }

}  // namespace qv::insight
