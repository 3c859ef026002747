/*
 * Defines the shared effect manager pointer, null until one is set.
 */
#include "world/FXMan.h"

IFXMan* TheFXMan = nullptr;
