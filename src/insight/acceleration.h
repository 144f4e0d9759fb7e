#pragma once
// Sequence accelerators on a run of results, oldest first. Each returns NaN when its
// table breaks down (a division by zero, an overflow); the caller then drops it.

#include "insight/analyzer.h"

namespace qv::insight {

// Wynn's epsilon algorithm on s[0..count): the deepest even column that the points
// give (count odd uses every point, count even leaves out the oldest), or the deepest
// one before the table met two equal entries.
Real wynnEpsilon(const Real* s, int count);

// The limit L under the model s_i = L + w_i * P(t_i), P a polynomial of degree
// count - 2 in the node variable t. Levin's u transform is this with t_i = 1/(n_i + 1)
// and w_i = (n_i + 1) * a_i (a_i the latest term); Richardson extrapolation in powers
// of 1/n is it with w_i = t_i. The nodes need not be consecutive. L is the quotient of
// the count-1'th divided differences of s/w and of 1/w over the nodes t.
Real levinType(const Real* s, const Real* w, const Real* t, int count);

}  // namespace qv::insight
