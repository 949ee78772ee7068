// Escape sequences for the escape-driven consoles (FM, OTHER).
//
// The terminal layer interprets them through console_write.  Until that
// layer is linked in, the reference stays unresolved (weak) and the
// sequences are dropped, which only loses cursor placement.
#include "startup/startup.h"

extern void console_write(const char* text) __attribute__((weak));

// Sends text to the console's escape interpreter, when there is one.
void console_out(const char* text) {
  if (console_write) console_write(text);
}
