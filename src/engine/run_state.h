#pragma once
// The run state: the window-level variables that carry a series run from one call
// of RunSeries to the next. Every variant starts empty, every number 0, every flag
// false; nothing else initialises them.

#include <cstdint>

#include "numeric/variant.h"

namespace qv {

struct RunState {
  Variant onumber;        // the series result (sum, alternating sum or product)
  Variant rnumber;        // negated running total of the accepted terms; 0 until one is accepted
  Variant den;            // the current denominator, n ^ dPower, as a decimal
  Variant rec;            // the current term after the term multiplier
  Variant dPower;         // the exponent: the text of txPower, or the decimal quotient of "a/b"
  Variant tt;             // the current factorial or Fibonacci number
  Variant MultE;          // multiplier of the shown result
  Variant MultP;          // multiplier of every term
  Variant lt;             // factorial: running product; Fibonacci: the latest number
  Variant plt;            // Fibonacci: the number before lt
  double lastnumber = 0;  // result of the previous continuing step, as a double
  double num = 0;         // numerator; 0 or below: the term is the denominator itself
  double pt = 0;          // primes: the next candidate
  double limit = 0;       // 0 until the first run starts, then 1E+300 for good
  double step = 0;        // checkpoint interval
  double ft = 0;          // factorial: loop counter
  int32_t dn = 0;         // the natural number of the current step
  int32_t ct = 0;         // steps since the last clear
  int32_t cs = 0;         // steps since the last checkpoint
  int16_t intv = 0;       // added to dn after every step
  int16_t intF = 0;       // file number of the open results file

  bool blStart = false;
  bool blStop = false;
  bool blPaused = false;
  bool blPrint = false;
  bool blIterate = false;
  bool blLocked = false;
  bool blPrime = false;
  bool blReciprocal = false;
  bool blPlus = false;
  bool blMinus = false;
};

}  // namespace qv
