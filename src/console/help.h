// The help pages behind show_help.
#pragma once

#include "console/widgets.h"

// Draws a help page (frame, title and lines of screen 0, or only the
// lines of screen 1, which the article page has) without waiting for a
// key.
void draw_help_page(HelpPage page, int screen);
