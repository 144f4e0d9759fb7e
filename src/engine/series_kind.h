#pragma once
// The kind of series a run makes, read off the window's inputs (the Type list cbType
// and the Primes Only box ckPrime), and the texts that name each kind on the window.
// Nothing else tests cbType's entry.

#include <array>
#include <string_view>

#include "form/window_controls.h"
#include "results/results.h"

namespace qv {

// The entries of cbType, in the order Load appends them.
enum SeriesTypeEntry : int { kZetaEntry = 0, kFactorialEntry = 1, kFibonacciEntry = 2 };
inline constexpr std::array<std::string_view, 3> kSeriesTypes = {"Zeta", "Factorial", "Fibonacci"};

// Primes when ckPrime is checked, else by the cbType entry; any other entry (none
// before Load) is natural numbers. The inputs never hold primes together with the
// factorial or Fibonacci entry: checking Primes Only chooses Zeta and locks the list,
// and choosing factorial or Fibonacci clears the box.
constexpr SeriesKind seriesKind(bool primeChecked, int typeEntry) {
  if (primeChecked) return SeriesKind::Prime;
  if (typeEntry == kFactorialEntry) return SeriesKind::Factorial;
  if (typeEntry == kFibonacciEntry) return SeriesKind::Fibonacci;
  return SeriesKind::Natural;
}

inline SeriesKind seriesKindOf(const WindowControls& c) {
  return seriesKind(c.ckPrime.Value() == 1, c.cbType.ListIndex());
}

// Factorials and Fibonacci numbers: their own source, no start value.
constexpr bool isSpecialSeries(SeriesKind kind) {
  return kind == SeriesKind::Factorial || kind == SeriesKind::Fibonacci;
}

// txFunction's caption before a run's first step: "P:", "Ft:", "Fb:".
std::string functionCaption(SeriesKind kind);

// txDenom's tooltip: what the bases are.
constexpr std::string_view baseToolTip(SeriesKind kind) {
  switch (kind) {
    case SeriesKind::Prime:
      return "Prime number series";
    case SeriesKind::Factorial:
      return "Factorial number series";
    case SeriesKind::Fibonacci:
      return "Fibonacci number series";
    case SeriesKind::Natural:
      break;
  }
  return "Natural number series";
}

// The labels of a step's base in txFunction ("Ft: 120", "P: 11") and of the
// Fibonacci quotient in its tooltip ("GR: 1.625"). Template arguments of the
// deferred texts, hence arrays.
inline constexpr char kFactorialLabel[] = "Ft: ";
inline constexpr char kFibonacciLabel[] = "Fb: ";
inline constexpr char kGoldenRatioLabel[] = "GR: ";
inline constexpr char kPrimeLabel[] = "P: ";

}  // namespace qv
