/*
 * Turns a Report and 113-bit Reals into display text, and decimal text back into a Real. toText()
 * and parseReal() both carry the decimal digits in a 128-bit integer and move the point with
 * scaledByTen(). The functions that take a Report each word one aspect of it; accuracyText() and
 * convergenceText() fall back on verdictText() when the verdict itself is the answer.
 */
#include "insight/report.h"

#include <quadmath.h>

#include <algorithm>
#include <cmath>

namespace qv::insight {

namespace {

// Holds any 38-digit number, as 2^128 is about 3.4 * 10^38; the digit limits in toText() and
// parseReal() stay within that.
__extension__ using Whole = unsigned __int128;

// v * 10^k, each power of ten at most 10^48 exact in 113 bits.
Real scaledByTen(Real v, int k) {
  static const Real kStep = [] {
    Real p = 1;
    for (int i = 0; i < 48; ++i) p *= 10;
    return p;
  }();
  while (k > 48) v *= kStep, k -= 48;
  while (k < -48) v /= kStep, k += 48;
  // The remaining power is built as a whole number and divided by when k is negative: 10^-2 has no
  // exact binary form, so multiplying by it would add a rounding.
  Real p = 1;
  for (int i = 0; i < std::abs(k); ++i) p *= 10;
  return k >= 0 ? v * p : v / p;
}

Whole wholePowerOfTen(int k) {
  Whole p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}

// The digits come out last first, hence the reversal; the do loop runs once even for 0, which
// gives "0".
std::string wholeText(Whole w) {
  std::string s;
  do {
    s += char('0' + int(w % 10));
    w /= 10;
  } while (w != 0);
  std::reverse(s.begin(), s.end());
  return s;
}

// A double in fixed notation with `decimals` places (at most 6), without the C
// library's locale-dependent point.
std::string fixedText(double v, int decimals) {
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long long m = std::llround(std::fabs(v) * scale);
  // The remainder loses its leading zeros, so they are padded back below: 1.05 to 2 places gives m
  // = 105, a fraction of "5" and the text "1.05". A negative value that rounds to m = 0 gets no
  // minus sign.
  const std::string fraction = std::to_string(m % (long long)scale);
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal put before
  // a temporary string in a Release build.
  std::string text = v < 0 && m != 0 ? "-" : "";
  text.append(std::to_string(m / (long long)scale));
  if (decimals > 0) {
    text.append(".");
    text.append(size_t(decimals) - std::min(fraction.size(), size_t(decimals)), '0');
    text.append(fraction);
  }
  return text;
}

std::string digitsWord(int n) { return std::to_string(n) + (n == 1 ? " digit" : " digits"); }

}  // namespace

// A direction below 0 rounds down, above 0 rounds up, and 0 rounds to nearest, all with respect to
// the signed value.
std::string toText(Real v, int significantDigits, int direction) {
  // 10^34 is still below 2^113, so whole numbers of up to 34 digits are exact in a Real.
  const int d = std::clamp(significantDigits, 1, 34);
  if (isnanq(v)) return "nan";
  if (isinfq(v)) return v < 0 ? "-inf" : "inf";
  const bool negative = v < 0;
  const Real a = fabsq(v);
  // The rounding works on the magnitude, so a negative value swaps directions: -1.25 rounded down
  // to 2 digits takes the ceiling of 12.5 and gives "-1.3".
  if (negative) direction = -direction;
  std::string digits;
  int exponent = 0;
  if (a == 0) {
    digits = std::string(size_t(d), '0');
  } else {
    // Only a first guess: the logarithm may be off next to a power of ten, and rounding may carry
    // into another digit. For 9.996 to 3 digits, 999.6 rounds to 1000, so the exponent goes up to
    // 1, 99.96 rounds to 100 and the text is "10.0".
    exponent = int(floorq(log10q(a)));
    Whole m = 0;
    const Whole lowest = wholePowerOfTen(d - 1), beyond = lowest * 10;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const Real scaled = scaledByTen(a, d - 1 - exponent);
      const Real rounded = direction < 0   ? floorq(scaled)
                           : direction > 0 ? ceilq(scaled)
                                           : roundq(scaled);
      m = Whole(rounded);
      if (m >= beyond) {
        ++exponent;
      } else if (m < lowest) {
        --exponent;
      } else {
        break;
      }
    }
    if (m >= beyond) m = beyond - 1;  // rounding up to the next decade is the decade's start
    digits = wholeText(m);
    if (digits.size() > size_t(d)) digits.resize(size_t(d));
  }
  std::string text;
  if (exponent < -6 || exponent >= 30) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal put
    // before a temporary string here in a Release build.
    text = digits.substr(0, 1);
    // With a std::string argument, append(digits, 1) takes everything from position 1 on, not one
    // character.
    if (d > 1) text.append(".").append(digits, 1);
    text.append("e").append(std::to_string(exponent));
  } else if (exponent < 0) {
    text = "0." + std::string(size_t(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= int(digits.size())) {
    // No fractional digits are left, so zeros fill the places up to the units: 123456 to 3 digits
    // is "123000".
    text = digits + std::string(size_t(exponent + 1) - digits.size(), '0');
  } else {
    text = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
  }
  return negative ? "-" + text : text;
}

// Takes an optional sign, digits with at most one point, and an optional exponent. Anything else,
// including empty text, a lone "." or trailing characters, gives NaN, so callers have to test for
// it.
Real parseReal(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  Whole m = 0;
  int exponent = 0, seen = 0, kept = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '.' && !point) {
      point = true;
      continue;
    }
    if (ch < '0' || ch > '9') break;
    ++seen;
    // Leading zeros do not count towards the 38 digits, but those after the point still lower the
    // exponent: "0.0012" gives m = 12 and exponent -4. Digits past the 38th are dropped; before
    // the point each raises the exponent instead, which keeps the size right.
    if (kept < 38) {
      if (m != 0 || ch != '0') ++kept;
      m = m * 10 + Whole(ch - '0');
      if (point) --exponent;
    } else if (!point) {
      ++exponent;
    }
  }
  if (seen == 0) return nanq("");
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool down = false;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) down = text[j++] == '-';
    int e = 0;
    if (j >= text.size() || text[j] < '0' || text[j] > '9') return nanq("");
    // The cap keeps e from overflowing and bounds the loops in scaledByTen(); it lies far beyond a
    // Real's range of about 10^4932.
    for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
      e = std::min(e * 10 + (text[j] - '0'), 100000);
    exponent += down ? -e : e;
    i = j;
  }
  if (i != text.size()) return nanq("");
  const Real v = scaledByTen(Real(m), exponent);
  return negative ? -v : v;
}

