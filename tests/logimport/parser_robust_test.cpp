// Logs are outside input: whatever bytes they hold, the import reads
// them to their end and every title line stays one well-formed line.
#include "parser_harness.h"

#include <random>

namespace {

// Checks the title index: each line has the fixed columns, fits the
// reader's 512-byte buffer, and points into its file.
void expect_well_formed(const std::string& index, long article_size) {
  ASSERT_TRUE(index.empty() || index.size() >= 2);
  if (!index.empty()) {
    ASSERT_EQ(index.substr(index.size() - 2), "\r\n");
  }
  std::vector<std::string> lines = dos_lines(index);
  long previous = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    SCOPED_TRACE("title line " + std::to_string(i + 1));
    ASSERT_GE(l.size(), 37u);
    ASSERT_LE(l.size() + 1, 511u);
    EXPECT_EQ(l.find('\n'), std::string::npos);
    EXPECT_EQ(l[2], ' ');
    EXPECT_EQ(l[8], ' ');
    EXPECT_EQ(l[12], ' ');
    EXPECT_EQ(l[24], ' ');
    EXPECT_EQ(l.substr(35, 2), "  ");
    for (int c : {0, 1, 3, 4, 5, 6, 7, 9, 10, 11}) EXPECT_TRUE(l[c] == ' ' || isdigit(l[c]));
    for (int c = 25; c < 35; ++c) EXPECT_TRUE(isdigit(l[c]));
    std::string file = l.substr(13, 11);
    long offset = std::stol(l.substr(25, 10));
    if (file == "rukoart.rkd") {
      EXPECT_LE(offset, article_size);
      EXPECT_GE(offset, previous);
      previous = offset;
    } else {
      EXPECT_EQ(file, "rukohdl.rkd");
    }
  }
}

// Host texts that open and close blocks, mixed into the garbage so that
// every copy mode sees broken input.
const char* const HOST_LINES[] = {
    "Read subjects:",
    "Mail stacks:",
    "ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ",
    "ｾｸｼｮﾝ名 : ",
    "送信者  : ",
    "Subject : ",
    "DIRECTIVE :",
    "NEWS :日付指定",
    "FILE NEWS :日付指定",
    "OK",
    "ID       Handle   Ch  Baud/ptcl ",
    "ID       Handle   Lastdate Lasttime",
    "Common plaza\n",
    "------------------------------",
    "ID / Handle_name  : ",
    "[21:30:00] ABC123   is chat room in.\n",
    "--- More --- (0:中止) >",
    "#12          ",
};

std::string garbage_log(unsigned seed, size_t lines) {
  std::mt19937 rng(seed);
  std::string log;
  for (size_t i = 0; i < lines; ++i) {
    if (rng() % 3 == 0) log += HOST_LINES[rng() % (sizeof HOST_LINES / sizeof *HOST_LINES)];
    size_t n = rng() % 90;
    for (size_t k = 0; k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(rng());
      if (c == 0x1A) c = 0x1B;  // Ctrl-Z would end the log early
      log += static_cast<char>(c);
    }
    if (rng() % 8) log += "\r\n";
  }
  return log;
}

}  // namespace

using ImportRobustness = ImportTest;

TEST_F(ImportRobustness, RandomBytesWithHostTexts) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TearDown();
    SetUp();
    import_bytes(garbage_log(seed, 4000), "ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ");
    expect_well_formed(work("rukottl.rkd"), static_cast<long>(work("rukoart.rkd").size()));
  }
}

// NUL bytes end the text of their line; the lines after them count.
TEST_F(ImportRobustness, NulBytes) {
  std::string log = "Mail stacks:\r\n\r\nｾｸｼｮﾝ名 : x\r\n";
  log += std::string("送信者  : ABC123    Ta\0ro", 25) + "\r\n";
  log += "Date    : x\r\n";
  log += std::string("Subject : ab\0cd", 15) + "\r\n";
  log += "----\r\n";
  log += std::string("\0\0\0", 3) + "\r\n";
  log += "after\r\nOK\r\n";
  import_bytes(log);
  std::vector<std::string> t = dos_lines(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].substr(t[1].size() - 2), "ab");
  expect_well_formed(work("rukottl.rkd"), static_cast<long>(work("rukoart.rkd").size()));
  EXPECT_EQ(dos_lines(work("rukoart.rkd")).back(), "after");
}

// A Ctrl-Z ends the log: nothing after it is read.
TEST_F(ImportRobustness, CtrlZMidFile) {
  import_bytes(
      "ID       Handle   Ch  Baud/ptcl \r\n----\r\nABC123 before\r\nDEF456 be\x1a"
      "fore\r\nGHI789 after\r\n");
  std::vector<std::string> art = dos_lines(work("rukoart.rkd"));
  EXPECT_EQ(art.back(), "DEF456 be");
}

// A 2 MB line arrives in pieces, each a line of its own; as a subject it
// still gives one title line.
TEST_F(ImportRobustness, TwoMegabyteLines) {
  std::string huge(2 * 1024 * 1024, 'x');
  std::string kanji;
  for (int i = 0; i < 1024 * 1024; ++i) kanji += "漢";
  import_bytes("Read subjects:\r\n\r\nｾｸｼｮﾝ名 : " + huge + "\r\n送信者  : " + kanji +
               "\r\nDate    : x\r\nSubject : " + kanji + "\r\n----\r\n" + huge + "\r\nOK\r\n");
  std::string art = work("rukoart.rkd");
  expect_well_formed(work("rukottl.rkd"), static_cast<long>(art.size()));
  EXPECT_GT(art.size(), 4u * 1024 * 1024);
}

// The last line of a log without a line feed is copied with one.
TEST_F(ImportRobustness, LastLineWithoutLineFeed) {
  import_bytes("ID       Handle   Ch  Baud/ptcl \r\n----\r\nABC123 last");
  std::string art = work("rukoart.rkd");
  EXPECT_EQ(art.substr(art.size() - 13), "ABC123 last\r\n");
}

// An empty log and a log of line feeds only.
TEST_F(ImportRobustness, EmptyLogs) {
  import_bytes("");
  EXPECT_EQ(dos_lines(work("rukottl.rkd")).size(), 1u);
  TearDown();
  SetUp();
  import_bytes(std::string(10000, '\n'));
  EXPECT_EQ(dos_lines(work("rukottl.rkd")).size(), 1u);
}
