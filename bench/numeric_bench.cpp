// Speed of the decimal layer against GCC's IEEE 754 decimal128 (the BID encoding
// of libgcc) on the operations of a series step. Each "Peer" benchmark does the
// same work on decimal128 values as the benchmark of the same name without it;
// DoubleToTextPrintf and ParseLeadingNumberStrtod put the C library beside the two
// text functions that have no decimal128 counterpart.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numeric/decimal.h"
#include "numeric/error.h"
#include "numeric/text.h"

namespace {

using qv::Decimal;
using qv::uint128;

// GCC offers decimal128 arithmetic to C++ only through the machine mode.
typedef float Dec128 __attribute__((mode(TD)));

constexpr size_t kCount = 1024;  // a power of two: inputs are picked by masking
constexpr uint64_t kFirstBase = 100000;

Dec128 peerFromDecimal(const Decimal& d) {
  uint128 m = d.mantissa();
  Dec128 v = Dec128(uint64_t(m >> 64)) * Dec128(18446744073709551616.0) + Dec128(uint64_t(m));
  Dec128 scale = 1;
  for (int i = 0; i < d.scale(); ++i) scale *= 10;
  v /= scale;
  return d.negative() ? -v : v;
}

// The 28-digit running sum of a series: 1.6449340668482264364724151666.
Decimal sampleSum() {
  return Decimal::fromParts(uint128(16449340668482264ull) * 1000000000000ull + 364724151666ull, 28,
                            false);
}

// Small terms at scales below the sum's.
std::vector<Decimal> smallTerms() {
  std::vector<Decimal> v;
  for (size_t i = 0; i < kCount; ++i)
    v.push_back(Decimal::fromParts(1000 + i, 4 + int(i % 20), false));
  return v;
}

// Denominators n^2 as they come out of a series step.
std::vector<Decimal> squares() {
  std::vector<Decimal> v;
  for (uint64_t i = 0; i < kCount; ++i)
    v.push_back(Decimal::fromParts(uint128(kFirstBase + i) * (kFirstBase + i), 0, false));
  return v;
}

// Terms 1/n^2 at scale 28, as multiplied by the term multiplier.
std::vector<Decimal> reciprocals() {
  std::vector<Decimal> v;
  for (const auto& d : squares()) v.push_back(Decimal::fromInt(1) / d);
  return v;
}

// Multipliers 0.3 .. 0.9 (one decimal): a product with a 28-digit value needs rounding.
std::vector<Decimal> multipliers() {
  std::vector<Decimal> v;
  for (size_t i = 0; i < kCount; ++i) v.push_back(Decimal::fromParts(3 + i % 7, 1, false));
  return v;
}

std::vector<Dec128> toPeer(const std::vector<Decimal>& v) {
  std::vector<Dec128> out;
  for (const auto& d : v) out.push_back(peerFromDecimal(d));
  return out;
}

std::vector<double> squareDoubles() {
  std::vector<double> v;
  for (uint64_t i = 0; i < kCount; ++i) v.push_back(std::pow(double(kFirstBase + i), 2.0));
  return v;
}

std::vector<double> fractionDoubles() {
  std::vector<double> v;
  for (uint64_t i = 0; i < kCount; ++i) v.push_back(double(kFirstBase + i) / 7.0);
  return v;
}

std::vector<std::string> leadingNumberTexts() {
  std::vector<std::string> v;
  for (uint64_t i = 0; i < kCount; ++i) {
    v.push_back(i % 2 ? std::to_string(kFirstBase + i) : std::to_string(i) + ".125E-3 rest");
  }
  return v;
}

// Benchmarks of layer functions that throw report the failure instead of aborting.
template <class F>
void guarded(benchmark::State& state, F body) {
  try {
    body();
  } catch (const qv::RunError& e) {
    state.SkipWithError(e.what());
  }
}

// The text of digits high * 10^16 + low (high < 10^18) at the given scale, with the
// same eight-digit writer as the decimal layer's, so that the peer's text forms
// differ from ours only in how they get at the digits.
void writeEight(uint32_t v, char* out) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(out, &kPairs[2 * (high / 100)], 2);
  std::memcpy(out + 2, &kPairs[2 * (high % 100)], 2);
  std::memcpy(out + 4, &kPairs[2 * (low / 100)], 2);
  std::memcpy(out + 6, &kPairs[2 * (low % 100)], 2);
}

