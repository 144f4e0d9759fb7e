#pragma once
// The texts a step shows (divisor, term, result, step count, steps left before the
// checkpoint), handed to their controls as a number and its text form. During a
// run the control keeps the number and writes its digits only when something reads
// the text or a frame shows it; the text read is always the number-to-text the step
// set (numeric/text.h).

#include "numeric/variant.h"
#include "toolkit/controls.h"

namespace qv {

// Untrimmed keeps the leading blank of a value that is not negative.
enum class TextForm { Untrimmed, Trimmed };

void showNumber(tk::TextBox& box, const Variant& v, TextForm form);
void showNumber(tk::TextBox& box, const Decimal& v, TextForm form);
void showNumber(tk::Label& label, int32_t v, TextForm form);
void showNumberAsToolTip(tk::Control& control, double v, TextForm form);

}  // namespace qv
