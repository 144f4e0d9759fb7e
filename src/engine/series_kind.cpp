/*
 * Builds a kind's caption from its mark, and fails the build if a step label starts with another
 * mark.
 */
#include "engine/series_kind.h"

#include <string>

namespace qv {

static_assert(std::string_view(kFactorialLabel).starts_with(seriesMark(SeriesKind::Factorial)));
static_assert(std::string_view(kFibonacciLabel).starts_with(seriesMark(SeriesKind::Fibonacci)));
static_assert(std::string_view(kPrimeLabel).starts_with(seriesMark(SeriesKind::Prime)));

// No blank after the colon, unlike the labels: "P:" against "P: ".
std::string functionCaption(SeriesKind kind) { return std::string(seriesMark(kind)) + ":"; }

}  // namespace qv