std::string textFromDigits(uint64_t high, uint64_t low, int scale, bool negative) {
  constexpr uint32_t k1e8 = 100000000;
  char buf[40];
  writeEight(uint32_t(high / k1e8 / k1e8), buf);
  writeEight(uint32_t(high / k1e8 % k1e8), buf + 8);
  writeEight(uint32_t(high % k1e8), buf + 16);
  writeEight(uint32_t(low / k1e8), buf + 24);
  writeEight(uint32_t(low % k1e8), buf + 32);
  const char* end = buf + sizeof buf;
  const char* first = buf;
  while (first < end - 1 && *first == '0') ++first;
  if (high == 0 && low == 0) return "0";
  while (scale > 0 && end[-1] == '0') {
    --end;
    --scale;
  }
  int digits = int(end - first);
  std::string out;
  if (negative) out += '-';
  if (scale == 0) {
    out.append(first, end);
  } else if (digits <= scale) {
    out += "0.";
    out.append(size_t(scale - digits), '0');
    out.append(first, end);
  } else {
    out.append(first, end - scale);
    out += '.';
    out.append(end - scale, end);
  }
  return out;
}

// decimal128 to text with its own arithmetic, as a program holding decimal128 values
// would do it: scaled to an integer at 28 places (exact for these values), split at
// 10^16 by a division, both halves converted to 64-bit integers.
std::string peerToText(Dec128 v) {
  bool negative = v < 0;
  Dec128 scaled = (negative ? -v : v) * Dec128(1e28);
  const Dec128 split = Dec128(1e16);
  auto high = uint64_t(scaled / split);
  auto low = uint64_t(scaled - Dec128(high) * split);
  return textFromDigits(high, low, 28, negative);
}

// The cheapest exact route for the peer: the fields of its BID encoding (sign,
// 14-bit exponent, coefficient below 10^34) read directly.
std::string peerToTextBid(Dec128 v) {
  uint64_t w[2];
  std::memcpy(w, &v, sizeof w);
  bool negative = w[1] >> 63;
  int exponent = int(w[1] >> 49 & 0x3FFF) - 6176;
  uint128 coefficient = uint128(w[1] & ((uint64_t(1) << 49) - 1)) << 64 | w[0];
  constexpr uint64_t k1e16 = 10000000000000000ull;
  return textFromDigits(uint64_t(coefficient / k1e16), uint64_t(coefficient % k1e16),
                        exponent < 0 ? -exponent : 0, negative);
}

void DecimalAdd(benchmark::State& state) {
  Decimal sum = sampleSum();
  auto terms = smallTerms();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(sum + terms[i++ & (kCount - 1)]);
  }
}
BENCHMARK(DecimalAdd);

void DecimalAddPeer(benchmark::State& state) {
  Dec128 sum = peerFromDecimal(sampleSum());
  auto terms = toPeer(smallTerms());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(sum + terms[i++ & (kCount - 1)]);
  }
}
BENCHMARK(DecimalAddPeer);

void DecimalMultiply(benchmark::State& state) {
  Decimal sum = sampleSum();
  auto factors = multipliers();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(sum * factors[i++ & (kCount - 1)]);
  }
}
BENCHMARK(DecimalMultiply);

void DecimalMultiplyPeer(benchmark::State& state) {
  Dec128 sum = peerFromDecimal(sampleSum());
  auto factors = toPeer(multipliers());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(sum * factors[i++ & (kCount - 1)]);
  }
}
BENCHMARK(DecimalMultiplyPeer);

// A term times its multiplier: a 16-digit value times a one-digit one.
void DecimalMultiplyTerm(benchmark::State& state) {
  auto terms = reciprocals();
  auto factors = multipliers();
  size_t i = 0;
  for (auto _ : state) {
    size_t k = i++ & (kCount - 1);
    benchmark::DoNotOptimize(terms[k] * factors[k]);
  }
}
BENCHMARK(DecimalMultiplyTerm);

void DecimalMultiplyTermPeer(benchmark::State& state) {
  auto terms = toPeer(reciprocals());
  auto factors = toPeer(multipliers());
  size_t i = 0;
  for (auto _ : state) {
    size_t k = i++ & (kCount - 1);
    benchmark::DoNotOptimize(terms[k] * factors[k]);
  }
}
BENCHMARK(DecimalMultiplyTermPeer);

void DecimalDivide(benchmark::State& state) {
  Decimal one = Decimal::fromInt(1);
  auto dens = squares();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(one);
    benchmark::DoNotOptimize(one / dens[i++ & (kCount - 1)]);
  }
}
BENCHMARK(DecimalDivide);

void DecimalDividePeer(benchmark::State& state) {
  Dec128 one = 1;
  auto dens = toPeer(squares());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(one);
    benchmark::DoNotOptimize(one / dens[i++ & (kCount - 1)]);
  }
}
BENCHMARK(DecimalDividePeer);

