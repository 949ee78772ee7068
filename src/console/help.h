// The help pages behind show_help.
#pragma once

// Draws help page 0-6 (frame, title and lines of screen 0, or only the
// lines of screen 1, which page 3 has) without waiting for a key.
void draw_help_page(int page, int screen);
