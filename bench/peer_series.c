/* The loop a C programmer would write for the default series (1 / n^2 from n = 2,
 * added to a running sum that starts at 1), in one of three number types:
 *   decimal128  GCC's _Decimal128 (IEEE 754 decimal, 34 significant digits, the
 *               library's software arithmetic);
 *   decimal128_minimal  the same type in the least loop that makes the sum: the
 *               denominator n * n as an integer, one division, one addition and
 *               one comparison with the last sum a step, nothing else;
 *   float128    GCC's __float128 (binary, 113-bit significand, software);
 *   mpfr        MPFR at 94 bits (the precision of a 28-digit decimal), with its
 *               variables made once and reused, as a careful user would.
 * Each does the arithmetic of a run's step: the power in double converted to the
 * type, the term, the term multiplier, the sum, the zero test, the negated total,
 * the result multiplier, the infinity test, the counters and the convergence test
 * against the last result as a double.
 *
 * What the first three leave out: the texts of a step (none is written, nothing is shown),
 * the checkpoint's question, the results file and the event pump; the conversion of
 * the double to 15 significant digits (these denominators are whole numbers below
 * 2^53, where it changes nothing); and the 28 places after the point that a run keeps
 * (decimal128 rounds to 34 significant digits, float128 and mpfr round in binary), so
 * their sums part from a run's in the last digits. The multipliers are 1, as in the
 * default run, and every multiplication by them is made.
 *
 * Built twice: peer_series_c without MPFR and peer_series_mpfr with it, since MPFR's
 * library exports decimal routines of its own that would otherwise stand in for
 * GCC's (and cost a thread-local lookup per operation).
 *
 *   peer_series_c decimal128|decimal128_minimal|float128 [steps] [samples]
 *   peer_series_mpfr mpfr [steps] [samples]
 * Prints "steps N steps_per_second X": the steps one sample made and the median rate
 * of the samples, each timed over the steps it made, after one warm-up. */
#ifdef QV_PEER_MPFR
#include <mpfr.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const double kZeroThreshold = 1.08888694504184E-27;
static const double kInfinityThreshold = 1.08888694504184E+27;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Sinks the compiler cannot see through, so no result is optimised away. */
static volatile double sink;
static volatile _Decimal128 sinkDecimal128;
static volatile __float128 sinkFloat128;

static long runDecimal128(long steps) {
  const _Decimal128 num = 1.0, multP = 1, multE = 1;
  const _Decimal128 zero = kZeroThreshold, infinity = kInfinityThreshold;
  _Decimal128 onumber = 1, rnumber = 0;
  double lastnumber = 0;
  long ct = 0;
  for (int dn = 2; ct < steps; ++dn) {
    const double d = (double)dn;
    const _Decimal128 den = d * d;
    const _Decimal128 rec = num / den * multP;
    onumber = onumber + rec;
    ++ct;
    if (rec < zero) break;
    rnumber = rnumber - rec;
    const _Decimal128 shown = onumber * multE;
    if (den > infinity) break;
    const double current = (double)onumber;
    if (onumber == (_Decimal128)lastnumber) break;
    lastnumber = current;
    sinkDecimal128 = shown;
  }
  sinkDecimal128 = rnumber;
  return ct;
}

static long runDecimal128Minimal(long steps) {
  const _Decimal128 one = 1;
  _Decimal128 onumber = 1, last = 0;
  long ct = 0;
  for (long n = 2; ct < steps; ++n) {
    onumber = onumber + one / (_Decimal128)(n * n);
    ++ct;
    if (onumber == last) break;
    last = onumber;
  }
  sinkDecimal128 = onumber;
  return ct;
}

static long runFloat128(long steps) {
  const __float128 num = 1.0, multP = 1, multE = 1;
  const __float128 zero = kZeroThreshold, infinity = kInfinityThreshold;
  __float128 onumber = 1, rnumber = 0;
  double lastnumber = 0;
  long ct = 0;
  for (int dn = 2; ct < steps; ++dn) {
    const double d = (double)dn;
    const __float128 den = d * d;
    const __float128 rec = num / den * multP;
    onumber = onumber + rec;
    ++ct;
    if (rec < zero) break;
    rnumber = rnumber - rec;
    const __float128 shown = onumber * multE;
    if (den > infinity) break;
    const double current = (double)onumber;
    if (onumber == (__float128)lastnumber) break;
    lastnumber = current;
    sinkFloat128 = shown;
  }
  sinkFloat128 = rnumber;
  return ct;
}

