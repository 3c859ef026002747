#pragma once
// The front end of the program: the home sequencer over the real screens, music and display,
// handed to the shell as its home-screen sequencer.
#include <memory>

#include "app/AppServices.h"

// The home sequencer for the user, starting at the home menu.
std::unique_ptr<IAccueil> CreateFrontEnd(int user);
