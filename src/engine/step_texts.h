#pragma once
// The texts a step shows (divisor, term, result, step count, steps left before the
// checkpoint, and the base of a special source), handed to their controls as a
// number and its text form. During a run the control keeps the number and writes
// its digits only when something reads the text or a frame shows it; the text read
// is always the number-to-text the step set (numeric/text.h).

#include <cstring>
#include <string>

#include "numeric/text.h"
#include "numeric/variant.h"
#include "toolkit/controls.h"

namespace qv {

static_assert(kMaxNumberText <= tk::DeferredText::kMaxChars);

// Untrimmed keeps the leading blank of a value that is not negative.
enum class TextForm { Untrimmed, Trimmed };

// Inline: a run's step calls them five times, and most calls only replace the number
// that a control waiting for its next frame keeps.
template <class T>
void showNumber(tk::TextBox& box, const T& v, TextForm form) {
  if (form == TextForm::Trimmed)
    box.setDeferredText<T, writeTrimmedNumberText>(v);
  else
    box.setDeferredText<T, writeNumberText>(v);
}

// The kinds a step's numbers have are deferred; the others (and text, which may
// fail to read as a number) are written at once.
inline void showNumber(tk::TextBox& box, const Variant& v, TextForm form) {
  switch (v.kind()) {
    case Variant::Kind::Decimal:
      return showNumber(box, v.asDecimal(), form);
    case Variant::Kind::Double:
      return showNumber(box, v.asDouble(), form);
    case Variant::Kind::Int32:
      return showNumber(box, v.asInt32(), form);
    default:
      return box.setText(form == TextForm::Trimmed ? trimmedNumberToText(v) : numberToText(v));
  }
}

inline void showNumber(tk::Label& label, int32_t v, TextForm form) {
  if (form == TextForm::Trimmed)
    label.setDeferredCaption<int32_t, writeTrimmedNumberText>(v);
  else
    label.setDeferredCaption<int32_t, writeNumberText>(v);
}

inline void showNumberAsToolTip(tk::Control& control, double v, TextForm form) {
  if (form == TextForm::Trimmed)
    control.setDeferredToolTipText<double, writeTrimmedNumberText>(v);
  else
    control.setDeferredToolTipText<double, writeNumberText>(v);
}

namespace step_texts {

template <const char* Label, class T>
size_t writeLabelled(const T& v, char* out) {
  constexpr size_t n = std::char_traits<char>::length(Label);
  static_assert(n + kMaxNumberText <= tk::DeferredText::kMaxChars);
  std::memcpy(out, Label, n);
  return n + writeTrimmedNumberText(v, out + n);
}

// Gives `deferred` the value and writer of a decimal, double or 32-bit value, and
// `now` the text of any other kind as a string written at once.
template <const char* Label, class Deferred, class Now>
void labelled(const Variant& v, Deferred deferred, Now now) {
  switch (v.kind()) {
    case Variant::Kind::Decimal:
      return deferred.template operator()<Decimal, writeLabelled<Label, Decimal>>(v.asDecimal());
    case Variant::Kind::Double:
      return deferred.template operator()<double, writeLabelled<Label, double>>(v.asDouble());
    case Variant::Kind::Int32:
      return deferred.template operator()<int32_t, writeLabelled<Label, int32_t>>(v.asInt32());
    default:
      return now(Label + trimmedNumberToText(v));
  }
}

}  // namespace step_texts

// The label (engine/series_kind.h) followed by the trimmed number-to-text of v
// ("Ft: 6", "P: 7").
template <const char* Label>
void showLabelledNumber(tk::TextBox& box, const Variant& v) {
  step_texts::labelled<Label>(
      v,
      [&box]<class T, size_t (*Write)(const T&, char*)>(const T& value) {
        box.setDeferredText<T, Write>(value);
      },
      [&box](const std::string& text) { box.setText(text); });
}
template <const char* Label>
void showLabelledNumberAsToolTip(tk::Control& control, const Variant& v) {
  step_texts::labelled<Label>(
      v,
      [&control]<class T, size_t (*Write)(const T&, char*)>(const T& value) {
        control.setDeferredToolTipText<T, Write>(value);
      },
      [&control](const std::string& text) { control.setToolTipText(text); });
}

}  // namespace qv
