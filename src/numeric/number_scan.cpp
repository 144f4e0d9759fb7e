/*
 * Reads number text into decimal digits with a power of ten, or into a hex or octal integer, and
 * turns the digits into a double. Two grammars share the Cursor and the digit helpers: the strict
 * scan must use up the whole text, the leading-number scan stops at the first character that does
 * not fit. Both add to what the output already holds without clearing it, so a caller passes a
 * fresh one and ignores it after a false return.
 */
#include "numeric/number_scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "numeric/error.h"

namespace qv::scan {
namespace {

// Written exponents beyond this already leave every range; clamping keeps the
// arithmetic on them exact.
constexpr int64_t kExponentClamp = 1'000'000'000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps the value equal to digits * 10^exponent. Leading zeros are not stored but still count as
// places after the point: "0.05" lowers the exponent to -1 for the zero, then stores 5 at -2.
void pushDigit(DecimalDigits& d, int digit, bool fraction) {
  if (d.count == 0 && digit == 0) {
    if (fraction) --d.exponent;
    return;
  }
  if (d.count < kMaxDigits) {
    d.digits[d.count++] = char('0' + digit);
    if (fraction) --d.exponent;
    return;
  }
  // With the buffer full, a digit is dropped: a whole one raises the exponent to keep the
  // magnitude, a fraction one changes nothing, and stickyNonZero remembers that something nonzero
  // was lost.
  if (digit != 0) d.stickyNonZero = true;
  if (!fraction) ++d.exponent;
}

void addRadixDigit(RadixNumber& r, int digit) {
  uint64_t base = r.octal ? 8 : 16;
  // Tested before multiplying, so the product cannot wrap; a saturated value passes the same test
  // again and stays saturated.
  r.value = r.value >= kRadixSaturated / base ? kRadixSaturated : r.value * base + uint64_t(digit);
}

void addExponentDigit(int64_t& e, int digit) {
  // Growth stops at ten digits, at most 9,999,999,999, so later sums with digit counts stay far
  // inside 64 bits.
  if (e < kExponentClamp) e = e * 10 + digit;
}

// A cursor over the text with the two blank rules of the grammars.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ >= text_.size(); }
  // The end reads as '\0', which is no digit, sign or letter, so scanning loops stop there without
  // a bounds check.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  char peekAt(size_t ahead) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  void advance(size_t n = 1) { pos_ += n; }
  bool take(char c) {
    if (peek() != c || atEnd()) return false;
    ++pos_;
    return true;
  }
  void skipBlanks() {
    while (!atEnd() && isBlank(text_[pos_])) ++pos_;
  }
  // The leading-number rule skips only blanks, tabs and line feeds.
  void skipValBlanks() {
    while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) ++pos_;
  }

 private:
  static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  std::string_view text_;
  size_t pos_ = 0;
};

bool isRadixLetter(char c, bool& octal) {
  if (c == 'H' || c == 'h') {
    octal = false;
    return true;
  }
  if (c == 'O' || c == 'o') {
    octal = true;
    return true;
  }
  return false;
}

// Stops at the first character that is no digit of the base. In "&O18" the 8 is left over, and the
// caller's end-of-text test rejects it.
bool scanStrictRadix(Cursor& c, RadixNumber& r) {
  int digits = 0;
  for (int v; (v = hexValue(c.peek())) >= 0 && (!r.octal || v < 8); c.advance(), ++digits) {
    addRadixDigit(r, v);
  }
  return digits > 0;
}

