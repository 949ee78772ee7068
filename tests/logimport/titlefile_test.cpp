// The two small writers every article line and title column passes
// through, and the names of the writing files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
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

struct NameCase {
  int number;
  int kind;
  const char* data;
  const char* id;
};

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
