#pragma once

namespace penwick::app {

// Notes a step of the program's start on the standard error with the wall clock (milliseconds since
// 1970), when PENWICK_START_STEPS is set: the start-up benchmark times each step from the spawn.
void note_start_step(const char* step);

}  // namespace penwick::app
