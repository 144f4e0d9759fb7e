#pragma once
// The engine's steps on the real window: the tests of the window's commands and
// input fields, of the Insight window and of the command line beside the window
// set the inputs, click Test, Iterate or End/Clear with real clicks, answer the
// checkpoint question and read the outputs.

#include "support/engine_steps.h"
#include "support/ui_fixture.h"

namespace qv::test {

class WindowEngineTest : public EngineSteps<UiTest> {};

}  // namespace qv::test
