// Keyboard input, the clock stamp and the STOP key.
// (Never include this together with <curses.h>: the key names collide.)
#pragma once
#include <cstdint>

constexpr uint16_t KEY_RIGHT = 0x00FA;
constexpr uint16_t KEY_LEFT = 0x00FB;
constexpr uint16_t KEY_UP = 0x00FC;
constexpr uint16_t KEY_DOWN = 0x00FD;
constexpr uint16_t KEY_ROLL_UP = 0x00FE;
constexpr uint16_t KEY_ROLL_DOWN = 0x00FF;
constexpr uint16_t KEY_SHIFT_RIGHT = 0xF0FA;
constexpr uint16_t KEY_SHIFT_LEFT = 0xF0FB;
constexpr uint16_t KEY_SHIFT_UP = 0xF0FC;
constexpr uint16_t KEY_SHIFT_DOWN = 0xF0FD;
constexpr uint16_t KEY_ESC = 0x001B;
constexpr uint16_t KEY_RETURN = 0x000D;
constexpr uint16_t KEY_BS = 0x0008;
constexpr uint16_t KEY_TAB = 0x0009;
constexpr uint16_t KEY_SPACE = 0x0020;

struct DateTime {
  uint16_t year;  // two digits
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
};

uint16_t get_key(int mode);
// For a line of typed text: waits for one key like get_key(0) but keeps
// what was typed before (a word typed or pasted quickly arrives whole),
// and gives a typed character's Shift_JIS bytes unchanged (not
// lower-cased) in bytes, their number in count (0 for a key that is not
// a character).  Returns the key's code as get_key would.
uint16_t get_text_key(uint8_t bytes[2], int& count);
void flush_keyboard();
// true when ESC was pressed since the last look (for a long task that
// the member may stop); waits for nothing.
bool escape_pressed();
void reset_keyboard();
void set_stop_key(int mode);
void read_date_time(DateTime& dt);
void stamp_clock(uint16_t& last_second);
