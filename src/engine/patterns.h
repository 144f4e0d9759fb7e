#pragma once
// The entries of cbSequence, the operator patterns, in the order Load appends them;
// a run combines its terms by the entry's index (patterns.cpp).

#include <array>
#include <string_view>

namespace qv {

inline constexpr std::array<std::string_view, 7> kSequencePatterns = {
    "1 + x + x + x + ...", "1 - x + x - x + ...", "1 + x - x + x - ...", "+ x + x + x + ...",
    "- x + x - x + ...",   "+ x - x + x - ...",   "1 * x * x * x * ...",
};

}  // namespace qv
