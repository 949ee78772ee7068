// Screen pieces every menu shares, and the help pages.
#pragma once

void draw_status_lines();
void show_bar(int x, int y, int width, const char* text, int attr);
void draw_box(int top, int bottom);
// 0 = yes, 1 = no.
int ask_yes_no(int question);
// The same dialog for a question of the program's own (Shift_JIS text,
// centred); preselected 0 is yes, 1 no.  Returns 0 for yes, 1 for no.
int ask_yes_no_text(const char* text, int preselected);
void wait_any_key();
void park_cursor();
void show_help(int page);
