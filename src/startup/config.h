// Reading ruko.cfg into the global settings, the screen text set and the
// net definitions (core/settings.h).
#pragma once
#include "core/settings.h"
#include "core/text.h"

// Reads ruko.cfg; ends the program when it cannot be opened.
void read_configuration(const char* path);
// Resets settings, the text set and the net list to the start-up state
// (for tests).
void reset_configuration();
