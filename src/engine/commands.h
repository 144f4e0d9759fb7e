#pragma once
// The handlers of Iterate (Command2), End/Clear (Command3, "&Pause" while a run
// executes) and the window's keys (KeyDown of Form1, which sees every key first);
// Test's is the engine's own Command1_Click.

namespace qv {

class SeriesEngine;

void Command2_Click(SeriesEngine& engine);
void Command3_Click(SeriesEngine& engine);
void Form1_KeyDown(SeriesEngine& engine, int keyCode, int shift);

// Binds Test, Iterate and End/Clear to their handlers.
void bindCommands(SeriesEngine& engine);

}  // namespace qv
