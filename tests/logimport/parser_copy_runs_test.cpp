// The copy of an article's lines into rukoart.rkd: lines copied as they
// were read and lines the import changes (a BEL left out, a colour
// sequence removed, a text cut at a zero byte, the pieces of a long
// line, a line ending in a bare LF) follow one another in the order of
// the log, and every title points at its article's first byte.
#include "parser_harness.h"

namespace {

std::string article(const std::string& section, const std::string& number,
                    const std::vector<std::string>& body) {
  std::string log = "Read subjects: 1\r\n\r\nｾｸｼｮﾝ名 : " + section +
                    "\r\n送信者  : ABC123    TARO         Article #" + number +
                    "\r\nDate    : 95/03/01 21:10:05\r\nSubject : s\r\n----\r\n";
  for (const std::string& line : body) log += line;
  return log + "[RET]:次へ L:今の P:戻る R:ﾚｽ \r\n";
}

}  // namespace

using ImportCopy = ImportTest;

TEST_F(ImportCopy, ChangedAndUnchangedLinesKeepTheirOrderAndOffsets) {
  std::string long_line(1200, 'L');
  std::string log = article("雑談 (#012)", "   34",
                            {"plain one\r\n", "b\x07" "c\r\n", std::string("ab\0cd\r\n", 7),
                             long_line + "\r\n", "bare\n", "\x1b[31mred\x1b[0m\r\n", "plain two\r\n"});
  log += article("技術 (#003)", "   35", {"second\r\n", "\x07\r\n", "last\r\n"});
  import_bytes(log);

  std::string head1 =
      "ｾｸｼｮﾝ名 : 雑談 (#012)\r\n送信者  : ABC123    TARO         Article #   34\r\n"
      "Date    : 95/03/01 21:10:05\r\nSubject : s\r\n";
  std::string first = head1 + "plain one\r\nbc\r\nab\r\n" + long_line.substr(0, 511) + "\r\n" +
                      long_line.substr(511, 511) + "\r\n" + long_line.substr(1022) +
                      "\r\nbare\r\nred\r\nplain two\r\n";
  std::string second =
      "ｾｸｼｮﾝ名 : 技術 (#003)\r\n送信者  : ABC123    TARO         Article #   35\r\n"
      "Date    : 95/03/01 21:10:05\r\nSubject : s\r\nsecond\r\n\r\nlast\r\n";
  EXPECT_EQ(work("rukoart.rkd"), first + second);

  std::vector<std::string> titles = dos_lines(work("rukottl.rkd"));
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[1].substr(25, 10), "0000000000");
  char offset[16];
  std::snprintf(offset, sizeof offset, "%010zu", first.size());
  EXPECT_EQ(titles[2].substr(25, 10), offset);
}

// A body longer than the read buffer and than the line counter counts,
// with lines between its plain lines that the rules or the cleaning
// must see (the paging prompt, a "#" line, a "[" line, a colour
// sequence, a BEL, a bare LF, empty lines): every plain line is copied,
// every other line as the import changes it, and the block goes on to
// its prompt, in a board article and in a mail alike.
TEST_F(ImportCopy, LongBodiesWithLinesThatNeedALook) {
  // After every 997th plain line, one of these: as the log has it, as
  // rukoart.rkd must have it.  The paging prompt and the 23 backspaces
  // that erase it are 46 bytes.
  const std::pair<std::string, std::string> others[] = {
      {"--- More --- (0:中止) >" + std::string(23, '\b') + "after more\r\n", "after more\r\n"},
      {"# not a tour line\r\n", "# not a tour line\r\n"},
      {"[no chat]\r\n", "[no chat]\r\n"},
      {"\x1b[32mgreen\x1b[0m\r\n", "green\r\n"},
      {"ring\x07\r\n", "ring\r\n"},
      {"bare\n", "bare\r\n"},
      {"\r\n\r\n", "\r\n\r\n"},
  };
  std::vector<std::string> body;
  std::string want_body;
  for (int i = 0; i < 40000; i++) {
    std::string plain = "line " + std::to_string(i) + "\r\n";
    body.push_back(plain);
    want_body += plain;
    int k = i % 997;
    if (k % 10 == 0 && k >= 10 && k <= 70) {
      body.push_back(others[k / 10 - 1].first);
      want_body += others[k / 10 - 1].second;
    }
  }
  std::string log = article("雑談 (#012)", "   34", body);
  std::string mail = "Mail stacks:\r\n\r\nｾｸｼｮﾝ名 : ﾒｰﾙ\r\n"
                     "送信者  : ABC123    TARO         Mail #    1\r\n"
                     "Date    : 95/03/01 21:10:05\r\nSubject : m\r\n----\r\n";
  for (const std::string& line : body) mail += line;
  log += mail + "MAIL (N,T,R,K,F,L,E,H,nn,?,0) >\r\n";
  import_bytes(log);

  std::string head1 =
      "ｾｸｼｮﾝ名 : 雑談 (#012)\r\n送信者  : ABC123    TARO         Article #   34\r\n"
      "Date    : 95/03/01 21:10:05\r\nSubject : s\r\n";
  std::string head2 =
      "ｾｸｼｮﾝ名 : ﾒｰﾙ\r\n送信者  : ABC123    TARO         Mail #    1\r\n"
      "Date    : 95/03/01 21:10:05\r\nSubject : m\r\n";
  std::string got = work("rukoart.rkd");
  EXPECT_EQ(got.size(), head1.size() + head2.size() + 2 * want_body.size());
  EXPECT_TRUE(got == head1 + want_body + head2 + want_body);
  EXPECT_EQ(dos_lines(work("rukottl.rkd")).size(), 3u);
}
