// Keyboard input: get_key and the services around it (flush, reset, the
// STOP key, the date and the clock stamp).
//
// Terminal key events are turned into the keystrokes the configured
// machine's keyboard delivers (PC98 scan code and shift status, FM
// control characters and shift bits, DOSV 0 + scan code and shift
// state, OTHER the raw bytes) and queued; get_key then translates them
// by that machine's own rule.  A keystroke that makes several bytes (a
// double-byte character, an extended DOSV key, an escape sequence on
// OTHER) stays whole across the flush at the start of get_key.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/sjis.h"
#include "platform/term_device.h"
#include "platform/terminal.h"

namespace {

// One machine keystroke: PC98 {status, scan, ch}, FM {status, ch},
// DOSV {state, ch}, OTHER {ch}.  `first` marks the start of a key.
struct QueuedStroke {
  uint8_t status;
  uint8_t scan;
  uint8_t ch;
  bool first;
};

std::deque<QueuedStroke> strokes;
std::deque<uint16_t> script;
int dry_returns = 0;
constexpr int DRY_LIMIT = 5000;

// Waiting for a key blocks this long between clock checks.
constexpr int POLL_MS = 150;
// The rest of an escape sequence is waited for this long.
constexpr int SEQUENCE_MS = 25;

// Queues the keystrokes of one decoded terminal key.
void queue_key(const TermKey& key) {
  QueuedStroke q[2];
  int n = 0;
  switch (machine_kind()) {
    case PC98: {
      Pc98Stroke s[2];
      n = pc98_strokes(key, s);
      for (int i = 0; i < n; i++) q[i] = QueuedStroke{s[i].status, s[i].scan, s[i].ch, false};
      break;
    }
    case FM: {
      FmStroke s[2];
      n = fm_strokes(key, s);
      for (int i = 0; i < n; i++) q[i] = QueuedStroke{s[i].status, 0, s[i].ch, false};
      break;
    }
    case DOSV: {
      DosvStroke s[2];
      n = dosv_strokes(key, s);
      for (int i = 0; i < n; i++) q[i] = QueuedStroke{s[i].state, 0, s[i].ch, false};
      break;
    }
    default:
      for (int i = 0; i < key.count && i < 2; i++) q[n++] = QueuedStroke{0, 0, key.bytes[i], false};
      break;
  }
  for (int i = 0; i < n; i++) {
    q[i].first = i == 0;
    strokes.push_back(q[i]);
  }
}

// Decodes the raw terminal bytes into keystrokes.  On OTHER every byte
// below 80h is a key of its own (escape sequences arrive byte by byte);
// typed characters beyond ASCII become Shift_JIS everywhere.  Returns
// false when the bytes end inside a sequence that may still go on.
bool decode_raw(bool complete) {
  while (!term_raw_input.empty()) {
    const uint8_t* buf = reinterpret_cast<const uint8_t*>(term_raw_input.data());
    int len = static_cast<int>(term_raw_input.size());
    TermKey key;
    int used;
    if (machine_kind() == OTHER && buf[0] == 0x1B) {
      // the sequence's bytes, unchanged, as one keystroke
      used = decode_term_key(buf, len, complete, &key);
      if (used == 0) return false;
      for (int i = 0; i < used; i++)
        strokes.push_back(QueuedStroke{0, 0, buf[i], i == 0});
      term_raw_input.erase(0, static_cast<size_t>(used));
      continue;
    }
    if (machine_kind() == OTHER && buf[0] < 0x80) {
      key = TermKey{TK_CHAR, 0, 0, 1, {static_cast<uint8_t>(buf[0] == 0x7F ? 0x08 : buf[0]), 0}};
      used = 1;
    } else {
      used = decode_term_key(buf, len, complete, &key);
      if (used == 0) return false;
    }
    term_raw_input.erase(0, static_cast<size_t>(used));
    if (key.name != TK_NONE) queue_key(key);
  }
  return true;
}

// Takes queued keystrokes until one yields a code.
bool next_code(bool& dosv_pending, uint16_t& code) {
  MachineType kind = machine_kind();
  while (!strokes.empty()) {
    QueuedStroke q = strokes.front();
    strokes.pop_front();
    switch (kind) {
      case PC98: {
        uint16_t c = pc98_key_code(Pc98Stroke{q.status, q.scan, q.ch});
        if (c != 0) {
          code = c;
          return true;
        }
        break;
      }
      case FM:
        code = fm_key_code(FmStroke{q.status, q.ch});
        return true;
      case DOSV: {
        int c = dosv_key_code(dosv_pending, DosvStroke{q.status, q.ch});
        if (c >= 0) {
          code = static_cast<uint16_t>(c);
          return true;
        }
        break;
      }
      default:
        code = key_lower(q.ch);
        return true;
    }
  }
  return false;
}

void ignore_signal(int) {}

struct StopKeyState {
  bool replaced;
  struct sigaction saved[3];
};
StopKeyState stop_key = {false, {}};
constexpr int STOP_SIGNALS[3] = {SIGINT, SIGQUIT, SIGTSTP};

bool fake_clock = false;
struct tm fake_tm = {};

// Waits up to ms for more terminal bytes: 1 when some arrived, 0 when
// none did.  A lost terminal ends the program (hang-up); -1 means that
// the test bytes fed with term_feed_keys are used up.
int wait_for_bytes(int ms) {
  if (term_has_input()) {
    size_t before = term_raw_input.size();
    if (!term_read_input(ms)) term_hangup();
    return term_raw_input.size() > before ? 1 : 0;
  }
  return term_take_fed() ? 1 : -1;
}

}  // namespace

