// The screen is sent as UTF-8 whatever the locale says: ncursesw draws
// Shift_JIS poorly (the system's Shift_JIS locale gives the kanji after
// U+7199 and the full-width letters a width of one column, and maps the
// backslash and the tilde to the yen sign and the overline), so a
// terminal of another encoding
// would show the screens garbled.  The member is told so before the
// screen is taken.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codeset.h"
#include "startup/options.h"
#include "startup/startup.h"

// The encoding the member's locale asks for, when it is not UTF-8 (and
// not the plain C locale, which says nothing about the terminal); empty
// otherwise.
std::string non_utf8_locale_codeset() {
  std::string cs = locale_codeset();
  return codeset_is_plain(cs) || codeset_is_utf8(cs) ? "" : cs;
}

// Under a locale of another encoding: the notice, and on a terminal a
// RETURN before the screen is taken, so that it can be read.
void tell_if_not_utf8_locale() {
  std::string cs = non_utf8_locale_codeset();
  if (cs.empty()) return;
  report_on_stderr(("ruko: the screen is sent as UTF-8 only, but this locale's encoding is " +
                    cs + ".").c_str());
  report_on_stderr("      Use a UTF-8 terminal and locale (for example LANG=ja_JP.UTF-8).");
  report_on_stderr("ruko: 画面は UTF-8 でしか送れません。UTF-8 の端末とロケールでお使いください。");
  if (!isatty(0) || !isatty(2)) return;
  report_on_stderr("      [RETURN]");
  char c;
  while (read(0, &c, 1) == 1 && c != '\n' && c != '\r') {
  }
}
