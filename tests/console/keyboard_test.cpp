// get_key, the flush, the clock stamp and the date.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    saved = settings;
    settings.MACHINE = PC98;
    settings.LINE = 25;
    screen_reset();
    term_set_fake_time(2026, 3, 7, 9, 5, 42);
  }
  void TearDown() override {
    term_clear_fake_time();
    settings = saved;
    screen_reset();
  }
  // The codes of one get_key call per key, after feeding bytes.
  static std::vector<int> keys(const std::string& bytes, int calls) {
    term_feed_keys(bytes);
    std::vector<int> out;
    for (int i = 0; i < calls; i++) out.push_back(get_key(1));
    return out;
  }
  GlobalSettings saved;
};

TEST_F(KeyboardTest, ScriptedKeysComeInOrderThenEsc) {
  term_script_keys({KEY_UP, 'y', KEY_SHIFT_DOWN});
  EXPECT_EQ(term_script_pending(), 3);
  EXPECT_EQ(get_key(0), KEY_UP);
  EXPECT_EQ(get_key(0), 'y');
  EXPECT_EQ(get_key(1), KEY_SHIFT_DOWN);
  EXPECT_EQ(term_script_pending(), 0);
  EXPECT_EQ(get_key(0), KEY_ESC);
}

TEST_F(KeyboardTest, ScreenResetDropsLeftOverScript) {
  term_script_keys({'a', 'b'});
  screen_reset();
  EXPECT_EQ(term_script_pending(), 0);
}

TEST_F(KeyboardTest, TerminalBytesPerKind) {
  struct Case {
    MachineType kind;
    const char* bytes;
    std::vector<int> codes;
  } cases[] = {
      {PC98, "\x1b[1;2A", {KEY_SHIFT_UP, KEY_ESC}},
      {PC98, "\x1b[5~", {KEY_ROLL_UP, KEY_ESC}},
      {DOSV, "\x1b[5;2~", {0, KEY_ESC}},
      {DOSV, "\x1b[H", {0, KEY_ESC}},
      {FM, "\x1b[B", {KEY_DOWN, KEY_ESC}},
      {PC98, "\x1b", {KEY_ESC}},
      // a double-byte character arrives as its two bytes, the flush of
      // the second call keeps the second byte
      {PC98, "\xe4\xba\x9c", {0x88, 0x9F, KEY_ESC}},
      {DOSV, "\xe3\x81\x82", {0x82, 0xA0, KEY_ESC}},
      {FM, "\xef\xbd\xb1", {0xB1, KEY_ESC}},
      // OTHER: what the terminal sends, byte by byte (lower-cased)
      {OTHER, "\x1b[A", {0x1B, '[', 'a', KEY_ESC}},
      {OTHER, "\x7f", {KEY_BS}},
      {OTHER, "\xe3\x81\x82", {0x82, 0xA0}},
  };
  for (const Case& c : cases) {
    settings.MACHINE = c.kind;
    EXPECT_EQ(keys(c.bytes, static_cast<int>(c.codes.size())), c.codes)
        << c.kind << " " << std::string(c.bytes).substr(1);
    screen_reset();
  }
}

TEST_F(KeyboardTest, KeysTypedBeforeTheCallAreLost) {
  // two keys arrive together: the first is taken, the flush at the
  // start of the next call drops the second
  EXPECT_EQ(keys("ab", 2), (std::vector<int>{'a', KEY_ESC}));
  // but a scripted key is never flushed
  term_script_keys({'z'});
  term_feed_keys("q");
  EXPECT_EQ(get_key(0), 'z');
  EXPECT_EQ(get_key(0), 'q');
}

TEST_F(KeyboardTest, ClockIsDrawnAtOnceOnEveryModeZeroCall) {
  term_script_keys({'a', 'b'});
  get_key(0);
  EXPECT_EQ(screen_row_text(1).substr(64), "[03/07  9:05:42]");
  clear_screen();
  get_key(0);  // same second, drawn again all the same
  EXPECT_EQ(screen_row_text(1).substr(64), "[03/07  9:05:42]");
  clear_screen();
  get_key(1);
  EXPECT_EQ(screen_row_text(1).substr(64), std::string(16, ' ')) << "mode 1 shows no clock";
}

TEST_F(KeyboardTest, StampClockRedrawsOnlyANewSecond) {
  uint16_t last = 42;
  stamp_clock(last);
  EXPECT_EQ(screen_row_text(1).substr(64), std::string(16, ' '));
  last = 41;
  stamp_clock(last);
  EXPECT_EQ(last, 42);
  EXPECT_EQ(screen_row_text(1).substr(64), "[03/07  9:05:42]");
  term_set_fake_time(2026, 12, 31, 23, 59, 7);
  stamp_clock(last);
  EXPECT_EQ(screen_row_text(1).substr(64), "[12/31 23:59:07]");
}

TEST_F(KeyboardTest, TwoDigitYear) {
  struct Case {
    int year;
    uint16_t two;
  } cases[] = {{1999, 99}, {2000, 0}, {2026, 26}, {1990, 90}};
  for (const Case& c : cases) {
    term_set_fake_time(c.year, 1, 2, 3, 4, 5);
    DateTime dt;
    read_date_time(dt);
    EXPECT_EQ(dt.year, c.two) << c.year;
    EXPECT_EQ(dt.month, 1);
    EXPECT_EQ(dt.day, 2);
    EXPECT_EQ(dt.hour, 3);
    EXPECT_EQ(dt.minute, 4);
    EXPECT_EQ(dt.second, 5);
  }
}

TEST_F(KeyboardTest, StopKeyCanBeSwitchedBothWays) {
  set_stop_key(0);
  set_stop_key(0);  // a second disable keeps the first saved state
  EXPECT_EQ(raise(SIGINT), 0) << "Ctrl-C does not end the program";
  set_stop_key(1);
  struct sigaction now;
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
