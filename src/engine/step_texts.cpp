#include "engine/step_texts.h"

namespace qv {
namespace {

static_assert(kMaxNumberText <= tk::DeferredText::kMaxChars);

template <class T>
tk::DeferredText deferred(const T& v, TextForm form) {
  return form == TextForm::Trimmed ? tk::DeferredText::of<T, writeTrimmedNumberText>(v)
                                   : tk::DeferredText::of<T, writeNumberText>(v);
}

}  // namespace

// The kinds a step's numbers have are deferred; the others (and text, which may
// fail to read as a number) are written at once.
void showNumber(tk::TextBox& box, const Variant& v, TextForm form) {
  switch (v.kind()) {
    case Variant::Kind::Decimal:
      return box.setText(deferred(v.asDecimal(), form));
    case Variant::Kind::Double:
      return box.setText(deferred(v.asDouble(), form));
    case Variant::Kind::Int32:
      return box.setText(deferred(v.asInt32(), form));
    default:
      return box.setText(form == TextForm::Trimmed ? trimmedNumberToText(v) : numberToText(v));
  }
}

void showNumber(tk::TextBox& box, const Decimal& v, TextForm form) {
  box.setText(deferred(v, form));
}

void showNumber(tk::Label& label, int32_t v, TextForm form) { label.setCaption(deferred(v, form)); }

void showNumberAsToolTip(tk::Control& control, double v, TextForm form) {
  control.setToolTipText(deferred(v, form));
}

}  // namespace qv
