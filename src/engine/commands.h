#pragma once
// The handlers of the window's three command buttons and of its keys (KeyDown of
// Form1, which sees every key first).

namespace qv {

class SeriesEngine;

// Command1 "&Test": starts a new series, or continues the paused one; Iterate is
// disabled for the run unless it made the call.
void Command1_Click(SeriesEngine& engine);
// Command2 "&Iterate": one step, starting a new series when none is paused.
void Command2_Click(SeriesEngine& engine);
// Command3 "&End/Clear" ("&Pause" while a call of the run executes): pauses a
// running run, or clears the paused one.
void Command3_Click(SeriesEngine& engine);
void Form1_KeyDown(SeriesEngine& engine, int keyCode, int shift);

// Binds Test, Iterate and End/Clear to their handlers.
void bindCommands(SeriesEngine& engine);

}  // namespace qv