// Waits for one key and returns its code; mode 0 shows the clock stamp
// while waiting (drawn at once), mode 1 does not.  Keys typed before the
// call are dropped; scripted test keys are not.
uint16_t get_key(int mode) {
  uint16_t last_second = 100;
  flush_keyboard();
  if (mode == 0) stamp_clock(last_second);
  if (!script.empty()) {
    uint16_t code = script.front();
    script.pop_front();
    dry_returns = 0;
    return code;
  }
  if (term_in_hangup()) return KEY_ESC;
  if (strokes.empty() && !term_has_input() && !term_fed_pending()) {
    if (++dry_returns > DRY_LIMIT) {
      std::fprintf(stderr, "get_key: the key script ran dry %d times in a row\n", DRY_LIMIT);
      std::abort();
    }
    return KEY_ESC;
  }
  bool dosv_pending = false;
  for (;;) {
    term_poll_events();
    uint16_t code;
    if (next_code(dosv_pending, code)) return code;
    if (!term_raw_input.empty()) {
      if (decode_raw(false)) continue;
      // an unfinished sequence: wait briefly for the rest of it
      if (wait_for_bytes(SEQUENCE_MS) <= 0) decode_raw(true);
      continue;
    }
    if (mode == 0) stamp_clock(last_second);
    if (wait_for_bytes(POLL_MS) < 0) return KEY_ESC;  // test input used up
  }
}

// For a long task the member may stop: true when ESC was pressed since
// the last look (any other key pressed meanwhile is dropped).  Scripted
// and fed test keys are left for the screens they were meant for.
bool escape_pressed() {
  if (term_in_hangup()) return true;
  if (!term_has_input()) return false;
  if (!term_read_input(0)) term_hangup();
  term_poll_events();
  decode_raw(true);
  bool dosv_pending = false, escape = false;
  uint16_t code;
  while (next_code(dosv_pending, code))
    if (code == KEY_ESC) escape = true;
  return escape;
}

// A character keystroke of the configured machine: its byte as typed
// (none for arrows, control keys and the DOSV extended-key prefix).
namespace {
bool stroke_character(const QueuedStroke& q, uint8_t& ch) {
  if (q.ch < 0x20 || q.ch == 0x7F) return false;
  if (machine_kind() == PC98 && (q.status & 0x10)) return false;
  ch = q.ch;
  return true;
}
}  // namespace

// Scripted codes come one per character byte; queued keystrokes keep
// their case, and a lead byte takes its trail byte with it.
uint16_t get_text_key(uint8_t bytes[2], int& count) {
  uint16_t last_second = 100;
  count = 0;
  stamp_clock(last_second);
  if (!script.empty()) {
    uint16_t code = script.front();
    script.pop_front();
    dry_returns = 0;
    if (code >= 0x20 && code < 0x100 && code != 0x7F) {
      bytes[count++] = static_cast<uint8_t>(code);
      if (sjis_is_lead(bytes[0]) && !script.empty()) {
        bytes[count++] = static_cast<uint8_t>(script.front());
        script.pop_front();
      }
    }
    return code;
  }
  if (term_in_hangup()) return KEY_ESC;
  if (strokes.empty() && !term_has_input() && !term_fed_pending() && term_raw_input.empty()) {
    if (++dry_returns > DRY_LIMIT) {
      std::fprintf(stderr, "get_key: the key script ran dry %d times in a row\n", DRY_LIMIT);
      std::abort();
    }
    return KEY_ESC;
  }
  bool dosv_pending = false;
  for (;;) {
    term_poll_events();
    uint8_t ch;
    if (!strokes.empty() && !dosv_pending && stroke_character(strokes.front(), ch)) {
      strokes.pop_front();
      bytes[count++] = ch;
      uint8_t trail;
      if (sjis_is_lead(ch) && !strokes.empty() && !strokes.front().first &&
          stroke_character(strokes.front(), trail)) {
        strokes.pop_front();
        bytes[count++] = trail;
      }
      return ch;
    }
    uint16_t code;
    if (next_code(dosv_pending, code)) return code;
    if (!term_raw_input.empty()) {
      if (decode_raw(false)) continue;
      if (wait_for_bytes(SEQUENCE_MS) <= 0) decode_raw(true);
      continue;
    }
    stamp_clock(last_second);
    if (wait_for_bytes(POLL_MS) < 0) return KEY_ESC;
  }
}

