// Screen pieces every menu shares, and the help pages.
#pragma once

void draw_status_lines();
void show_bar(int x, int y, int width, const char* text, int attr);
void draw_box(int top, int bottom);
// 0 = yes, 1 = no.
int ask_yes_no(int question);
void wait_any_key();
void park_cursor();
void show_help(int page);
