/*
 * Describes the main window's controls in a constant table and copies the part of a row that needs
 * no widget into its control. A caller walks windowLayout() from front to back, passes its
 * WindowControls to the row's control function to get the object, and hands that object with the
 * same row to applyContent(). Row order matters: a frame stands before the rows that name it as
 * container. Those names are the strings given to the frames' constructors, such as "Frame1(2)"
 * for the member Frame1_2, so the compiler does not notice a misspelt one. The table is constant;
 * the state that changes lives in the caller's controls.
 */
#include "form/layout.h"

#include <array>

#include "toolkit/controls.h"

namespace qv {
namespace {

// Turns a pointer to member into a plain function. Pointers to a Frame member and to a TextBox
// member have different types and could not share one field, but each instantiation of this
// template has the one signature that ControlRow::control expects. Its address is a constant,
// which lets the table be constexpr.
template <auto Member>
tk::Control& pick(WindowControls& w) {
  // The result refers into the caller's w and is valid only as long as w is. The conversion to the
  // base class happens here, so a member whose type does not derive from tk::Control fails to
  // compile.
  return w.*Member;
}

using W = WindowControls;

// clang-format off
constexpr std::array kRows = {
  //         control                      container     left  top   width height tab  text                  tooltip                                                              accessible name             look
  ControlRow{pick<&W::Frame1_2>,     "",          3120,  870, 1815,  300, 38, "",                 "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::txInterval>,   "Frame1(2)",  960,    0,  495,  300,  7, "1",                "Sets the incremental increase of the denominator or real number",   "Interval",                 kPlain, 0},
  ControlRow{pick<&W::lbInterval>,   "Frame1(2)",  330,   30,  795,  255,  6, "Interv&al",        "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::Frame5>,       "",           120,  120, 2700,  975,  1, "Type",             "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::cbType>,       "Frame5",    1500,  360, 1100,  315,  0, "",                 "Select from Zeta, Factorial, and Fibonacci series",                 "Series type",              kPlain, 0},
  ControlRow{pick<&W::ckPrime>,      "Frame5",     200,  645, 1335,  200,  3, "&Primes Only",     "Autogenerates a prime number series",                               "",                         kPlain, 0},
  ControlRow{pick<&W::ckReciprocal>, "Frame5",     200,  300, 1100,  200,  2, "&Reciprocal",      "Uncheck reciprocal for a real number expression",                   "",                         kPlain, 0},
  ControlRow{pick<&W::cbSequence>,   "",          3050,  420, 1550,  315,  5, "",                 "Sets initial value, type and sequence of operators",                "Sequence",                 kPlain, 0},
  ControlRow{pick<&W::Frame2>,       "",          1800, 1200, 2975, 1695, 35, "Sum",              "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::cmdMultP>,     "Frame2",    2105,  960,  200,  200, 40, "*",                "Applies a multiplier",                                              "Apply product multiplier", kPlain, 0},
  ControlRow{pick<&W::txMultP>,      "Frame2",    2350,  895,  495,  300, 39, "1",                "Sets a multiplier for the product",                                 "Product multiplier",       kPlain, 0},
  ControlRow{pick<&W::txFunction>,   "Frame2",     800,  220, 2070,  300, 25, "",                 "",                                                                  "Function value",           kHidden | kReadOnly | kButtonFace | kDragSource, 0},
  ControlRow{pick<&W::txDivisor>,    "Frame2",     120,  560, 2750,  300, 27, "",                 "",                                                                  "Divisor",                  kReadOnly | kButtonFace | kDragSource, 0},
  ControlRow{pick<&W::txProduct>,    "Frame2",     120, 1230, 2750,  300, 29, "",                 "",                                                                  "Product",                  kReadOnly | kMultiLine | kButtonFace | kDragSource, 0},
  ControlRow{pick<&W::lbZero>,       "Frame2",    1450,  910,  300,  255, 36, "",                 "Approaching zero",                                                  "Approaching zero",         kZeroMark, 0},
  ControlRow{pick<&W::Label4>,       "Frame2",     120,  980, 1095,  255, 28, "P&roduct",         "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::lbDivisor>,    "Frame2",     120,  300, 1335,  255, 26, "Di&visor",         "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::Frame4>,       "",           200, 3360, 1500,  375, 34, "",                 "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::Label1>,       "Frame4",     250,   40,  100,  200, 37, "*",                "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::lbSteps>,      "Frame4",     400,    0,  975,  300, 16, "",                 "",                                                                  "Steps",                    kSingleBorder, 0},
  ControlRow{pick<&W::Frame3>,       "",           120, 1185, 1455, 1695, 33, "Expression",       "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::txNum>,        "Frame3",     120,  525,  495,  300,  9, "1",                "Uncheck Reciprocal or enter 0 to remove the numerator",             "Num.",                     kPlain, 0},
  ControlRow{pick<&W::txPower>,      "Frame3",     720, 1100,  495,  300, 13, "2",                "",                                                                  "Exp.",                     kPlain, 0},
  ControlRow{pick<&W::txDenom>,      "Frame3",     120, 1245,  495,  300, 11, "2",                "",                                                                  "Den.",                     kPlain, 0},
  ControlRow{pick<&W::lbDenom>,      "Frame3",     120, 1000,  495,  255, 10, "&Den.",            "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::lbPower>,      "Frame3",     720,  860,  495,  255, 12, "E&xp.",            "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::lbNum>,        "Frame3",     120,  280,  615,  255,  8, "&Num.",            "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::Line1>,        "Frame3",     110,  940,  520,    0, -1, "",                 "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::Frame1_6>,     "",             0, 3015,  550,  255, 32, "",                 "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::Label3_4>,     "Frame1(6)",  205,   20, 1335,  255, 14, "&Max",             "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::Frame1_1>,     "",          2640,  180, 2175,  255, 30, "",                 "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::Label2>,       "Frame1(1)",  410,    0,  800,  255,  4, "S&equence",        "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::Frame1_0>,     "",          1920, 2940, 2895,  780, 31, "",                 "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::ckSqrt>,       "Frame1(0)", 1420,   40,  615,  255, 22, "sqrt",             "Shows the square root of the series result",                        "",                         kPlain, 0},
  ControlRow{pick<&W::cmdMultE>,     "Frame1(0)", 2030,   70,  200,  200, 21, "*",                "Applies a multiplier",                                              "Apply result multiplier",  kPlain, 0},
  ControlRow{pick<&W::txMultE>,      "Frame1(0)", 2280,    0,  495,  300, 20, "1",                "Sets a multiplier for the series result",                           "Result multiplier",        kPlain, 0},
  ControlRow{pick<&W::txEnd>,        "Frame1(0)",    0,  350, 2775,  375, 24, "",                 "",                                                                  "End of Series",            kReadOnly | kDarkBlueText | kDragSource, 0},
  ControlRow{pick<&W::lbInfinity>,   "Frame1(0)", 1000,   50,  315,  255, -1, "",                 "Infinite series",                                                   "Infinite series",          kHidden, 0},
  ControlRow{pick<&W::Label3_0>,     "Frame1(0)",    0,   90, 1335,  255, 23, "End of &Series",   "",                                                                  "",                         kPlain, 0},
  ControlRow{pick<&W::txSteps>,      "",           600, 3000,  975,  300, 15, "1000000",          "Sets the number of iterations (terms) to test",                     "Max",                      kPlain, 24},
  ControlRow{pick<&W::Command3>,     "",           600, 3790, 1095,  375, 19, kEndClearCaption, "Click once to pause; click twice to clear",                         "",                         kPlain, 0},
  ControlRow{pick<&W::Command2>,     "",          1920, 3790, 1095,  375, 18, "&Iterate",         "Click to step through series one result at a time",                "",                         kPlain, 0},
  ControlRow{pick<&W::Command1>,     "",          3240, 3790, 1095,  375, 17, "&Test",            "To save data to a file, hold Ctrl key when clicking Test",          "",                         kDefaultButton, 0},
};
// clang-format on

}  // namespace

// The span covers a constexpr array at namespace scope, so it stays valid for the whole run and
// callers may keep it. The array's size is deduced from its rows: adding or removing one needs no
// count changed.
std::span<const ControlRow> windowLayout() { return kRows; }

// Reads only text, toolTip, maxLength and three bits of look; container, place, tab index,
// accessible name and the other bits are left to the caller. A control that matches none of the
// types tested gets its tooltip and visibility, and its row's text is dropped without notice. The
// rows of the combo boxes, Line1 and lbInfinity have empty text.
void applyContent(tk::Control& c, const ControlRow& row) {
  // Set for every type, ahead of the tests below; a row without a tooltip passes an empty one.
  c.setToolTipText(row.toolTip);
  // The bit means hidden and the setter wants visible, hence the negation. For txFunction look is
  // 1 + 2 + 8 + 16 = 27, 27 & 16 is 16, and the result is false; a kPlain row gives true.
  c.setVisible(!(row.look & kHidden));
  // The pointer form of dynamic_cast yields null on a mismatch, so the chain moves on to the next
  // type, where the reference form would throw. The first match wins: a type derived from another
  // one tested here has to come before it.
  if (auto* t = dynamic_cast<tk::TextBox*>(&c)) {
    // Only txProduct has this bit: its look is 1 + 2 + 8 + 32 = 43, and 43 & 32 is nonzero. Other
    // text boxes pass 0.
    t->setMultiLine(row.look & kMultiLine);
    // The four locked boxes, txFunction, txDivisor, txProduct and txEnd, all have empty initial
    // text.
    t->setLocked(row.look & kReadOnly);
    // Called for 0 as well, so a row without a limit also replaces one set earlier. The only row
    // with a limit is txSteps: its initial "1000000" has 7 characters, within the 24 allowed.
    t->setMaxLength(row.maxLength);
    // Replaces whatever the box holds, so applying a row again later discards typed input or a
    // shown result.
    t->setText(row.text);
  } else if (auto* l = dynamic_cast<tk::Label*>(&c)) {
    // The ampersands are passed on as they stand. Each label that has one carries the tab index
    // just below that of its field, even across containers: lbDenom 10 and txDenom 11, Label3_4 14
    // and txSteps 15. Keep such pairs adjacent when renumbering.
    l->setCaption(row.text);
  } else if (auto* k = dynamic_cast<tk::CheckBox*>(&c)) {
    // A row has no field for the checked state, so whether the box starts checked must be set
    // elsewhere.
    k->setCaption(row.text);
  } else if (auto* b = dynamic_cast<tk::CommandButton*>(&c)) {
    // Command3's text comes from kEndClearCaption, so its first caption follows that constant.
    // Applying the row again while the button shows kPauseCaption would put End/Clear back.
    b->setCaption(row.text);
  } else if (auto* f = dynamic_cast<tk::Frame*>(&c)) {
    // Only three frames have a title: Type, Sum and Expression. The others pass an empty caption
    // and serve to group or place their children.
    f->setCaption(row.text);
  }
}

}  // namespace qv
