#pragma once
// The controls of the main window, by the names the whole program uses. The window
// (ui/) creates their widgets; the engine reads and writes them through the toolkit,
// with widgets or without (the command line).

#include "toolkit/controls.h"

namespace qv {

// Command3's two captions: End/Clear, and Pause while a call of the run executes.
inline constexpr char kEndClearCaption[] = "&End/Clear";
inline constexpr char kPauseCaption[] = "&Pause";

struct WindowControls {
  // Type
  tk::Frame Frame5{"Frame5"};
  tk::ComboBox cbType{"cbType"};
  tk::CheckBox ckPrime{"ckPrime"};
  tk::CheckBox ckReciprocal{"ckReciprocal"};
  // Sequence and interval
  tk::Frame Frame1_1{"Frame1(1)"};
  tk::Label Label2{"Label2"};
  tk::ComboBox cbSequence{"cbSequence"};
  tk::Frame Frame1_2{"Frame1(2)"};
  tk::Label lbInterval{"lbInterval"};
  tk::TextBox txInterval{"txInterval"};
  // Expression
  tk::Frame Frame3{"Frame3"};
  tk::Label lbNum{"lbNum"};
  tk::TextBox txNum{"txNum"};
  tk::Line Line1{"Line1"};
  tk::Label lbDenom{"lbDenom"};
  tk::TextBox txDenom{"txDenom"};
  tk::Label lbPower{"lbPower"};
  tk::TextBox txPower{"txPower"};
  // Sum
  tk::Frame Frame2{"Frame2"};
  tk::TextBox txFunction{"txFunction"};
  tk::Label lbDivisor{"lbDivisor"};
  tk::TextBox txDivisor{"txDivisor"};
  tk::Label Label4{"Label4"};
  tk::TextBox txProduct{"txProduct"};
  tk::Label lbZero{"lbZero"};
  tk::CommandButton cmdMultP{"cmdMultP"};
  tk::TextBox txMultP{"txMultP"};
  // Result
  tk::Frame Frame1_0{"Frame1(0)"};
  tk::Label Label3_0{"Label3(0)"};
  tk::Image lbInfinity{"lbInfinity"};
  tk::CheckBox ckSqrt{"ckSqrt"};
  tk::CommandButton cmdMultE{"cmdMultE"};
  tk::TextBox txMultE{"txMultE"};
  tk::TextBox txEnd{"txEnd"};
  // Steps
  tk::Frame Frame1_6{"Frame1(6)"};
  tk::Label Label3_4{"Label3(4)"};
  tk::TextBox txSteps{"txSteps"};
  tk::Frame Frame4{"Frame4"};
  tk::Label Label1{"Label1"};
  tk::Label lbSteps{"lbSteps"};
  // Commands
  tk::CommandButton Command1{"Command1"};
  tk::CommandButton Command2{"Command2"};
  tk::CommandButton Command3{"Command3"};
};

}  // namespace qv
