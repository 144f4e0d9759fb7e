// The quiet steps of a run: the steps between two that do more than compute. Most
// steps of a run only compute their numbers and hand them to controls that nobody
// reads until the next event poll, watcher call, checkpoint or ending. Those steps are
// made here back to back, with the run's numbers in locals, so that no step reads a
// number the step before stored as parts of a variant; the state and the controls
// take the last step's values once at the end, exactly as the steps one by one would
// have left them.
//
// A step that would do anything besides computing (the term below the zero
// threshold, the denominator above infinity, no term accepted, a settled result, an
// overflow of the base's count, any failure) is not made here: its numbers are
// dropped, and step() makes it again from the same state, which gives the same
// numbers, as every operation of a step is a function of that state alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "engine/series.h"
#include "engine/step_texts.h"
#include "numeric/text.h"

namespace qv {

void SeriesEngine::quietSteps() {
  if (s_.blStop || s_.blIterate) return;
  // The steps before the next one that polls the events, that a watcher sees, that
  // reaches the checkpoint or whose counts overflow; of a logged run, also before one
  // that hands the waiting lines on (a full buffer, or their time come at the last
  // look at the clock), that is the first to wait, which sets that time, or that
  // waits for the writer (results_log.cpp).
  int64_t room = desktop_.quietCalls();
  if (s_.blPrint) {
    if (!resultsFile_.isOpen() || !resultsFile_.holdsLines() || desktop_.outputDue() ||
        handedLinesOverdue())
      return;
    room = std::min(room, int64_t(resultsFile_.linesBeforeWrite()));
  }
  if (observer_ && !observer_->quietStepRing())
    room = std::min(room, int64_t(observer_->stepsWantedFrom()) - 1 - s_.ct);
  room = std::min(room, int64_t(std::numeric_limits<int32_t>::max()) - std::max(s_.ct, s_.cs));
  const double toCheckpoint = s_.step - double(s_.cs);
  if (toCheckpoint > 0 && toCheckpoint <= double(room) && s_.step == std::floor(s_.step))
    room = int64_t(toCheckpoint) - 1;
  if (room <= 0) return;

  if (s_.onumber.kind() != Variant::Kind::Decimal || s_.rnumber.kind() != Variant::Kind::Decimal)
    return;
  const int pattern = c_.cbSequence.ListIndex();
  if (pattern < 0 || pattern > 6) return;
  // A text box with a Change handler takes every text at once and runs the handler.
  if (c_.txFunction.Change || c_.txDivisor.Change || c_.txProduct.Change || c_.txEnd.Change) return;
  switch (seriesKindOf(c_)) {
    case SeriesKind::Natural:
      quietStepsOf<false>(int32_t(room));
      break;
    case SeriesKind::Prime:
      quietStepsOf<true>(int32_t(room));
      break;
    default:
      break;
  }
}

namespace {

// A prime run's next primes as the generator holds them already, up to kCount of
// them, each with its whole power where that needs no pow: made back to back, the
// powers overlap one another, where a step's own would wait on its prime.
struct PrimesAhead {
  static constexpr int32_t kCount = 256;
  // The square root of 2^53 rounded up: the squares of the whole numbers below it are
  // below 2^53.
  static constexpr uint64_t kRootOf2p53 = 94906266;
  static_assert((kRootOf2p53 - 1) * (kRootOf2p53 - 1) < (uint64_t(1) << 53) &&
                kRootOf2p53 * kRootOf2p53 >= (uint64_t(1) << 53));

  PrimesAhead() {}  // an entry is written by fill() before it is read
  double base[kCount];
  bool known[kCount];  // den holds base's power
  union {
    Decimal den[kCount];
  };
  int32_t count = 0, next = 0;

