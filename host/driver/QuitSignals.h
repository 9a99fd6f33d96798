#pragma once

// SIGINT and SIGTERM end the game the orderly way: the loops see the request, run the
// background hook so the state is on disk, and exit.
void installQuitSignals();
bool quitSignalled();
