// Single behaviours of the import, each on a small log written here.
#include "parser_harness.h"

#include <sys/stat.h>

#include "console/keyboard.h"
#include "logimport/parser_state.h"
#include "support/files.h"

namespace {

// Joins lines as a DOS file (CR LF after each).
std::string dos(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string sender(const std::string& id, const std::string& handle, int number) {
  std::string line = "送信者  : " + id + std::string(6 - id.size(), ' ') + "    " + handle +
                     std::string(8 - handle.size(), ' ') + "     Article # ";
  char num[8];
  std::snprintf(num, sizeof num, "%4d", number);
  return line + num;
}

const std::string HANDLE_TITLE =
    " 0     1   0 rukohdl.rkd 0000000000  ハンドル変更者及び新規会員一覧";

std::vector<std::string> titles_of(const std::string& bytes) { return dos_lines(bytes); }

}  // namespace

using ImportRules = ImportTest;

// A section line without "#" gives board 0; a short name stops at the
// line feed and never carries it into the title.
TEST_F(ImportRules, SectionWithoutNumber) {
  import_bytes(dos({"Read subjects:", "", "ｾｸｼｮﾝ名 : 雑談", sender("ABC123", "Taro", 5),
                    "Date    : 95/01/01 00:00:00", "Subject : 件名", "----", "本文", "OK"}));
  std::vector<std::string> t = titles_of(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1], " 1     2   0 rukoart.rkd 0000000000     5 Taro" + std::string(11, ' ') +
                      "雑談" + std::string(17, ' ') + "件名");
}

// Section lines of every shape, one article each, some names repeated
// and some coming back after another: the title's board number (the
// number after the first "#" past the name) and its board column (the
// name clipped to 20 bytes, blank-filled, one blank more).
TEST_F(ImportRules, SectionLinesOfEveryShape) {
  struct Case {
    std::string section;  // what follows "ｾｸｼｮﾝ名 : "
    const char* board;    // columns 9 to 11 of the title
    std::string column;   // 21 bytes from column 57
  };
  auto col = [](const std::string& name) { return name + std::string(21 - name.size(), ' '); };
  const Case cases[] = {
      {"雑談 (#004)", "  4", col("雑談")},
      {"雑談 (#004)", "  4", col("雑談")},
      {"雑談 (#005)", "  5", col("雑談")},
      {"趣味 (#12)", " 12", col("趣味")},
      {"雑談 (#004)", "  4", col("雑談")},
      {"雑談 ( #  7)", "  7", col("雑談")},  // blanks after the "#" are skipped
      {"雑談 and more words (#8)", "  8", col("雑談")},
      {"雑談#9", "  0", col("雑談#9")},  // the "#" is part of the name
      {"雑談", "  0", col("雑談")},
      {"雑談 (#)", "  0", col("雑談")},
      {"12345678901234567890123 (#3)", "  3", col("12345678901234567890")},
      {"1234567890123456789漢字 (#3)", "  3", col("1234567890123456789 ")},
      {"雑談 (#9999)", "999", col("雑談")},
  };
  std::string log;
  for (const Case& c : cases)
    log += dos({"Read subjects:", "", "ｾｸｼｮﾝ名 : " + c.section, sender("ABC123", "Taro", 5),
                "Date    : 95/01/01 00:00:00", "Subject : 件名", "----", "本文"});
  import_bytes(log + dos({"OK"}));
  std::vector<std::string> t = titles_of(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 1 + sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(t[i + 1].substr(9, 3), cases[i].board) << cases[i].section;
    EXPECT_EQ(t[i + 1].substr(57, 21), cases[i].column) << cases[i].section;
  }
}

// The handle column of a title: the handle (as the member table or the
// log has it), blank-filled to 14 bytes, for handles of every length,
// double-byte and with bytes of 0x80 and above.
TEST_F(ImportRules, HandleColumnsOfEveryLength) {
  const std::string handles[] = {"",         "a",        "ab",  "abc", "abcd", "abcde",
                                 "abcdef",   "abcdefg",  "abcdefgh", "山田", "山田太郎",
                                 "\x80\xA5x", "ｱｲｳｴｵｶｷｸ"};
  std::string log;
  int id = 0;
  for (const std::string& h : handles) {
    char idtext[8];
    std::snprintf(idtext, sizeof idtext, "Z%05d", id++);
    log += dos({"Read subjects:", "", "ｾｸｼｮﾝ名 : 雑談 (#004)", sender(idtext, h, 5),
                "Date    : 95/01/01 00:00:00", "Subject : 件名", "----", "本文"});
  }
  import_bytes(log + dos({"OK"}));
  std::vector<std::string> t = titles_of(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 1 + sizeof handles / sizeof handles[0]);
  for (size_t i = 0; i < sizeof handles / sizeof handles[0]; ++i)
    EXPECT_EQ(t[i + 1].substr(42, 14), handles[i] + std::string(14 - handles[i].size(), ' '))
        << handles[i];
}

