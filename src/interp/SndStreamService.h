#pragma once
// The stream channels as the interpreter sees them: the game's two stream channels (CSndStream).
#include "interp/Engines.h"

// The one adapter over CSndStream; the program hands it to its interpreters.
ISndStream& SndStreamService();
