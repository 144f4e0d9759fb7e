#pragma once
// Small helpers shared by the numeric unit tests.

#include <functional>
#include <string>

#include "numeric/decimal.h"
#include "numeric/error.h"

namespace qv::test {

// The error number a call raises, 0 when it raises none.
inline int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e.number();
  }
  return 0;
}

// "[-]DIGITSeSCALE": the stored form, as the reference vectors write it.
inline std::string decimalForm(const Decimal& d) {
  std::string digits;
  uint128 m = d.mantissa();
  do {
    digits.insert(digits.begin(), char('0' + int(m % 10)));
    m /= 10;
  } while (m != 0);
  return (d.negative() ? "-" : "") + digits + "e" + std::to_string(d.scale());
}

}  // namespace qv::test