// Cut off after the sender line, before the subject: the title line is
// still one line, ended before the next one.
TEST_F(ImportRules, CutOffArticleKeepsItsTitleOneLine) {
  import_bytes(dos({"Read subjects:", "", "ｾｸｼｮﾝ名 : 雑談 (#004)", sender("ABC123", "Taro", 5),
                    "DIRECTIVE : ", "Read subjects:", "", "ｾｸｼｮﾝ名 : 雑談 (#004)",
                    sender("ABC123", "Taro", 6), "Date    : x", "Subject : 二つ目", "----",
                    "本文"}));
  std::vector<std::string> t = titles_of(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1], " 1     2   4 rukoart.rkd 0000000000     5 Taro" + std::string(11, ' ') +
                      "雑談" + std::string(17, ' '));
  // The first article: its section line (23 bytes stored) and sender line (49).
  EXPECT_EQ(t[2].substr(0, 41), " 1     3   4 rukoart.rkd 0000000072     6");
  EXPECT_EQ(t[2].substr(t[2].size() - 6), "二つ目");
}

// A title waiting for its subject is ended by whatever comes next: a
// listing's heading writes its own title line after it, and the end of
// the logs ends it too.
TEST_F(ImportRules, WaitingTitleEndsBeforeAListingAndAtTheEnd) {
  import_bytes(dos({"Mail stacks:", "", "ｾｸｼｮﾝ名 : ﾒｰﾙ", sender("ABC123", "Taro", 1),
                    "ID       Handle   Ch  Baud/ptcl ", "----", "ABC123   Taro", "Read subjects:",
                    "", "ｾｸｼｮﾝ名 : 雑談 (#004)", sender("ABC123", "Taro", 7)}));
  std::string bytes = work("rukottl.rkd");
  std::vector<std::string> t = titles_of(bytes);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[1], " 2     2   0 rukoart.rkd 0000000000       Taro" + std::string(11, ' ') +
                      "メール" + std::string(15, ' '));
  EXPECT_EQ(t[2].substr(0, 36), " 0     3 150 rukoart.rkd 0000000064 ");
  EXPECT_EQ(t[3].substr(0, 46), " 1     4   4 rukoart.rkd " + t[3].substr(25, 10) + "     7 Taro");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

// A block cut off before its sender line makes no title; its section
// line (line 3) is copied all the same, so it stands after the article
// before it.
TEST_F(ImportRules, ArticleCutAfterItsSectionLineKeepsIt) {
  import_bytes(dos({"Read subjects:", "", "ｾｸｼｮﾝ名 : 雑談 (#004)", sender("ABC123", "Taro", 5),
                    "Date    : x", "Subject : 一つ目", "----", "本文", "DIRECTIVE : ",
                    "Read subjects:", "", "ｾｸｼｮﾝ名 : 途中 (#004)", "DIRECTIVE : "}));
  std::vector<std::string> art = dos_lines(work("rukoart.rkd"));
  ASSERT_GE(art.size(), 2u);
  EXPECT_EQ(art[art.size() - 2], "本文");
  EXPECT_EQ(art.back(), "ｾｸｼｮﾝ名 : 途中 (#004)");
  EXPECT_EQ(titles_of(work("rukottl.rkd")).size(), 2u);
}

// Without MAILSEC only "Mail stacks:" starts a mail; with it, a section
// line starts one, and a second one inside a running mail starts the next.
TEST_F(ImportRules, MailSectionLine) {
  std::string log = dos({"ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ", sender("ABC123", "Taro", 1), "Date    : x",
                         "Subject : 一通目", "----", "本文", "ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ",
                         sender("ABC123", "Taro", 2), "Date    : x", "Subject : 二通目", "----",
                         "本文2", "OK"});
  import_bytes(log);
  EXPECT_EQ(titles_of(work("rukottl.rkd")).size(), 1u);

  TearDown();
  SetUp();
  import_bytes(log, "ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ");
  std::vector<std::string> t = titles_of(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].substr(0, 36), " 2     2   0 rukoart.rkd 0000000000 ");
  EXPECT_EQ(t[2].substr(0, 13), " 2     3   0 ");
  EXPECT_NE(t[2].substr(25, 10), "0000000000");
  EXPECT_EQ(t[2].substr(t[2].size() - 6), "二通目");
}