#ifdef QV_PEER_MPFR
static long runMpfr(long steps) {
  const mpfr_prec_t bits = 94;
  mpfr_t num, multP, multE, zero, infinity, onumber, rnumber, den, rec, shown, last;
  mpfr_inits2(bits, num, multP, multE, zero, infinity, onumber, rnumber, den, rec, shown, last,
              (mpfr_ptr)0);
  mpfr_set_d(num, 1.0, MPFR_RNDN);
  mpfr_set_ui(multP, 1, MPFR_RNDN);
  mpfr_set_ui(multE, 1, MPFR_RNDN);
  mpfr_set_d(zero, kZeroThreshold, MPFR_RNDN);
  mpfr_set_d(infinity, kInfinityThreshold, MPFR_RNDN);
  mpfr_set_ui(onumber, 1, MPFR_RNDN);
  mpfr_set_ui(rnumber, 0, MPFR_RNDN);
  double lastnumber = 0;
  long ct = 0;
  for (int dn = 2; ct < steps; ++dn) {
    const double d = (double)dn;
    mpfr_set_d(den, d * d, MPFR_RNDN);
    mpfr_div(rec, num, den, MPFR_RNDN);
    mpfr_mul(rec, rec, multP, MPFR_RNDN);
    mpfr_add(onumber, onumber, rec, MPFR_RNDN);
    ++ct;
    if (mpfr_less_p(rec, zero)) break;
    mpfr_sub(rnumber, rnumber, rec, MPFR_RNDN);
    mpfr_mul(shown, onumber, multE, MPFR_RNDN);
    if (mpfr_greater_p(den, infinity)) break;
    const double current = mpfr_get_d(onumber, MPFR_RNDN);
    mpfr_set_d(last, lastnumber, MPFR_RNDN);
    if (mpfr_equal_p(onumber, last)) break;
    lastnumber = current;
  }
  sink = mpfr_get_d(shown, MPFR_RNDN);
  sink = mpfr_get_d(rnumber, MPFR_RNDN);
  mpfr_clears(num, multP, multE, zero, infinity, onumber, rnumber, den, rec, shown, last,
              (mpfr_ptr)0);
  return ct;
}
#endif

static int byValue(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  long (*run)(long) = NULL;
  if (argc > 1 && strcmp(argv[1], "decimal128") == 0) run = runDecimal128;
  if (argc > 1 && strcmp(argv[1], "decimal128_minimal") == 0) run = runDecimal128Minimal;
  if (argc > 1 && strcmp(argv[1], "float128") == 0) run = runFloat128;
#ifdef QV_PEER_MPFR
  if (argc > 1 && strcmp(argv[1], "mpfr") == 0) run = runMpfr;
#endif
  if (!run) {
    fprintf(stderr, "usage: %s decimal128|decimal128_minimal|float128|mpfr [steps] [samples]\n",
            argv[0]);
    return 2;
  }
  const long steps = argc > 2 ? atol(argv[2]) : 1000000;
  int samples = argc > 3 ? atoi(argv[3]) : 5;
  if (samples < 1) samples = 1;
  if (samples > 99) samples = 99;
  run(steps < 100000 ? steps : 100000); /* warm-up */
  double rates[99];
  long made = 0;
  for (int i = 0; i < samples; ++i) {
    const double start = now();
    made = run(steps);
    rates[i] = (double)made / (now() - start);
  }
  qsort(rates, (size_t)samples, sizeof rates[0], byValue);
  const double median =
      samples % 2 ? rates[samples / 2] : (rates[samples / 2 - 1] + rates[samples / 2]) / 2;
  printf("steps %ld steps_per_second %.0f\n", made, median);
  return 0;
}
