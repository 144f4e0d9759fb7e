#pragma once
// The handlers of Iterate (Command2), End/Clear (Command3, "&Pause" while a run
// executes) and the window's keys (KeyDown of Form1, which sees every key first).

namespace qv {

class SeriesEngine;

void Command2_Click(SeriesEngine& engine);
void Command3_Click(SeriesEngine& engine);
void Form1_KeyDown(SeriesEngine& engine, int keyCode, int shift);

}  // namespace qv