// Drops the keys typed so far, except the rest of a key that get_key
// has already begun to hand out.
void flush_keyboard() {
  term_discard_input();
  size_t keep = 0;
  while (keep < strokes.size() && !strokes[keep].first) keep++;
  strokes.resize(keep);
}

// PC98: the keyboard interface is initialised, which empties its
// buffer.  The 50 ms the hardware needs to settle has no counterpart on
// a terminal, so there is no pause: a key typed as soon as the next
// screen shows is taken.  Other kinds: nothing.
void reset_keyboard() {
  if (machine_kind() != PC98) return;
  term_discard_input();
  strokes.clear();
}

// Mode 0: the terminal's interrupt keys (Ctrl-C, Ctrl-\, Ctrl-Z) neither
// end nor suspend the program: their signals get a handler that returns
// at once (the raw terminal mode does not even send them).  A child
// process starts with the default behaviour anyway, since handlers do
// not survive exec.  Mode 1 puts the earlier dispositions back.
void set_stop_key(int mode) {
  if (mode == 0) {
    if (stop_key.replaced) return;
    struct sigaction sa = {};
    sa.sa_handler = ignore_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; i++) sigaction(STOP_SIGNALS[i], &sa, &stop_key.saved[i]);
    stop_key.replaced = true;
  } else {
    if (!stop_key.replaced) return;
    for (int i = 0; i < 3; i++) sigaction(STOP_SIGNALS[i], &stop_key.saved[i], nullptr);
    stop_key.replaced = false;
  }
}

// The date and time now; the year as two digits (years since 1900,
// less another 100 from 2000 on).
void read_date_time(DateTime& dt) {
  struct tm t;
  if (fake_clock) {
    t = fake_tm;
  } else {
    time_t now = time(nullptr);
    localtime_r(&now, &t);
  }
  int year = t.tm_year;
  if (year >= 100) year -= 100;
  dt.year = static_cast<uint16_t>(year);
  dt.month = static_cast<uint16_t>(t.tm_mon + 1);
  dt.day = static_cast<uint16_t>(t.tm_mday);
  dt.hour = static_cast<uint16_t>(t.tm_hour);
  dt.minute = static_cast<uint16_t>(t.tm_min);
  dt.second = static_cast<uint16_t>(t.tm_sec);
}

// Redraws the stamp in the top-right corner when the second changed.
void stamp_clock(uint16_t& last_second) {
  DateTime dt;
  read_date_time(dt);
  if (dt.second == last_second) return;
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "[%02u/%02u %2u:%02u:%02u]", dt.month, dt.day,
                dt.hour, dt.minute, dt.second);
  put_text(65, 1, stamp, ATTR_NORMAL);
  park_cursor();
  last_second = dt.second;
}

void term_set_fake_time(int year, int month, int day, int hour, int minute, int second) {
  fake_tm = {};
  fake_tm.tm_year = year - 1900;
  fake_tm.tm_mon = month - 1;
  fake_tm.tm_mday = day;
  fake_tm.tm_hour = hour;
  fake_tm.tm_min = minute;
  fake_tm.tm_sec = second;
  fake_clock = true;
}

void term_clear_fake_time() { fake_clock = false; }

void term_script_keys(const std::vector<uint16_t>& codes) {
  script.insert(script.end(), codes.begin(), codes.end());
  dry_returns = 0;
}

void screen_reset() {
  term_grid_reset();
  script.clear();
  term_raw_input.clear();
  while (term_take_fed()) term_raw_input.clear();
  strokes.clear();
  dry_returns = 0;
}

int term_script_pending() { return static_cast<int>(script.size()); }
