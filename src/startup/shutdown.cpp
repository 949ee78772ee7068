// The two ways out: the orderly end (exit code 0) and the fatal end
// (exit code 1), plus the messages written before the console exists.
#include <iconv.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/codeset.h"
#include "platform/filelock.h"
#include "platform/templock.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/options.h"
#include "startup/startup.h"
#include "store/store.h"

// Converts Shift_JIS text to the encoding of the user's locale.  Falls
// back to UTF-8 for the plain C locale, and to the raw bytes when no
// conversion is available or the text is not all Shift_JIS.
std::string sjis_to_locale_text(const char* sjis_text) {
  bool installed = false;
  std::string codeset = locale_codeset(&installed);
  if (!installed || codeset_is_plain(codeset)) codeset = "UTF-8";

  iconv_t cd = iconv_open(codeset.c_str(), "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return sjis_text;
  int refused = 0;
  std::string converted = convert_text(cd, sjis_text, 1, "", &refused);
  iconv_close(cd);
  // A text that is not all Shift_JIS (a path in the terminal's own
  // encoding) is shown as it is.
  return refused ? std::string(sjis_text) : converted;
}

// One message line on standard error, readable on the user's terminal
// (used for ends before the console has been taken over).
void report_on_stderr(const char* sjis_text) {
  std::string text = sjis_to_locale_text(sjis_text);
  fprintf(stderr, "%s\n", text.c_str());
  fflush(stderr);
}

// Undoes what start-up set up (the lock file is removed on every way
// out) and ends the process.  The last picture
// stays on the terminal; the shell prompt lands at column 1 of row
// LINE - 2, below the closing text.  Before the console was taken over
// there is nothing to undo on screen, so the cursor is left where the
// messages on standard error put it.
[[noreturn]] void final_exit(int code) {
  temp_lock_release();
  file_lock_release_all();
  if (!no_expanded_memory) ems_close();
  if (console_started) {
    set_cursor_visible(1);
    set_stop_key(1);
    term_finish();
    printf("\x1b[%d;1H", settings.LINE - 2);
    fflush(stdout);
  }
  exit(code);
}

// Ends the program after a failure no screen can handle.
[[noreturn]] void fatal_exit() {
  put_text(30, 12, "ＲＵＫＯを終了します", ATTR_NORMAL);
  final_exit(1);
}

// Every allocator calls this when the heap is exhausted.
[[noreturn]] void out_of_memory() {
  clear_screen();
  put_text(28, 10, "メモリ確保に失敗しました", ATTR_NORMAL);
  if (!console_started) report_on_stderr("メモリ確保に失敗しました");
  fatal_exit();
}
