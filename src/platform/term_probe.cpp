// How the terminal draws an ambiguous-width character (box drawing,
// Greek, ○ and the like): one cell or two.  Asked before the screen is
// taken, as mature terminal programs ask: one such character is printed
// at column 1 and the terminal is asked where its cursor is.  No answer
// within 200 ms means one cell.  The answer is taken out of the input
// and never read as a key; bytes typed meanwhile stay in the input.
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/term_internal.h"

namespace {

constexpr int PROBE_MS = 200;

long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void write_all(const char* s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = write(1, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

// A cursor-position report ESC [ row ; column R in bytes: its column
// (0 when there is none), the report taken out of bytes.
int take_cursor_report(std::string& bytes) {
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    size_t i = at + 2;
    int row = 0, column = 0;
    bool digits = false;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') row = row * 10 + (bytes[i++] - '0'), digits = true;
    if (!digits || i >= bytes.size() || bytes[i] != ';') continue;
    i++;
    digits = false;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') column = column * 10 + (bytes[i++] - '0'), digits = true;
    if (!digits || i >= bytes.size() || bytes[i] != 'R') continue;
    bytes.erase(at, i + 1 - at);
    return column;
  }
  return 0;
}

AmbiguousWidth probe_ambiguous_width(std::string& typed) {
  const char* forced = std::getenv("RUKO_AMBIGUOUS");
  if (forced && std::strcmp(forced, "wide") == 0) return AMBIGUOUS_WIDE;
  if (forced && std::strcmp(forced, "narrow") == 0) return AMBIGUOUS_NARROW;
  if (!isatty(0) || !isatty(1)) return AMBIGUOUS_NARROW;
  struct termios saved, quiet;
  if (tcgetattr(0, &saved) != 0) return AMBIGUOUS_NARROW;
  quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &quiet);
  // U+2501 (heavy horizontal), the frame's own piece, at column 1.
  write_all("\r\xE2\x94\x81\x1b[6n");
  int column = 0;
  long end = now_ms() + PROBE_MS;
  for (long left = PROBE_MS; left > 0 && column == 0; left = end - now_ms()) {
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[256];
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) break;
    typed.append(buf, static_cast<size_t>(n));
    column = take_cursor_report(typed);
  }
  write_all("\r\x1b[K");
  tcsetattr(0, TCSANOW, &saved);
  return column == 3 ? AMBIGUOUS_WIDE : AMBIGUOUS_NARROW;
}
