// The terminal behind the cell grid: ncursesw shows the grid, raw bytes
// from standard input make the keys.
//
// The picture is drawn on the normal screen (not the alternate one), so
// that the closing screen stays visible after the program ends.  Only
// changed rows are handed to ncurses, which sends only changed cells.
// A terminal smaller than the picture shows its top-left part; a window
// size change redraws everything.
//
// Giving the terminal back: term_finish (also at exit), term_suspend
// around children, and on a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) a handler restores the saved terminal modes, shows
// the cursor below the picture and re-raises the signal.  SIGHUP and
// SIGTERM only set a flag: the key wait calls the hang-up hook (which
// saves pending writings), gives the terminal back and exits with 1.
#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <time.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeset.h"
#include "platform/filelock.h"
#include "platform/templock.h"
#include "platform/term_internal.h"
#include "platform/terminal.h"

std::string term_raw_input;

namespace {
std::string fed_keys;
}

void term_feed_keys(const std::string& bytes) { fed_keys += bytes; }
bool term_fed_pending() { return !fed_keys.empty(); }
bool term_take_fed() {
  if (fed_keys.empty()) return false;
  term_raw_input += fed_keys;
  fed_keys.clear();
  return true;
}

namespace {

enum TermState { TS_OFF, TS_RUNNING, TS_SUSPENDED, TS_FINISHED };

struct Terminal {
  TermState state;
  bool curses;        // ncurses shows the grid (both ends are terminals)
  bool input;         // standard input is read for keys
  bool raw_tty;       // we set raw modes on a terminal ourselves
  bool have_saved;    // shell_modes holds the modes found at start
  struct termios shell_modes;
  SCREEN* screen;
  int shown_cursor;   // last curs_set value, -1 unknown
  void (*hangup_hook)();
  bool in_hangup;
};

Terminal tstate = {TS_OFF, false, false, false, false, {}, nullptr, -1, nullptr, false};

// Descriptors of the one-write updates (render): a second descriptor of
// the terminal, and the memory file ncurses writes an update into.
int screen_fd = -1;
int collect_fd = -1;

volatile sig_atomic_t resized = 0;
volatile sig_atomic_t hangup_signal = 0;
volatile sig_atomic_t restoring = 0;

// What the fatal-signal handler writes: attributes off, cursor shown,
// cursor below the picture.  Prepared beforehand (no formatting inside
// a signal handler).
char fatal_text[64] = "\x1b[m\x1b[?25h\r\n";
size_t fatal_length = 0;

void prepare_fatal_text(int rows) {
  int n = std::snprintf(fatal_text, sizeof fatal_text, "\x1b[m\x1b[?25h\x1b[%d;1H\r\n", rows);
  fatal_length = n > 0 ? static_cast<size_t>(n) : 0;
}

void on_resize(int) { resized = 1; }
void on_hangup(int) { hangup_signal = 1; }

// Fatal signals: give the terminal back, then die of the same signal.
void on_fatal(int sig) {
  if (!restoring && (tstate.state == TS_RUNNING) && (tstate.curses || tstate.raw_tty)) {
    restoring = 1;
    if (tstate.have_saved) tcsetattr(0, TCSANOW, &tstate.shell_modes);
    if (tstate.curses && fatal_length) {
      // Standard output may stand for the memory file of an update.
      if (screen_fd >= 0) dup2(screen_fd, 1);
      ssize_t w = write(1, fatal_text, fatal_length);
      (void)w;
    }
  }
  temp_lock_remove_now();
  file_lock_remove_now();
  signal(sig, SIG_DFL);
  raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void install_handlers() {
  for (int sig : FATAL_SIGNALS) install(sig, on_fatal, SA_RESETHAND | SA_NODEFER);
  install(SIGHUP, on_hangup, SA_RESTART);
  install(SIGTERM, on_hangup, SA_RESTART);
  if (tstate.curses) install(SIGWINCH, on_resize, SA_RESTART);
}

// Terminal size from the kernel, 0 when unknown.
void kernel_size(int& rows, int& cols) {
  rows = cols = 0;
  struct winsize ws;
  for (int fd : {1, 0, 2}) {
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
      return;
    }
  }
}

// Raw key input: no echo, no line editing, no signals from Ctrl-C,
// Ctrl-\ or Ctrl-Z, no CR/LF translation, no flow control.
void set_raw_input_modes() {
  struct termios t;
  if (tcgetattr(0, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &t);
}

// The locale's character type must be UTF-8 for wide characters.
void ensure_utf8_locale() {
  if (!codeset_is_utf8(locale_codeset()) || !std::setlocale(LC_CTYPE, ""))
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Empties a terminfo string in place, so that ncurses sends nothing for
// it; returns its former text.
std::string blank_capability(const char* name) {
  char* s = tigetstr(name);
  if (!s || s == reinterpret_cast<char*>(-1)) return "";
  std::string old = s;
  s[0] = '\0';
  return old;
}

// No screen draws on row LINE (the status row is LINE - 1, PC-98's
// hidden function-key line is row LINE): a terminal of LINE - 1 rows
// shows every screen whole.
int rows_needed() { return grid_lines() - 1; }

int shown_rows() {
  int rows = grid_lines();
  return rows < LINES ? rows : LINES;
}

int shown_cols() { return COLS < SCREEN_COLUMNS ? COLS : SCREEN_COLUMNS; }

// The ambiguous-width characters of the rows drawn in one update, when
// the terminal draws them two cells wide: ncursesw holds two blanks in
// their place (it counts such a character one column wide and would
// place everything after it one column off), and each is sent at its
// place after the update, between a saving and a restoring of the
// cursor and its attributes.
struct PlacedGlyph {
  int y, x;
  wchar_t ch;
  attr_t attr;
};
std::vector<PlacedGlyph> placed;
// The rows whose placed characters stand on the terminal now.
bool row_had_placed[SCREEN_MAX_ROWS] = {};

// One grid row into the ncurses screen.  A double-width character that
// the terminal draws narrow is followed by a blank; a lone half of a
// pair, and anything that would not fit, is a blank.
void render_row(int y) {
  int cols = shown_cols();
  for (int x = 1; x <= cols; x++) {
    const Cell* c = grid_at((y - 1) * SCREEN_COLUMNS + (x - 1));
    const Cell* next = x < SCREEN_COLUMNS ? c + 1 : nullptr;
    attr_t a = A_NORMAL;
    if (c->flags & CELL_REVERSE) a |= A_REVERSE;
    if (c->flags & CELL_BOLD) a |= A_BOLD;
    DisplayGlyph g{L' ', 0, L' '};
    int cells = 1;
    if (c->kind == CELL_LEFT && next && next->kind == CELL_RIGHT && next->b0 == c->b0 &&
        next->b1 == c->b1) {
      cells = 2;
      if (x + 1 <= cols) g = display_glyph_pair(c->b0, c->b1);
      else g = DisplayGlyph{L' ', 0, L' '}, cells = 1;
    } else if (c->kind == CELL_SINGLE) {
      g = display_glyph_single(c->b0);
    }
    if (c->flags & CELL_HIDDEN) g = DisplayGlyph{L' ', cells - 1, L' '};
    if (g.placed) {
      placed.push_back(PlacedGlyph{y, x, g.ch, a});
      g = DisplayGlyph{L' ', 1, L' '};
    }
    wchar_t w[2] = {g.ch, 0};
    cchar_t cc;
    setcchar(&cc, w, a, 0, nullptr);
    mvwadd_wch(stdscr, y - 1, x - 1, &cc);
    if (cells == 2) {
      if (g.pad > 0) {
        wchar_t b[2] = {g.pad_ch, 0};
        setcchar(&cc, b, a, 0, nullptr);
        mvwadd_wch(stdscr, y - 1, x, &cc);
      }
      x++;
    }
  }
}

// Sends the placed characters of the last update (see PlacedGlyph).
void send_placed_glyphs() {
  if (placed.empty()) return;
  std::string out = "\x1b" "7";
  char seq[48];
  for (const PlacedGlyph& p : placed) {
    const char* sgr = (p.attr & A_REVERSE) && (p.attr & A_BOLD) ? "0;1;7"
                      : (p.attr & A_REVERSE)                    ? "0;7"
                      : (p.attr & A_BOLD)                       ? "0;1"
                                                                : "0";
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH\x1b[%sm", p.y, p.x, sgr);
    out += seq;
    char mb[8];
    std::mbstate_t st{};
    size_t n = std::wcrtomb(mb, p.ch, &st);
    if (n != static_cast<size_t>(-1)) out.append(mb, n);
  }
  out += "\x1b" "8";
  placed.clear();
  // After ncurses's own bytes of the update, to the same place (the
  // memory file of the update, or the terminal).
  std::fflush(stdout);
  const char* p = out.data();
  size_t n = out.size();
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Applies a pending size change: ncurses learns the new size and the
// whole picture is drawn again.
void apply_resize() {
  if (!resized) return;
  resized = 0;
  int rows, cols;
  kernel_size(rows, cols);
  if (rows > 0 && cols > 0) resize_term(rows, cols);
  prepare_fatal_text(LINES);
  clearok(curscr, TRUE);
  werase(stdscr);
  grid_mark_all_dirty();
  for (bool& had : row_had_placed) had = false;  // the whole screen is sent anew
}

// Sends the grid's changed rows and the cursor to the terminal.
// Output is drawn in bursts: a screen of eighty texts becomes one
// update, and a long piece of work (an import counting its entries)
// updates the terminal at most every RENDER_GAP_MS.  Whatever is still
// pending is drawn before the program waits for a key or hands the
// terminal over.
constexpr long RENDER_GAP_MS = 40;
bool render_pending = false;
struct timespec last_render = {0, 0};

// The coarse clock (a few milliseconds' resolution) is read on every
// change of the screen; it costs next to nothing.
long ms_since(const struct timespec& t) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return (now.tv_sec - t.tv_sec) * 1000 + (now.tv_nsec - t.tv_nsec) / 1000000;
}

struct timespec pending_since = {0, 0};

// One update reaches the terminal in one write: while ncurses draws it,
// the descriptor it writes to (standard output) stands for a memory
// file, and what collected there goes to the terminal afterwards as one
// piece (ncurses itself flushes at every cursor movement, which made a
// page step dozens of small writes).  Without a memory file ncurses
// writes to the terminal directly.
std::string collected;

bool begin_collecting() {
  if (collect_fd < 0) collect_fd = memfd_create("ruko-screen", MFD_CLOEXEC);
  if (screen_fd < 0) screen_fd = fcntl(1, F_DUPFD_CLOEXEC, 10);
  if (collect_fd < 0 || screen_fd < 0) return false;
  if (ftruncate(collect_fd, 0) != 0 || lseek(collect_fd, 0, SEEK_SET) != 0) return false;
  return dup2(collect_fd, 1) == 1;
}

void end_collecting() {
  dup2(screen_fd, 1);
  off_t n = lseek(collect_fd, 0, SEEK_CUR);
  if (n <= 0) return;
  collected.resize(static_cast<size_t>(n));
  ssize_t got = pread(collect_fd, collected.data(), collected.size(), 0);
  if (got > 0) term_write_screen(collected.data(), static_cast<size_t>(got));
}

// The member left the size screen: the terminal is given back blank.
bool leaving_small = false;

void render() {
  render_pending = false;
  if (tstate.state != TS_RUNNING || !tstate.curses) return;
  if (leaving_small) {
    werase(stdscr);
    wmove(stdscr, 0, 0);
    curs_set(1);
    wnoutrefresh(stdscr);
    doupdate();
    return;
  }
  clock_gettime(CLOCK_MONOTONIC, &last_render);
  bool collecting = begin_collecting();
  apply_resize();
  if (term_too_small(rows_needed())) {
    // The picture waits (its rows stay marked) until the terminal grows.
    draw_size_notice(rows_needed());
    tstate.shown_cursor = -1;
    if (collecting) end_collecting();
    return;
  }
  int rows = shown_rows();
  for (int y = 1; y <= SCREEN_MAX_ROWS; y++) {
    if (!grid_row_dirty(y)) continue;
    if (y <= rows) {
      size_t before = placed.size();
      render_row(y);
      // ncurses holds blanks where placed characters stand on the
      // terminal, so it would not see them go: a row that showed some
      // is sent whole again (and its placed characters after it).
      if (row_had_placed[y - 1]) wredrawln(stdscr, y - 1, 1);
      row_had_placed[y - 1] = placed.size() > before;
    }
    grid_clear_dirty(y);
  }
  int want = console_cursor.shown ? 1 : 0;
  if (want != tstate.shown_cursor) {
    curs_set(want);
    tstate.shown_cursor = want;
  }
  int cy = console_cursor.y <= rows ? console_cursor.y : rows;
  int cx = console_cursor.x <= shown_cols() ? console_cursor.x : shown_cols();
  if (cy >= 1 && cx >= 1) wmove(stdscr, cy - 1, cx - 1);
  wnoutrefresh(stdscr);
  doupdate();
  send_placed_glyphs();
  if (collecting) end_collecting();
}

// Back to the modes found at start; the cursor shown, below the picture.
void give_back() {
  if (tstate.state != TS_RUNNING) return;
  if (tstate.curses) {
    render();
    endwin();
  } else if (tstate.raw_tty && tstate.have_saved) {
    tcsetattr(0, TCSANOW, &tstate.shell_modes);
  }
}

void at_exit_restore() { term_finish(); }

}  // namespace

// Takes the terminal over.  Both ends terminals: ncurses on the normal
// screen with raw input.  Otherwise keys are read as bytes from standard
// input (raw when that is a terminal) and nothing is drawn.
void term_start() {
  if (tstate.state == TS_RUNNING || tstate.state == TS_SUSPENDED) return;
  ensure_utf8_locale();
  bool in_tty = isatty(0), out_tty = isatty(1);
  // Before the screen is taken: how the terminal draws ambiguous-width
  // characters decides how frames are sent.
  std::string typed;
  set_ambiguous_width(probe_ambiguous_width(typed));
  tstate.input = true;
  tstate.have_saved = in_tty && tcgetattr(0, &tstate.shell_modes) == 0;
  tstate.curses = false;
  if (in_tty && out_tty) {
    tstate.screen = newterm(nullptr, stdout, stdin);
    tstate.curses = tstate.screen != nullptr;
  }
  if (tstate.curses) {
    std::string leave_alternate = blank_capability("rmcup");
    blank_capability("smcup");
    raw();
    noecho();
    nonl();
    typeahead(-1);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    set_raw_input_modes();
    def_prog_mode();
    tstate.shown_cursor = -1;
    tstate.state = TS_RUNNING;
    // ncurses switched to the alternate screen before we could stop it:
    // leave it again and draw everything on the normal screen.
    refresh();
    if (!leave_alternate.empty()) {
      ssize_t w = write(1, leave_alternate.data(), leave_alternate.size());
      (void)w;
    }
    clearok(curscr, TRUE);
    prepare_fatal_text(LINES);
  } else {
    if (in_tty) {
      set_raw_input_modes();
      tstate.raw_tty = true;
    }
    tstate.state = TS_RUNNING;
  }
  term_raw_input += typed;
  install_handlers();
  static bool registered = false;
  if (!registered) {
    std::atexit(at_exit_restore);
    registered = true;
  }
  grid_mark_all_dirty();
  render();
}

// Gives the terminal back for good; the picture stays on the screen.
void term_finish() {
  if (tstate.state == TS_RUNNING) give_back();
  if (tstate.state == TS_RUNNING || tstate.state == TS_SUSPENDED) {
    tstate.state = TS_FINISHED;
    if (tstate.curses) {
      install(SIGWINCH, SIG_DFL, 0);
      std::fflush(stdout);
    }
  }
}

// Before a child: cooked modes, cursor shown, attributes off, cursor on
// a fresh line below the picture.
void term_suspend() {
  if (tstate.state != TS_RUNNING) return;
  give_back();
  if (tstate.curses) {
    std::fflush(stdout);
    ssize_t w = write(1, "\r\n", 2);
    (void)w;
  }
  tstate.state = TS_SUSPENDED;
}

// After a child: raw modes again, the whole grid drawn anew.
void term_resume() {
  if (tstate.state != TS_SUSPENDED) return;
  tstate.state = TS_RUNNING;
  if (tstate.curses) {
    reset_prog_mode();
    resized = 1;  // the size may have changed meanwhile
    tstate.shown_cursor = -1;
    apply_resize();
  } else if (tstate.raw_tty) {
    set_raw_input_modes();
  }
  term_raw_input.clear();
  render();
}

bool term_running() { return tstate.state == TS_RUNNING && tstate.curses; }

// Rows of the real terminal, 0 when there is none.
int term_rows() {
  if (term_running()) return LINES;
  int rows, cols;
  kernel_size(rows, cols);
  return rows > 0 ? rows : 0;
}

void term_set_hangup_hook(void (*hook)()) { tstate.hangup_hook = hook; }

// A change is drawn when the program next waits for a key, or during
// long work once it has waited RENDER_GAP_MS: a key's whole screen is
// one update.
void term_output_changed() {
  if (!render_pending) {
    render_pending = true;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &pending_since);
    return;
  }
  if (ms_since(pending_since) >= RENDER_GAP_MS) render();
}

namespace {
ssize_t (*screen_writer)(int, const void*, size_t) = ::write;
}

void term_set_screen_writer(ssize_t (*writer)(int, const void*, size_t)) {
  screen_writer = writer ? writer : ::write;
}

// Hands one update to the terminal; a short write goes on with the rest.
void term_write_screen(const char* bytes, size_t n) {
  int fd = screen_fd >= 0 ? screen_fd : 1;
  while (n > 0) {
    ssize_t w = screen_writer(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    bytes += w;
    n -= static_cast<size_t>(w);
  }
}

bool term_has_input() { return tstate.input && tstate.state == TS_RUNNING; }

bool term_in_hangup() { return tstate.in_hangup; }

namespace {

// On the size screen q, ESC (alone, not the start of a key's sequence)
// and Ctrl-C end the program.
bool size_screen_quits(std::string_view bytes) {
  if (bytes == "\x1b") return true;
  return bytes.find_first_of("qQ\x03") != std::string_view::npos;
}

// Leaving from the size screen: pending writings are saved as on a
// hang-up, the terminal is given back blank, and the message that says
// what size is needed goes to standard error; exit code 1.
[[noreturn]] void quit_too_small() {
  int cols = COLS, rows = LINES, needed = rows_needed();
  if (!tstate.in_hangup) {
    tstate.in_hangup = true;
    if (tstate.hangup_hook) tstate.hangup_hook();
  }
  leaving_small = true;
  term_finish();
  std::fflush(nullptr);
  char text[200];
  std::snprintf(text, sizeof text, "ruko: 端末を %dx%d 以上の大きさにして下さい（今 %dx%d）", SCREEN_COLUMNS,
                needed, cols, rows);
  std::string message = sjis_to_utf8(text);
  char english[120];
  std::snprintf(english, sizeof english, "\nruko: the terminal has %dx%d cells; ruko needs at least %dx%d.\n",
                cols, rows, SCREEN_COLUMNS, needed);
  message += english;
  ssize_t w = write(2, message.data(), message.size());
  (void)w;
  temp_lock_release();
  _exit(1);
}

}  // namespace

// Waits for input up to timeout_ms; false when the input has ended.
// While the terminal is too small for the picture, keys are read and
// thrown away: nothing on screen could show what they do.
bool term_read_input(int timeout_ms) {
  if (render_pending) render();
  bool too_small = tstate.curses && term_too_small(rows_needed());
  if (too_small) term_raw_input.clear();
  struct pollfd p = {0, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r < 0) return errno == EINTR;
  if (r == 0) return true;
  if (!(p.revents & POLLIN)) return false;  // hung up or broken
  char buf[256];
  ssize_t n = read(0, buf, sizeof buf);
  if (n > 0) {
    if (!too_small) term_raw_input.append(buf, static_cast<size_t>(n));
    else if (size_screen_quits(std::string_view(buf, static_cast<size_t>(n)))) quit_too_small();
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;
}

// Throws away whatever the terminal has delivered and not been used.
void term_discard_input() {
  term_raw_input.clear();
  if (!term_has_input()) return;
  for (int i = 0; i < 64; i++) {
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
    char buf[256];
    if (read(0, buf, sizeof buf) <= 0) return;
  }
}

// The key wait's look at the signals.
void term_poll_events() {
  if (hangup_signal) term_hangup();
  if (tstate.curses && (resized || render_pending)) render();
}

// Hang-up or end of input: pending writings are saved by the hook, the
// terminal is given back and the process ends with exit code 1.
void term_hangup() {
  if (!tstate.in_hangup) {
    tstate.in_hangup = true;
    if (tstate.hangup_hook) tstate.hangup_hook();
  }
  term_finish();
  std::fflush(nullptr);
  temp_lock_release();
  file_lock_release_all();
  _exit(1);
}