// Unread-tour lines outside the tour learn nothing but still end the
// block being read.
TEST_F(ImportRules, TourLineOutsideTheTourEndsTheBlock) {
  std::string report = "#1" + std::string(11, ' ') + "雑談" + std::string(31, ' ') + "検索中 ...";
  ASSERT_EQ(report.find("検索中"), 48u);
  import_bytes(dos({"ID       Handle   Ch  Baud/ptcl ", "----", "ABC123   Taro     01", report,
                    "DEF456   Jiro     02"}));
  std::vector<std::string> art = dos_lines(work("rukoart.rkd"));
  EXPECT_EQ(art.back(), "ABC123   Taro     01");
  EXPECT_EQ(board_list.head, nullptr);
}

// A profile heading longer than a read still gives a title line of its own.
TEST_F(ImportRules, LongProfileHeading) {
  std::string heading = "ID / Handle_name  : ABC123     Taro     " + std::string(600, 'x');
  import_bytes(dos({heading, "趣味 : 読書", "ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) >"}));
  std::vector<std::string> t = titles_of(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].substr(0, 52), " 0     2 400 rukoart.rkd 0000000000  プロフィール   ");
  // The heading from byte 20 on, as it stands, cut at 458 bytes so that
  // the title line is read back whole.
  EXPECT_EQ(t[1].substr(52), heading.substr(20, 458));
}

// The sender's handle in the title comes from the member table when the
// member is known under the same handle, letter case aside.
TEST_F(ImportRules, TitleShowsTheTableHandle) {
  import_bytes(dos({"Mail stacks:", "", "ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ", sender("DEF456", "JIRO", 1),
                    "Date    : x", "Subject : s", "OK"}));
  std::vector<std::string> t = titles_of(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].substr(42, 14), "Jiro          ");
  EXPECT_NE(work("rukohdl.rkd").find("いませんでした"), std::string::npos);
}

// Logs are read in list order, marked ones only; a log that cannot be
// opened is passed over; every mark is a blank afterwards.
TEST_F(ImportRules, MarkedLogsInOrder) {
  put_file(temp + "a.log", dos({"Mail stacks:", "", "ｾｸｼｮﾝ名 : x", sender("ABC123", "Taro", 1),
                                   "Date    : x", "Subject : from a", "OK"}));
  put_file(temp + "b.log", dos({"Mail stacks:", "", "ｾｸｼｮﾝ名 : x", sender("ABC123", "Taro", 1),
                                   "Date    : x", "Subject : from b", "OK"}));
  put_file(temp + "c.log", dos({"Mail stacks:", "", "ｾｸｼｮﾝ名 : x", sender("ABC123", "Taro", 1),
                                   "Date    : x", "Subject : from c", "OK"}));
  use_log_directory(temp);
  add_log("b.log");
  add_log("a.log", false);
  add_log("missing.log");
  add_log("c.log");
  load_member_table(&net);
  parse_logs(&net, log_name);
  std::vector<std::string> t = titles_of(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].substr(t[1].size() - 6), "from b");
  EXPECT_EQ(t[2].substr(t[2].size() - 6), "from c");
  EXPECT_EQ(t[2].substr(3, 5), "    3");
  EXPECT_STREQ(log_name, "c.log");
  for (RecordNode* n = log_list.head; n; n = n->next) EXPECT_EQ(log_of(n)->mark, ' ');
}

// Nothing marked: the handle-change list alone.
TEST_F(ImportRules, NoMarkedLog) {
  use_log_directory(temp);
  add_log("none.log", false);
  load_member_table(&net);
  parse_logs(&net, log_name);
  EXPECT_EQ(work("rukottl.rkd"), HANDLE_TITLE + "\r\n");
  EXPECT_EQ(work("rukoart.rkd"), "");
  EXPECT_EQ(work("rukohdl.rkd"),
            "ｾｸｼｮﾝ名 : ハンドル変更 (#@@@)\r\n送信者  : Host     [Ｈｏｓｔ]\r\n"
            "Date    : @@/@@/@@ @@:@@:@@\r\nSubject : ハンドル変更者及び新規会員一覧です\r\n\r\n"
            "ハンドル変更者及び新規会員はいませんでした\r\n");
  EXPECT_EQ(sequence_counter, 1);
}

