#include "engine/session.h"

#include "engine/commands.h"
#include "engine/input_fields.h"
#include "form/layout.h"

namespace qv {

// The rows' state goes in before the handlers are bound, so setting the initial
// texts raises no handler.
Session::Session() : engine_(controls_, desktop_) {
  for (const ControlRow& row : windowLayout()) {
    tk::Control& control = row.control(controls_);
    desktop_.registerControl(&control);
    applyContent(control, row);
  }
  bindCommands(engine_);
  bindInputFields(engine_);
}

Session::~Session() = default;

void Session::load() {
  if (loaded_) return;
  loaded_ = true;
  Form1_Load(engine_);
}

}  // namespace qv