void DecimalFromDouble(benchmark::State& state) {
  auto values = squareDoubles();
  auto fractions = fractionDoubles();
  auto& source = state.range(0) ? fractions : values;
  size_t i = 0;
  guarded(state, [&] {
    for (auto _ : state) benchmark::DoNotOptimize(Decimal::fromDouble(source[i++ & (kCount - 1)]));
  });
}
BENCHMARK(DecimalFromDouble)->ArgName("fraction")->Arg(0)->Arg(1);

void DecimalFromDoublePeer(benchmark::State& state) {
  auto values = squareDoubles();
  auto fractions = fractionDoubles();
  auto& source = state.range(0) ? fractions : values;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Dec128(source[i++ & (kCount - 1)]));
}
BENCHMARK(DecimalFromDoublePeer)->ArgName("fraction")->Arg(0)->Arg(1);

void DecimalToDouble(benchmark::State& state) {
  auto terms = reciprocals();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(terms[i++ & (kCount - 1)].toDouble());
}
BENCHMARK(DecimalToDouble);

void DecimalToDoublePeer(benchmark::State& state) {
  auto terms = toPeer(reciprocals());
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(double(terms[i++ & (kCount - 1)]));
}
BENCHMARK(DecimalToDoublePeer);

std::vector<Decimal> sums() {
  std::vector<Decimal> v;
  Decimal sum = sampleSum();
  for (const auto& r : reciprocals()) v.push_back(sum + r);
  return v;
}

void DecimalToText(benchmark::State& state) {
  auto values = sums();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(values[i++ & (kCount - 1)].toText());
}
BENCHMARK(DecimalToText);

void DecimalToTextPeer(benchmark::State& state) {
  auto values = toPeer(sums());
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(peerToText(values[i++ & (kCount - 1)]));
}
BENCHMARK(DecimalToTextPeer);

void DecimalToTextPeerBid(benchmark::State& state) {
  auto values = toPeer(sums());
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(peerToTextBid(values[i++ & (kCount - 1)]));
}
BENCHMARK(DecimalToTextPeerBid);

void DoubleToText(benchmark::State& state) {
  auto values = fractionDoubles();
  size_t i = 0;
  guarded(state, [&] {
    for (auto _ : state) benchmark::DoNotOptimize(qv::doubleToText(values[i++ & (kCount - 1)]));
  });
}
BENCHMARK(DoubleToText);

// The C library's 15-digit form, for scale (it writes no trailing-zero-free plain form).
void DoubleToTextPrintf(benchmark::State& state) {
  auto values = fractionDoubles();
  size_t i = 0;
  char buf[32];
  for (auto _ : state) {
    std::snprintf(buf, sizeof buf, "%.15G", values[i++ & (kCount - 1)]);
    benchmark::DoNotOptimize(std::string(buf));
  }
}
BENCHMARK(DoubleToTextPrintf);

void ParseLeadingNumber(benchmark::State& state) {
  auto texts = leadingNumberTexts();
  size_t i = 0;
  guarded(state, [&] {
    for (auto _ : state)
      benchmark::DoNotOptimize(qv::parseLeadingNumber(texts[i++ & (kCount - 1)]));
  });
}
BENCHMARK(ParseLeadingNumber);

void ParseLeadingNumberStrtod(benchmark::State& state) {
  auto texts = leadingNumberTexts();
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(std::strtod(texts[i++ & (kCount - 1)].c_str(), nullptr));
}
BENCHMARK(ParseLeadingNumberStrtod);

// One step of the zeta series: den = n ^ 2 as a decimal, rec = 1 / den, sum += rec.
// n runs over 2 .. 2^20 and the sum restarts with it, so every pass costs the same.
constexpr uint64_t kStepBases = uint64_t(1) << 20;

void SeriesStep(benchmark::State& state) {
  const Decimal one = Decimal::fromInt(1);
  Decimal sum;
  uint64_t n = 0;
  guarded(state, [&] {
    for (auto _ : state) {
      if (n == 0) sum = Decimal();
      // The opaque value is the integer: GCC 12 with the sanitizers corrupts a
      // double passed through DoNotOptimize.
      benchmark::DoNotOptimize(n);
      double base = double(n + 2);
      Decimal den = Decimal::fromDouble(std::pow(base, 2.0));
      Decimal rec = one / den;
      sum = sum + rec;
      n = (n + 1) & (kStepBases - 1);
    }
  });
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(SeriesStep);

void SeriesStepPeer(benchmark::State& state) {
  const Dec128 one = 1;
  Dec128 sum = 0;
  uint64_t n = 0;
  for (auto _ : state) {
    if (n == 0) sum = 0;
    benchmark::DoNotOptimize(n);
    double base = double(n + 2);
    Dec128 den = Dec128(std::pow(base, 2.0));
    Dec128 rec = one / den;
    sum = sum + rec;
    n = (n + 1) & (kStepBases - 1);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(SeriesStepPeer);

}  // namespace

BENCHMARK_MAIN();