// The work files cannot be created: the message, and no file is read.
TEST_F(ImportRules, TemporaryDirectoryMissing) {
  std::snprintf(temp_directory, sizeof temp_directory, "%snot-there/", temp.c_str());
  use_log_directory(fixture("boards") + "/");
  add_log("capture.log");
  load_member_table(&net);
  parse_logs(&net, log_name);
  EXPECT_NE(screen_row_text(17).find("テンポラリファイルがオープンできません"), std::string::npos);
  EXPECT_EQ(screen_row_text(17).find("テンポラリ"), 20u);
  EXPECT_EQ(log_of(log_list.head)->mark, '*');
}

// rukohdl.rkd cannot be created: the message, no log read, but the title
// index is still written and closed.
TEST_F(ImportRules, ChangeFileCannotBeCreated) {
  ASSERT_EQ(mkdir((temp + "rukohdl.rkd").c_str(), 0700), 0);
  use_log_directory(fixture("boards") + "/");
  add_log("capture.log");
  load_member_table(&net);
  parse_logs(&net, log_name);
  EXPECT_NE(screen_row_text(17).find("テンポラリファイルがオープンできません"), std::string::npos);
  EXPECT_EQ(work("rukottl.rkd"), "");
  EXPECT_EQ(log_of(log_list.head)->mark, '*');
}

// The import screen: heading, framed rows, the log name with the count
// at column 57, and the member changes.
TEST_F(ImportRules, ImportScreen) {
  import_case("listings");
  EXPECT_EQ(screen_row_text(4).substr(23, 32), " ハンドル変更者及び新規会員です ");
  std::string row17 = screen_row_text(17);
  EXPECT_EQ(row17.substr(18, 38), "【 capture.log  】読み込み中  Count : ");
  EXPECT_EQ(row17.substr(56, 5), "    8");
  EXPECT_EQ(screen_row_text(5).substr(9, 33), "DEF456:「Jiro    」→「Jiro2   」");
  EXPECT_EQ(screen_row_text(6).substr(9, 33), "NEW001:「        」→「しんじん」");
  EXPECT_EQ(screen_row_text(10).substr(7, 2), "\x86\xA5");
}

// A log with more entries than the index can number: the import stops
// making entries at the limit and says so.
TEST_F(ImportRules, TitleIndexFull) {
  std::string log;
  const std::string heading = "[21:30:00] ABC123   is chat room in.\r\n";
  for (int i = 0; i < IMPORT_ENTRY_LIMIT + 5; ++i) log += heading;
  import_bytes(log);
  std::string index = work("rukottl.rkd");
  std::vector<std::string> t = titles_of(index);
  ASSERT_EQ(t.size(), static_cast<size_t>(IMPORT_ENTRY_LIMIT));
  char last[8];
  std::snprintf(last, sizeof last, "%5d", IMPORT_ENTRY_LIMIT);
  EXPECT_EQ(t.back().substr(3, 5), last);
  EXPECT_EQ(sequence_counter, IMPORT_ENTRY_LIMIT);
  EXPECT_NE(screen_row_text(18).find("タイトル数が上限に達しました"), std::string::npos);
  // No text after the last entry's own.
  std::vector<std::string> art = dos_lines(work("rukoart.rkd"));
  EXPECT_EQ(art.size(), static_cast<size_t>(6 * (IMPORT_ENTRY_LIMIT - 1)));
}

// Every text that ends a block ends a board article, in either case where
// the host's case is ignored: neither it nor the line after it is copied.
TEST_F(ImportRules, EveryBlockEndEndsAnArticle) {
  const char* const ends[] = {"DIRECTIVE : ",
                              "[RET]:次へ L:今の P:戻る R:ﾚｽ ",
                              "SELECT : (1-9) ",
                              "MAIL (N,T,R,K,F,L,E,H,nn,?,0) >",
                              "ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) >",
                              "Ch.01",
                              " Board/Mail --------------  ",
                              "--- Disconnected ---",
                              "NO CARRIER",
                              "no carrier",
                              "No Carrier",
                              "OK",
                              "ok",
                              "oK"};
  for (const char* end : ends) {
    import_bytes(dos({"Read subjects:", "", "ｾｸｼｮﾝ名 : 雑談 (#004)", sender("ABC123", "Taro", 5),
                      "Date    : x", "Subject : 件名", "----", "本文", end, "後の行"}));
    std::vector<std::string> art = dos_lines(work("rukoart.rkd"));
    ASSERT_FALSE(art.empty()) << end;
    EXPECT_EQ(art.back(), "本文") << end;
  }
}