bool scanStrictDecimal(Cursor& c, DecimalDigits& d) {
  int mantissaDigits = 0;
  int64_t fractionDigits = 0;
  for (;;) {
    char ch = c.peek();
    if (isDigit(ch)) {
      pushDigit(d, ch - '0', false);
      ++mantissaDigits;
    } else if (ch == ',' && mantissaDigits > 0) {
      // a thousands separator, accepted anywhere after the first digit
    } else {
      break;
    }
    c.advance();
  }
  if (c.take('.')) {
    for (char ch; isDigit(ch = c.peek()); c.advance()) {
      pushDigit(d, ch - '0', true);
      ++mantissaDigits;
      ++fractionDigits;
    }
  }
  // Zeros that pushDigit did not store are counted here, so "0.00" is a number with an empty digit
  // buffer while "." is none.
  if (mantissaDigits == 0) return false;
  int64_t written = 0;
  if (c.peek() == 'e' || c.peek() == 'E') {
    c.advance();
    bool negativeExponent = c.peek() == '-';
    if (c.peek() == '-' || c.peek() == '+') c.advance();
    int exponentDigits = 0;
    for (char ch; isDigit(ch = c.peek()); c.advance(), ++exponentDigits) {
      addExponentDigit(written, ch - '0');
    }
    if (exponentDigits == 0) return false;
    if (negativeExponent) written = -written;
  }
  d.exponent += written;
  // Counts the fraction digits as written, including those pushDigit dropped. "1.50e-3" gives
  // digits 150, exponent -5 and writtenScale 5.
  d.writtenScale = std::min(fractionDigits, kExponentClamp) - written;
  return true;
}

}  // namespace

bool scanNumberText(std::string_view text, Locale locale, ScannedNumber& out) {
  Cursor c(text);
  const bool currencyAllowed = locale == Locale::EnglishUS;
  bool negative = false;
  bool signSeen = false;
  bool currencySeen = false;
  // Takes one sign in the whole text, wherever it stands; a second one stays unread and fails a
  // later test, as in "-5-".
  auto takeSign = [&] {
    if (signSeen || (c.peek() != '-' && c.peek() != '+')) return;
    negative = c.peek() == '-';
    signSeen = true;
    c.advance();
    c.skipBlanks();
  };
  auto takeCurrency = [&] {
    if (!currencyAllowed || currencySeen || !c.take('$')) return;
    currencySeen = true;
    c.skipBlanks();
  };

  c.skipBlanks();
  const bool parenthesised = c.take('(');
  if (parenthesised) c.skipBlanks();
  // A sign may stand on either side of the currency mark: "-$5" and "$-5" both pass.
  takeSign();
  takeCurrency();
  takeSign();

  bool octal = false;
  if (c.peek() == '&' && isRadixLetter(c.peekAt(1), octal)) {
    c.advance(2);
    out.isRadix = true;
    out.radix.octal = octal;
    if (!scanStrictRadix(c, out.radix)) return false;
  } else {
    out.isRadix = false;
    if (!scanStrictDecimal(c, out.decimal)) return false;
  }

  c.skipBlanks();
  takeCurrency();
  // Inside parentheses a trailing sign is left unread, so "(5-)" fails at the test for the closing
  // one.
  if (!parenthesised) takeSign();
  if (parenthesised) {
    if (!c.take(')')) return false;
    // Parentheses decide the sign whatever was read inside: "(5)", "(+5)" and "(-5)" are all -5.
    negative = true;
    c.skipBlanks();
  }
  if (!c.atEnd()) return false;
  out.radix.negative = negative;
  out.decimal.negative = negative;
  return true;
}