// Shows two digits more than are trusted, within the 34 that toText() allows.
std::string estimateText(const Report& r) {
  return r.hasEstimate ? toText(r.estimate, r.trustedDigits + 2) : "none";
}

std::string accuracyText(const Report& r) {
  const std::string from =
      r.cappedForUnseenSteps ? " (watched from step " + std::to_string(r.firstStep) + ")" : "";
  if (r.hasEstimate) return "about " + digitsWord(r.trustedDigits) + from;
  // A verdict of no limit stands in for the accuracy; only a pending or converging run without an
  // estimate reaches the last line.
  if (r.verdict != Verdict::Pending && r.verdict != Verdict::Converges) return verdictText(r);
  return "no digits can be trusted yet" + from;
}

std::string verdictText(const Report& r) {
  switch (r.verdict) {
    case Verdict::Pending:
      return "not known yet";
    case Verdict::Converges:
      return "converges";
    case Verdict::TermsDoNotShrink:
      return "no limit: the terms do not shrink";
    case Verdict::Oscillates:
      return "no limit: oscillates";
    case Verdict::GrowsLikeLog:
      return "no limit: grows like ln n";
    case Verdict::GrowsLikePower:
      return "no limit: grows like n^" + fixedText(r.rate, 2);
  }
  return {};
}

// r.rate changes meaning with the case: the ratio when geometric, the power p when algebraic, and
// the growth exponent in verdictText().
std::string convergenceText(const Report& r) {
  std::string text;
  switch (r.convergence) {
    case Convergence::Unknown:
      return r.verdict == Verdict::Converges || r.verdict == Verdict::Pending ? "not known yet"
                                                                              : verdictText(r);
    case Convergence::Settled:
      return "settled: the result no longer changes";
    case Convergence::Geometric:
      text = "ratio " + fixedText(r.rate, 2);
      break;
    case Convergence::Algebraic:
      text = "error about C n^-p, p = " + fixedText(r.rate, 2);
      break;
    case Convergence::Alternating:
      text = "alternating";
      break;
  }
  if (r.hasEstimate && r.rawStepsLog10 > 0)
    text += "; the raw result would need about " + stepsText(r.rawStepsLog10) + " steps";
  return text;
}

// A full result reads like "= 1/2*zeta(2) = pi^2/12 (20 digits)"; the middle part is left out when
// piForm is empty.
std::string recognitionText(const Report& r) {
  if (!r.recognised) return "not recognised";
  std::string text = "= ";
  text.append(r.recognised->form);
  if (!r.recognised->piForm.empty()) text.append(" = ").append(r.recognised->piForm);
  return text.append(" (").append(digitsWord(r.recognised->digits)).append(")");
}

std::string bracketText(const Report& r) {
  if (!r.bracket) return "none";
  // Enough digits to tell the two ends apart, rounded outwards.
  const Real width = r.bracket->high - r.bracket->low;
  const Real size = std::max(fabsq(r.bracket->low), fabsq(r.bracket->high));
  int digits = 30;
  // Ends of 1.6449 and 1.6451 have size / width of about 8226, whose logarithm 3.9 rounds up to 4,
  // plus 2 makes 6 digits. A zero width keeps 30 and avoids the division.
  if (width > 0 && size > 0) digits = std::clamp(int(ceilq(log10q(size / width))) + 2, 3, 30);
  return "between " + toText(r.bracket->low, digits, -1) + " and " +
         toText(r.bracket->high, digits, 1);
}

std::string stepsText(double log10Steps) {
  // Written as a negation so that NaN also lands here.
  if (!(log10Steps >= 0)) return "1";
  // Below a million the count itself, to two significant digits.
  if (log10Steps < 6) return toText(Real(std::pow(10.0, log10Steps)), 2);
  double exponent = std::floor(log10Steps);
  double mantissa = std::round(std::pow(10.0, log10Steps - exponent) * 10) / 10;
  // Rounding the mantissa can reach 10: 6.999 gives 9.98, which rounds to 10.0 and has to become
  // "1.0e7".
  if (mantissa >= 10) mantissa /= 10, exponent += 1;
  std::string text = fixedText(mantissa, 1);
  return text.append("e").append(fixedText(exponent, 0));
}

std::string methodText(Method m) {
  switch (m) {
    case Method::None:
      return "none";
    case Method::LastResult:
      return "last result";
    case Method::WynnEpsilon:
      return "Wynn epsilon";
    case Method::LevinU:
      return "Levin u";
    case Method::Richardson:
      return "Richardson";
    case Method::EulerMaclaurin:
      return "E-algorithm (Euler-Maclaurin exponents)";
    case Method::PrimeTail:
      return "prime tail bounds";
  }
  return {};
}

}  // namespace qv::insight
