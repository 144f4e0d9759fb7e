/*
 * Click and key handlers with empty bodies: calling them changes nothing.
 */
#include "ui/commands.h"

#include "engine/series.h"

namespace qv {

void Command2_Click(SeriesEngine&) {}
void Command3_Click(SeriesEngine&) {}
void Form1_KeyDown(SeriesEngine&, int, int) {}

}  // namespace qv