// Blanks are skipped even between digits and the rest is ignored: "1 234abc" gives 1234, "1,234"
// gives 1. False means no digit was found. A radix prefix counts only without a sign before it,
// and writtenScale is not set here.
bool scanLeadingNumber(std::string_view text, ScannedNumber& out) {
  Cursor c(text);
  c.skipValBlanks();
  bool octal = false;
  if (c.peek() == '&' && isRadixLetter(c.peekAt(1), octal)) {
    c.advance(2);
    out.isRadix = true;
    out.radix.octal = octal;
    int digits = 0;
    for (;; c.advance()) {
      c.skipValBlanks();
      int v = hexValue(c.peek());
      if (v < 0 || (octal && v >= 8)) break;
      addRadixDigit(out.radix, v);
      ++digits;
    }
    return digits > 0;
  }

  out.isRadix = false;
  DecimalDigits& d = out.decimal;
  if (c.peek() == '-' || c.peek() == '+') {
    d.negative = c.peek() == '-';
    c.advance();
  }
  int mantissaDigits = 0;
  bool pointSeen = false;
  for (;; c.advance()) {
    c.skipValBlanks();
    char ch = c.peek();
    if (isDigit(ch)) {
      pushDigit(d, ch - '0', pointSeen);
      ++mantissaDigits;
    } else if (ch == '.' && !pointSeen) {
      // A second point ends the number: "1.2.3" reads as 1.2.
      pointSeen = true;
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) return false;
  char ch = c.peek();
  if (ch == 'e' || ch == 'E' || ch == 'd' || ch == 'D') {
    c.advance();
    c.skipValBlanks();
    bool negativeExponent = c.peek() == '-';
    if (c.peek() == '-' || c.peek() == '+') c.advance();
    int64_t written = 0;
    for (;; c.advance()) {
      c.skipValBlanks();
      if (!isDigit(c.peek())) break;
      addExponentDigit(written, c.peek() - '0');
    }
    // Unlike in the strict scan, an exponent letter without digits is accepted and adds 0, so
    // "12e" gives 12.
    d.exponent += negativeExponent ? -written : written;
  }
  return true;
}

namespace {

constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPow10 = 22;
constexpr uint64_t kMaxExactInteger = uint64_t(1) << 53;

// Digits below 2^53 and a power of ten up to 1e22 are both exact doubles, so one
// multiplication or division rounds the exact value correctly.
bool exactDouble(const DecimalDigits& d, double& out) {
  if (d.count > 16 || d.stickyNonZero || d.exponent < -kMaxExactPow10 ||
      d.exponent > kMaxExactPow10) {
    return false;
  }
  uint64_t m = 0;
  for (int i = 0; i < d.count; ++i) m = m * 10 + uint64_t(d.digits[i] - '0');
  // The digit limit alone is not enough: sixteen digits reach 9999999999999999, above 2^53 =
  // 9007199254740992.
  if (m > kMaxExactInteger) return false;
  double v = double(m);
  // Divides for a negative exponent because 10^-k is not an exact double, and multiplying by it
  // would round twice.
  v = d.exponent < 0 ? v / kExactPow10[-d.exponent] : v * kExactPow10[d.exponent];
  out = d.negative ? -v : v;
  return true;
}

}  // namespace

// Tries the exact short path first, then settles magnitudes far out of range, and leaves the rest
// to from_chars. Too large raises kOverflow; too small gives a zero that keeps the sign.
double digitsToDouble(const DecimalDigits& d) {
  const double zero = d.negative ? -0.0 : 0.0;
  if (d.count == 0) return zero;
  if (double v; exactDouble(d, v)) return v;
  // The value lies in [10^lead, 10^(lead+1)).
  const int64_t lead = d.count - 1 + d.exponent;
  if (lead > 309) throw RunError(kOverflow);
  if (lead < -330) return zero;

  char buf[kMaxDigits + 32];
  char* p = buf;
  if (d.negative) *p++ = '-';
  for (int i = 0; i < d.count; ++i) *p++ = d.digits[i];
  int64_t exponent = d.exponent;
  // One extra digit 1 stands for the dropped tail, so a value just above a tie does not round as
  // the tie. The exponent drops by one to keep the other digits in place: 12e3 becomes 121e2.
  if (d.stickyNonZero) {
    *p++ = '1';
    --exponent;
  }
  *p++ = 'e';
  char* end = std::to_chars(p, buf + sizeof buf, exponent).ptr;
  double v = 0;
  auto result = std::from_chars(buf, end, v);
  // This error code covers both overflow and underflow and leaves v unset, so the decimal
  // magnitude tells which it was.
  if (result.ec == std::errc::result_out_of_range) {
    if (lead > 0) throw RunError(kOverflow);
    return zero;
  }
  if (std::isinf(v)) throw RunError(kOverflow);
  return v;
}

}  // namespace qv::scan