  // The primes from(candidate) and the steps after it return, where the candidate
  // continues the generator (none otherwise), with the powers to a whole exponent y
  // from 1 to 64 as powerOfBase makes them where they are below 2^62.
  void fill(const NextPrime& primes, double candidate, double y, int32_t room) {
    next = count = 0;
    if (!primes.continues(candidate)) return;
    const NextPrime::Upcoming up = primes.upcoming();
    const int32_t n = int32_t(std::min<int64_t>({int64_t(up.count), kCount, room}));
    int32_t i = 0;
    if (y == 2) {
      // A square in integers: below 2^53 exactWholePower's double product, beyond it
      // (the primes below 2^31 square below 2^62) wholePowerAsDecimal's decimal.
      for (; i < n && up.primes[i] < NextPrime::kWholeLimit; ++i) {
        const uint64_t p = up.primes[i], square = p * p;
        base[i] = double(p);
        known[i] = true;
        if (p < kRootOf2p53)
          den[i] = Decimal::fromWholeNumber(square);
        else if (p >= (uint64_t(1) << 31))
          known[i] = false;
        else if (!wholeBesideDoubles(square, den[i]))
          den[i] = Decimal::fromDouble(rawPower(base[i], y));
      }
    } else {
      for (; i < n && up.primes[i] < NextPrime::kWholeLimit; ++i) {
        const double x = double(up.primes[i]);
        base[i] = x;
        double r;
        known[i] = true;
        if (exactWholePower(x, y, r))
          den[i] = Decimal::fromWholeDouble(r);
        else
          known[i] = wholePowerAsDecimal(x, y, den[i]);
      }
    }
    count = i;
  }
};

}  // namespace

// At most `room` steps of a natural or prime series; returns how many were made.
template <bool Prime>
int32_t SeriesEngine::quietStepsOf(int32_t room) {
  // What the steps carry from one to the next, as the last step made left it.
  Decimal result = s_.onumber.asDecimal();
  Decimal total = s_.rnumber.asDecimal();
  Decimal den, rec, shown;
  double shownRoot = 0, last = s_.lastnumber, candidate = s_.pt, prime = 0;
  int32_t dn = s_.dn;
  bool plus = s_.blPlus, minus = s_.blMinus;
  const bool root = c_.ckSqrt.Value() == 1;
  const bool logged = s_.blPrint;
  int32_t made = 0;
  StepRing* ring = nullptr;
  StepRing::Cursor cursor{};
  // The primes ahead that made steps took; the generator moves on past them at the end.
  PrimesAhead ahead;
  try {
    // What every step reads and none changes.
    const Variant& exponent = this->exponent();
    const bool divides = s_.num > 0;
    const Decimal numerator = divides ? numeratorAsDecimal() : Decimal();
    Decimal converted;
    const Decimal multP = toDecimal(s_.MultP, converted);
    const Decimal multE = toDecimal(s_.MultE, converted);
    const int pattern = c_.cbSequence.ListIndex();
    const int16_t interval = s_.intv;
    // A watcher that takes the quiet steps (StepObserver::quietStepRing) sees each.
    ring = observer_ ? observer_->quietStepRing() : nullptr;
    if (ring) cursor = ring->cursor();

    // Whole exponents of a prime run take their primes and powers ahead.
    const double y = exponent.kind() == Variant::Kind::Double ? exponent.asDouble() : 0;
    const bool primesAhead = Prime && y >= 1 && y <= 64 && double(int(y)) == y;
    for (; made < room; ++made) {
      double base, nextPrime = 0;
      Decimal d;
      bool known = false, tookAhead = false;
      if constexpr (Prime) {
        if (primesAhead && ahead.next == ahead.count) {
          nextPrime_.take(size_t(ahead.next));
          ahead.fill(nextPrime_, candidate, y, room - made);
        }
        if (ahead.next < ahead.count) {  // S1, the prime from(candidate) returns
          tookAhead = true;
          nextPrime = ahead.base[ahead.next];
          known = ahead.known[ahead.next];
          if (known) d = ahead.den[ahead.next];
        } else {
          nextPrime = nextPrime_.from(candidate);  // S1
        }
        base = nextPrime;
      } else {
        base = double(dn);
      }
      if (!known) d = powerOfBase(base, exponent);
      const Decimal r = (divides ? numerator / d : d) * multP;  // S2, S4
      Decimal next;                                             // S5
      bool nextPlus = plus, nextMinus = minus;
      switch (pattern) {
        case 0:
        case 3:
          next = result + r;
          break;
        case 1:
        case 4:
          next = plus ? result + r : result - r;
          nextPlus = !plus;
          break;
        case 2:
        case 5:
          next = minus ? result - r : result + r;
          nextMinus = !minus;
          break;
        default:
          next = result * r;
          break;
      }
      if (Decimal::compare(r, zeroAt_) < 0) break;  // S6
      const Decimal nextTotal = total - r;          // S7a
      const Decimal nextShown = next * multE;       // S7c
      const double nextRoot = root ? squareRoot(nextShown.toDouble()) : 0;
      if (Decimal::compare(d, infinityAt_) > 0) break;  // S7d
      int32_t nextDn;                                   // S8
      if (__builtin_add_overflow(dn, interval, &nextDn)) break;
      if (nextTotal.isZero()) break;  // S10
      const double current = next.toDouble();
      if (next.equalsDouble(last, current)) break;  // S14
      if (logged) {                                 // S9, last: nothing after it drops the step
        resultsFile_.addDecimalsLine(Prime ? &nextPrime : nullptr, d, next, r);
      }

      den = d;
      rec = r;
      result = next;
      total = nextTotal;
      shown = nextShown;
      shownRoot = nextRoot;
      plus = nextPlus;
      minus = nextMinus;
      dn = nextDn;
      last = current;  // S15
      if constexpr (Prime) {
        prime = nextPrime;
        candidate = nextPrime + 1;
        ahead.next += tookAhead ? 1 : 0;
      }
      if (ring) ring->push(cursor, s_.ct + made + 1, result, rec, den);  // S9
    }
  } catch (const std::exception&) {
    // step() makes this step again and fails as it did.
  }
  if (ring) ring->release(cursor);
  if constexpr (Prime) nextPrime_.take(size_t(ahead.next));
  if (made == 0) return 0;

  s_.den = den;
  s_.rec = rec;
  s_.onumber = result;
  s_.rnumber = total;
  s_.blPlus = plus;
  s_.blMinus = minus;
  s_.dn = dn;
  s_.lastnumber = last;
  if constexpr (Prime) s_.pt = candidate;
  s_.cs += made;
  s_.ct += made;
  quietStepsMade_ += made;
  desktop_.countQuietCalls(made);  // S16 of each

  // The last step's texts, in the order a step sets them.
  if constexpr (Prime) showLabelledNumber<kPrimeLabel>(c_.txFunction, Variant(prime));
  if (c_.ckReciprocal.Value() == 1) showNumber(c_.txDivisor, s_.den, TextForm::Trimmed);
  showNumber(c_.txProduct, s_.rec, TextForm::Trimmed);
  if (root)
    showNumber(c_.txEnd, Variant(shownRoot), TextForm::Untrimmed);
  else
    showNumber(c_.txEnd, shown, TextForm::Untrimmed);
  showNumber(c_.lbSteps, s_.ct, TextForm::Trimmed);
  showNumberAsToolTip(c_.txSteps, s_.step - double(s_.cs), TextForm::Trimmed);
  return made;
}

}  // namespace qv
