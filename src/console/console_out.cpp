// Escape sequences for the console: the terminal layer interprets them
// into the screen grid on every machine kind.
#include "console/screen.h"
#include "platform/terminal.h"

// Sends text to the console's escape interpreter.
void console_out(const char* text) { console_write(text); }
