// The two small writers every article line and title column passes
// through, and the names of the writing files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "startup/startup.h"
#include "support/scratch.h"
#include "support/files.h"

namespace {

class WorkFile : public ::testing::Test {
 protected:
  ScratchDir scratch{"titlefile"};
  std::string dir = scratch.bare();
  std::string path;
  DosFile* f = nullptr;

  void SetUp() override {
    path = dir + "/out.rkd";
    f = dos_open(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
  }
  void TearDown() override {
    if (f) dos_close(f);
  }
  // Closes the file and returns its bytes as stored.
  std::string stored() {
    dos_close(f);
    f = nullptr;
    return file_bytes(path);
  }
};

struct ClipCase {
  const char* name;
  std::string text;
  int width;
  int stop;
  std::string written;
  int consumed;
};

// How a failing case names itself in the test output.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class Clip : public WorkFile, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clip, WritesWholeCharactersOnly) {
  const ClipCase& c = GetParam();
  EXPECT_EQ(write_clipped(f, c.width, c.text.c_str(), c.stop), c.consumed);
  EXPECT_EQ(stored(), c.written);
}

const std::string ASCII35 = "12345678901234567890123456789012345";

INSTANTIATE_TEST_SUITE_P(
    Cases, Clip,
    ::testing::Values(
        ClipCase{"short_name_stops_at_end", "雑談部屋", 20, 0, "雑談部屋", 8},
        ClipCase{"cut_at_width", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 20, 0, "ABCDEFGHIJKLMNOPQRST", 20},
        // The 36th byte is a lead byte: it becomes a blank.
        ClipCase{"lead_byte_at_the_edge", ASCII35 + "あいう", 36, '\n', ASCII35 + " ", 36},
        ClipCase{"pair_fits_exactly", "1234あ", 6, 0, "1234あ", 6},
        ClipCase{"stops_before_line_feed", "件名です\nrest", 36, '\n', "件名です", 8},
        ClipCase{"line_feed_kept_when_stop_is_zero", "ab\ncd", 4, 0, "ab\r\nc", 4},
        ClipCase{"text_ends_before_stop", "abc", 36, '\n', "abc", 3},
        ClipCase{"lead_then_stop", "ab\x88\n", 36, '\n', "ab ", 3},
        // A lead byte followed by a byte that cannot trail it: two blanks.
        ClipCase{"broken_pair", "a\x88" "1b", 10, 0, "a  b", 4},
        ClipCase{"half_width_kana_are_single", "ｾｸｼｮﾝ", 3, 0, "ｾｸｼ", 3},
        ClipCase{"zero_width", "abc", 0, 0, "", 0},
        ClipCase{"empty_text", "", 20, 0, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
  const char* name;
  std::string text;
  std::string stored;
};

// How a failing case names itself in the test output.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ArticleLine : public WorkFile, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ArticleLine, DropsBellsAndEndsTheLine) {
  write_article_line(f, GetParam().text.c_str());
  EXPECT_EQ(stored(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleLine,
    ::testing::Values(LineCase{"plain", "本文です\n", "本文です\r\n"},
                      LineCase{"no_line_feed", "最後の行", "最後の行\r\n"},
                      LineCase{"bells_dropped", "\x07" "a\x07" "b\x07\n", "ab\r\n"},
                      LineCase{"only_bells", "\x07\x07\n", "\r\n"},
                      LineCase{"only_bells_no_line_feed", "\x07", "\r\n"},
                      LineCase{"empty", "", "\r\n"},
                      LineCase{"bell_after_line_feed_is_gone", "a\n\x07", "a\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkFile, ArticleLineOfAnyLength) {
  std::string big(5000, 'x');
  write_article_line(f, big.c_str());
  EXPECT_EQ(stored(), big + "\r\n");
}

TEST_F(WorkFile, OffsetsCountTheStoredBytes) {
  write_article_line(f, "abc");
  write_article_line(f, "de\n");
  EXPECT_EQ(dos_tell(f), 5 + 4);
}

// The fixed columns of a title line lie where the title list reads them.
TEST_F(WorkFile, TitleHeadFillsItsColumns) {
  write_title_head(f, 7, 1234, 12, "ruko005.rkd", 98765);
  dos_puts(" x\n", f);
  std::string line = stored();
  EXPECT_EQ(line, " 7  1234  12 ruko005.rkd 0000098765  x\r\n");
  EXPECT_EQ(line.substr(TITLE_TYPE_COLUMN, TITLE_TYPE_WIDTH), " 7");
  EXPECT_EQ(line.substr(TITLE_SEQUENCE_COLUMN, TITLE_SEQUENCE_WIDTH), " 1234");
  EXPECT_EQ(line.substr(TITLE_BOARD_COLUMN, TITLE_BOARD_WIDTH), " 12");
  EXPECT_EQ(line.substr(TITLE_NAME_COLUMN, TITLE_NAME_WIDTH), "ruko005.rkd");
  EXPECT_EQ(line.substr(TITLE_OFFSET_COLUMN, TITLE_OFFSET_WIDTH), "0000098765");
  EXPECT_EQ(line.substr(TITLE_TEXT_COLUMN), " x\r\n");
}

// The fixed columns as printf lays them (" %2d %5d %3d %-11s %010ld "
// for numbers that are not negative), for every width of every number
// up to and past its column, and names shorter and longer than theirs.
TEST(TitleHead, LaysWhatPrintfLays) {
  const long numbers[] = {0, 1, 9, 10, 99, 100, 999, 1000, 9999, 10000, 99999, 100000, 65535};
  const long offsets[] = {0, 1, 12, 123456, 99999999, 1000000000, 2147483647, 9999999999,
                          10000000000};
  const char* names[] = {"rukoart.rkd", "ruko007.rkd", "ruko1.rkd", "", "ruko1234.rkd"};
  for (long type : {0L, 1L, 19L, 99L, 100L})
    for (long sequence : numbers)
      for (long board : numbers)
        for (long offset : offsets)
          for (const char* name : names) {
            if (board > 1000 && sequence > 10) continue;  // enough of the wide ones
            char want[128];
            int n = std::snprintf(want, sizeof want, "%2ld %5ld %3ld %-11s %010ld ", type,
                                  sequence, board, name, offset);
            char got[128];
            char* end = put_title_head(got, static_cast<int>(type), static_cast<int>(sequence),
                                       static_cast<int>(board), name, offset);
            ASSERT_EQ(std::string(got, end), std::string(want, static_cast<size_t>(n)))
                << type << " " << sequence << " " << board << " " << name << " " << offset;
          }
}

// put_number as "%*d" and "%0*ld" for a value that is not negative.
TEST(TitleHead, NumbersAsPrintf) {
  for (unsigned long v : {0ul, 7ul, 9ul, 10ul, 42ul, 99ul, 100ul, 999ul, 1000ul, 9999ul, 10000ul,
                          123456ul, 99999999ul, 999999999ul, 1000000000ul, 4294967296ul}) {
    for (int width : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11}) {
      char want[32], got[32];
      int n = std::snprintf(want, sizeof want, "%*lu", width, v);
      EXPECT_EQ(std::string(got, put_number(got, v, width, ' ')), std::string(want, n));
      n = std::snprintf(want, sizeof want, "%0*lu", width, v);
      EXPECT_EQ(std::string(got, put_number(got, v, width, '0')), std::string(want, n));
    }
  }
}

// clip_text lays what write_clipped writes, byte for byte in the same
// positions, and consumes as many bytes as it lays.
TEST(ClipText, LaysWhatWriteClippedWrites) {
  const std::string texts[] = {"雑談部屋",        "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1234あいう",
                               "件名です\nrest", "ab\x88\n",                   "a\x88" "1b",
                               "ｾｸｼｮﾝ名",         "\x88",                       "",
                               "あ\x88",          "\x81\x40\x9F\xFC\xE0\x7F"};
  for (const std::string& text : texts) {
    for (int width = 0; width <= 12; ++width) {
      for (int stop : {0, static_cast<int>('\n')}) {
        char out[16];
        std::memset(out, '#', sizeof out);
        int used = clip_text(out, width, text.c_str(), stop);
        EXPECT_LE(used, width);
        EXPECT_EQ(out[used], '#') << "nothing laid past the count";
        // The same walk written to a file (which stores a line feed that
        // stop 0 lets through as CR LF).
        std::string laid(out, static_cast<size_t>(used));
        std::string expect;
        for (char c : laid) expect += c == '\n' ? std::string("\r\n") : std::string(1, c);
        ScratchDir dir{"clip"};
        std::string path = dir.bare() + "/c";
        DosFile* f = dos_open(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(write_clipped(f, width, text.c_str(), stop), used);
        dos_close(f);
        EXPECT_EQ(file_bytes(path), expect) << text << " " << width << " " << stop;
      }
    }
  }
}

// The plain walk clip_text makes, byte by byte with the Shift_JIS
// class tests, as the reference for the table-driven one.
int reference_clip(char* out, int width, const char* text, int stop) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  const unsigned char end = static_cast<unsigned char>(stop);
  int i = 0;
  while (i < width) {
    unsigned char c = t[i];
    if (c == '\0' || c == end) break;
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (!lead) {
      out[i++] = static_cast<char>(c);
      continue;
    }
    unsigned char next = i + 1 < width ? t[i + 1] : 0;
    if (next == '\0' || next == end) {
      out[i++] = ' ';
      break;
    }
    bool pair = (next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC);
    out[i] = pair ? static_cast<char>(c) : ' ';
    out[i + 1] = pair ? static_cast<char>(next) : ' ';
    i += 2;
  }
  return i;
}

// Every pair of bytes (each at the start, after one plain byte, at the
// width's edge and before the stop), and seeded random texts of edge
// bytes: clip_text lays what the plain walk lays.
TEST(ClipText, SameAsThePlainWalk) {
  auto check = [](const std::string& text, int width, int stop) {
    char got[64], want[64];
    std::memset(got, '#', sizeof got);
    std::memset(want, '#', sizeof want);
    int n = clip_text(got, width, text.c_str(), stop);
    int m = reference_clip(want, width, text.c_str(), stop);
    ASSERT_EQ(n, m) << width << " " << stop;
    ASSERT_EQ(std::string(got, sizeof got), std::string(want, sizeof want)) << width << " " << stop;
  };
  for (int a = 1; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      std::string pair{static_cast<char>(a), static_cast<char>(b)};
      for (int stop : {0, 0x0A, 0x40, 0x81})
        for (int width : {0, 1, 2, 3, 36}) {
          check(pair + "x", width, stop);
          check("a" + pair, width, stop);
        }
    }
  const unsigned char edge[] = {0x00, 0x0A, 0x20, 0x3F, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0x9F,
                                0xA0, 0xA5, 0xDF, 0xE0, 0xFC, 0xFD, 0xFF, 'a', 0x82, 0xA0};
  unsigned seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int length = static_cast<int>((seed >> 8) % 48);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += static_cast<char>(edge[(seed >> 16) % sizeof edge]);
    }
    seed = seed * 1103515245u + 12345u;
    check(text, static_cast<int>((seed >> 16) % 40), (seed & 1) ? '\n' : 0);
  }
}

// The article file's own head lays what the general one lays with the
// article file's name, in and past every column.
TEST(TitleHead, ArticleHeadAsTheGeneralOne) {
  for (int type : {0, 1, 2, 99, 100})
    for (int sequence : {0, 1, 99, 12345, 99999, 100000})
      for (int board : {0, 7, 150, 999, 1000})
        for (long offset : {0L, 1L, 123456789L, 2147483647L, 9999999999L, 10000000000L}) {
          char want[128], got[128];
          char* w = put_title_head(want, type, sequence, board, "rukoart.rkd", offset);
          char* g = put_article_title_head(got, type, sequence, board, offset);
          ASSERT_EQ(std::string(got, g), std::string(want, w));
        }
}

struct NameCase {
  int number;
  int kind;
  const char* data;
  const char* id;
};

// How a failing case names itself in the test output.
void PrintTo(const NameCase& c, std::ostream* os) { *os << "writing " << c.number << " kind " << c.kind; }

class OutboxNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutboxNames, FollowTheNumber) {
  char data[PATH_BUFFER] = "/tmp/work/";
  char id[PATH_BUFFER] = "unchanged";
  make_outbox_names(data, id, GetParam().number, GetParam().kind);
  EXPECT_STREQ(data, GetParam().data);
  EXPECT_STREQ(id, GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutboxNames,
    ::testing::Values(NameCase{7, 0, "/tmp/work/ruko007.rkd", "unchanged"},
                      NameCase{7, 1, "/tmp/work/ruko007.rkd", "/tmp/work/ruko007.id"},
                      NameCase{7, 2, "/tmp/work/ruko007.id", "unchanged"},
                      NameCase{123, 1, "/tmp/work/ruko123.rkd", "/tmp/work/ruko123.id"},
                      NameCase{1000, 0, "/tmp/work/ruko1000.rkd", "unchanged"},
                      NameCase{7, 3, "/tmp/work/", "unchanged"},
                      NameCase{7, -1, "/tmp/work/", "unchanged"}));

}  // namespace

namespace {

// What each code in memory says of its title, and what the two setters
// make of it.
struct CodeCase {
  int code;
  int kind;
  bool selected, withdrawn;
  int after_select;    // set_title_selected(true); the code itself when refused
  int after_unselect;  // set_title_selected(false)
  int after_withdraw;  // set_title_withdrawn(true)
  int after_restore;   // set_title_withdrawn(false)
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << "code " << c.code; }

class TypeCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(TypeCode, KindMarksAndSetters) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(title_kind(c.code), c.kind);
  EXPECT_EQ(title_is_selected(c.code), c.selected);
  EXPECT_EQ(title_is_withdrawn(c.code), c.withdrawn);
  EXPECT_EQ(title_is_plain(c.code), c.code >= 0 && !c.selected && !c.withdrawn);
  EXPECT_EQ(title_unselected(c.code), c.selected ? c.kind : c.code);
  struct Step {
    bool (*set)(TitleRecord&, bool);
    bool on;
    int after;
  } steps[] = {{set_title_selected, true, c.after_select},
               {set_title_selected, false, c.after_unselect},
               {set_title_withdrawn, true, c.after_withdraw},
               {set_title_withdrawn, false, c.after_restore}};
  for (const Step& s : steps) {
    TitleRecord t{};
    t.type_code = static_cast<int16_t>(c.code);
    EXPECT_EQ(s.set(t, s.on), s.after != c.code);
    EXPECT_EQ(t.type_code, s.after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TypeCode,
    ::testing::Values(CodeCase{0, 0, false, false, 20, 0, 40, 0},
                      CodeCase{1, 1, false, false, 21, 1, 41, 1},
                      CodeCase{19, 19, false, false, 39, 19, 59, 19},
                      CodeCase{21, 1, true, false, 21, 1, 21, 21},
                      CodeCase{39, 19, true, false, 39, 19, 39, 39},
                      CodeCase{44, 4, false, true, 44, 44, 44, 4},
                      CodeCase{59, 19, false, true, 59, 59, 59, 19},
                      CodeCase{-1, -1, false, false, -1, -1, -1, -1}));

TEST(TypeCode, OwnWritingKinds) {
  for (int kind = 0; kind < TYPE_SELECTED_OFFSET; kind++)
    EXPECT_EQ(title_is_own_writing(kind), (kind >= 4 && kind <= 8) || kind >= 16) << kind;
}

}  // namespace
