// libFuzzer target for the text side of the numeric layer: the leading-number rule,
// text to double and text to decimal. Any failure other than a RunError, any
// sanitizer report and any broken round trip is a finding.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "numeric/decimal.h"
#include "numeric/error.h"
#include "numeric/text.h"
#include "numeric/variant.h"

namespace {

using qv::Decimal;
using qv::RunError;

// Aborting is what makes libFuzzer save the input as a crash. The text is a view without a
// terminator, so its length goes into the format, and printing still stops at a zero byte inside
// it.
[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "property broken: %s for \"%.*s\"\n", what, int(text.size()), text.data());
  std::abort();
}

// Tells whether f ran to its end. A RunError with one of the six listed numbers is a legitimate
// refusal and gives false; another number aborts, and an exception of another type passes through
// and ends the fuzzer as a finding.
template <typename F>
bool attempt(F&& f) {
  try {
    f();
    return true;
  } catch (const RunError& e) {
    int n = e.number();
    if (n != qv::kOverflow && n != qv::kTypeMismatch && n != qv::kDivisionByZero &&
        n != qv::kInvalidCall && n != qv::kBadVariantType && n != qv::kAutomationError) {
      std::abort();
    }
    return false;
  }
}

bool closeTo(double a, double b, double relative) {
  // The tolerance scales with b, the reference value. The tiny absolute term stops the check from
  // demanding relative precision at the bottom of the double range, where fewer digits exist. A
  // NaN on either side gives false.
  return std::fabs(a - b) <= relative * std::fabs(b) + 1e-300;
}

// The 15-digit text from the library's exact digits, ties rounded up: the slow and
// obviously right way the layer's fast rounding must agree with.
std::string referenceDoubleText(double v) {
  if (v == 0) return "0";
  // 81 digits, the point and an exponent such as e-308 take 87 characters, so the buffer leaves
  // room for the terminator that atoi and strchr need.
  char wide[128];
  *std::to_chars(wide, wide + sizeof wide - 1, std::fabs(v), std::chars_format::scientific, 80)
       .ptr = 0;
  char d[15];
  d[0] = wide[0];
  // The point sits at index 1, so digits 2 to 15 start at index 2 and the 16th, which alone
  // decides the rounding, is at index 16.
  std::memcpy(d + 1, wide + 2, 14);
  int exponent = std::atoi(std::strchr(wide, 'e') + 1);
  if (wide[16] >= '5') {
    // The carry runs left through nines. For 9.999999999999999 all 15 digits turn to 0 and i ends
    // at -1, so the digits become 1 followed by zeros, the exponent goes from 0 to 1 and the text
    // is "10".
    int i = 14;
    while (i >= 0 && d[i] == '9') d[i--] = '0';
    if (i < 0) {
      d[0] = '1';
      ++exponent;
    } else {
      ++d[i];
    }
  }
  int n = 15;
  while (n > 1 && d[n - 1] == '0') --n;
  std::string out = v < 0 ? "-" : "";
  // Plain notation needs an exponent below 15 and at most 15 places after the point: 1e-15 has 15
  // places and is written out, 1.5e-15 would need 16 and becomes "1.5E-15", and 1e15 becomes
  // "1E+15".
  if (exponent < 15 && n - 1 - exponent <= 15) {
    if (exponent >= 0) {
      for (int i = 0; i <= exponent; ++i) out += i < n ? d[i] : '0';
      if (n > exponent + 1) out += "." + std::string(d + exponent + 1, size_t(n - exponent - 1));
    } else {
      out += "0." + std::string(size_t(-exponent - 1), '0') + std::string(d, size_t(n));
    }
    return out;
  }
  out += d[0];
  if (n > 1) out += "." + std::string(d + 1, size_t(n - 1));
  char e[8];
  std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + e;
}

void checkLeadingNumber(std::string_view text) {
  attempt([&] {
    double v = qv::parseLeadingNumber(text);
    if (!std::isfinite(v)) fail("leading number not finite", text);
  });
}

void checkDouble(std::string_view text, qv::Locale locale) {
  double v = 0;
  // Only this first reading may be refused. The calls below run outside attempt, so a RunError
  // from one of them escapes and counts as a finding.
  if (!attempt([&] { v = qv::textToNumber(text, locale); })) return;
  if (!std::isfinite(v)) fail("text to number not finite", text);
  // The 15-digit text reads back within the 15th digit.
  std::string written = qv::doubleToText(v);
  if (written != referenceDoubleText(v))
    fail("15-digit text differs from the exact rounding", text);
  double back = qv::textToNumber(written);
  // Rounding to 15 digits moves a value by at most 5e-15 of itself, which leaves this bound a
  // factor of two.
  if (!closeTo(back, v, 1e-14)) fail("double text round trip", text);
  // The 15-digit decimal of the double lies within the 15th digit too.
  if (std::fabs(v) < 7.9e28) {
    Decimal d = Decimal::fromDouble(v);
    // Tiny values skip the closeness test because the limited scale may cut their digits, yet the
    // comparison below must still call the pair equal.
    if (std::fabs(v) > 1e-13 && !closeTo(d.toDouble(), v, 2e-14)) fail("double to decimal", text);
    if (Decimal::compareWithDouble(d, v) != 0) fail("decimal of a double compares unequal", text);
  }
}

void checkDecimal(std::string_view text, qv::Locale locale) {
  Decimal d;
  if (!attempt([&] { d = Decimal::fromText(text, locale); })) return;
  if (d.scale() < 0 || d.scale() > Decimal::kMaxScale || d.mantissa() > Decimal::kMaxMantissa) {
    fail("decimal out of its form", text);
  }
  Decimal back = Decimal::fromText(d.toText());
  if (Decimal::compare(back, d) != 0) fail("decimal text round trip value", text);
  if (!d.isZero() && !back.identical(d)) fail("decimal text round trip form", text);
  double v = 0;
  if (attempt([&] { v = qv::textToNumber(text, locale); })) {
    // signbit also sees the sign of a negative zero, which v < 0 would miss when a tiny negative
    // text underflows.
    if (!d.isZero() && std::signbit(v) != d.negative()) fail("sign differs from the double", text);
  }
  attempt([&] { qv::numberToText(qv::Variant(d)); });
}

void checkVariants(std::string_view text) {
  size_t half = text.size() / 2;
  qv::Variant a = qv::Variant::text(text.substr(0, half));
  qv::Variant b = qv::Variant::text(text.substr(half));
  qv::Variant dec;
  // When the second half is no decimal, dec keeps its default value and still goes through the
  // operations below.
  attempt([&] { dec = qv::Variant(Decimal::fromText(text.substr(half))); });
  for (const qv::Variant& right : {b, dec, qv::Variant(0.5), qv::Variant::int16(-3)}) {
    // Each operation has its own attempt, so one refusal does not skip the rest. Results are
    // dropped: only crashes and unexpected errors matter here.
    attempt([&] { qv::add(a, right); });
    attempt([&] { qv::subtract(a, right); });
    attempt([&] { qv::multiply(a, right); });
    attempt([&] { qv::divide(a, right); });
    attempt([&] { qv::compare(a, right); });
    attempt([&] { qv::power(a, right); });
    attempt([&] { qv::rawPower(a, right); });
    attempt([&] { qv::toInt16(right); });
    attempt([&] { qv::numberToText(right); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  checkLeadingNumber(text);
  for (qv::Locale locale : {qv::Locale::EnglishUS, qv::Locale::Invariant}) {
    checkDouble(text, locale);
    checkDecimal(text, locale);
  }
  checkVariants(text);
  return 0;
}
