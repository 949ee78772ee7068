// How the host's listings end and which of their lines are kept.
#include "parser_harness.h"

#include "platform/dosfile.h"

namespace {

std::string dos(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The article lines after the header blocks of the listing articles.
std::vector<std::string> bodies(const std::string& art) {
  std::vector<std::string> out;
  int header = 0;
  for (const std::string& l : dos_lines(art)) {
    if (l.rfind("ｾｸｼｮﾝ名 : ", 0) == 0) header = 5;
    if (header > 0) {
      --header;
      continue;
    }
    out.push_back(l);
  }
  return out;
}

const std::string CHAT_IN = "[21:30:00] ABC123   is chat room in.";

}  // namespace

using Listings = ImportTest;

// A Common Plaza listing that never reaches its ruler runs to the next
// prompt.
TEST_F(Listings, PlazaWithoutRuler) {
  import_bytes(dos({"Common plaza", "head", "ABC123 a", "DEF456 b", "SELECT : (1)", "dropped"}));
  EXPECT_EQ(bodies(work("rukoart.rkd")), (std::vector<std::string>{"ABC123 a", "DEF456 b"}));
  std::vector<std::string> t = dos_lines(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1], " 3     2 100 rukoart.rkd 0000000000  Ｃommon Ｐlaza");
}

// Chat logs: prompts do not end them, other lines are dropped, any other
// heading ends them.
TEST_F(Listings, ChatEndsAtHeadingsOnly) {
  import_bytes(dos({CHAT_IN, "[21:30:01] a", "not a chat line", "DIRECTIVE : x", "[21:30:02] b",
                    "Common plaza", "x", "y", "[21:30:03] plaza line", "OK", "[21:30:04] gone"}));
  std::vector<std::string> b = bodies(work("rukoart.rkd"));
  // The plaza listing drops its first two lines, then keeps every line.
  EXPECT_EQ(b, (std::vector<std::string>{CHAT_IN, "[21:30:01] a", "[21:30:02] b", "y",
                                         "[21:30:03] plaza line"}));
}

// The access status ends at " Board/Mail --------------  " and skips
// empty lines.
TEST_F(Listings, AccessStatusEndsAtTheBoardMailLine) {
  import_bytes(dos({"ID       Handle   Ch  Baud/ptcl  Time", "-----", "A 1", "", "B 2",
                    " Board/Mail --------------  x", "C 3"}));
  EXPECT_EQ(bodies(work("rukoart.rkd")), (std::vector<std::string>{"A 1", "B 2"}));
}

// The roster makes no article and no title, only member changes.
TEST_F(Listings, RosterFeedsMembersOnly) {
  import_bytes(dos({"ID       Handle   Lastdate Lasttime", "------", "ABC123   Taro2    95",
                    "", "NO CARRIER"}));
  EXPECT_EQ(work("rukoart.rkd"), "");
  EXPECT_EQ(dos_lines(work("rukottl.rkd")).size(), 1u);
  EXPECT_NE(work("rukohdl.rkd").find("ABC123:「Taro    」→「Taro2   」"), std::string::npos);
}

// The file tour: a library without new files starts nothing, a new
// library heading starts the next article, and only numbered entries
// from the fifth line on are kept.
TEST_F(Listings, NewFilesKeepNumberedEntries) {
  std::string lib = "#4" + std::string(12, ' ') + " 道具" + std::string(28, ' ') + " 検索中 ... ";
  ASSERT_EQ(lib.find("検索中"), 48u);
  import_bytes(dos({"FILE NEWS :日付指定", lib, "  12 early.lzh", "ruler", "ruler", "  12 A.LZH",
                    "   0 B.LZH", "----", "\t7 C.LZH", "x 9", "OK", "  13 after"}));
  EXPECT_EQ(bodies(work("rukoart.rkd")), (std::vector<std::string>{"  12 A.LZH", "\t7 C.LZH"}));
  std::vector<std::string> t = dos_lines(work("rukottl.rkd"));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1], " 0     2 204 rukoart.rkd 0000000000  新着ファイル一覧     道具" +
                      std::string(28, ' '));
}

// An unknown profile member: the header carries the heading's ID and handle.
TEST_F(Listings, ProfileHeaderNamesTheMember) {
  import_bytes(dos({"ID / Handle_name  : ZZZ999     ぞろ目", "本文", "ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) >"}));
  std::vector<std::string> art = dos_lines(work("rukoart.rkd"));
  ASSERT_GE(art.size(), 2u);
  EXPECT_EQ(art[1], "送信者  : ZZZ999   [ぞろ目  ]");
  EXPECT_EQ(art.back(), "本文");
}

// A full disk while importing: the member is told.
TEST_F(Listings, WriteFailureIsReported) {
  dos_fail_writes_after(200);
  import_bytes(dos({CHAT_IN, "[21:30:01] " + std::string(400, 'a'), "NO CARRIER"}));
  dos_fail_writes_after(-1);
  EXPECT_NE(screen_row_text(18).find("テンポラリファイルへの書き込みに失敗しました"),
            std::string::npos);
}

// A profile heading of any length gives one title line that a 512-byte
// read takes whole: the heading from byte 20, cut at 458 bytes.  The
// title list then holds as many entries as the index has lines.
TEST_F(Listings, ALongProfileHeadingIsCutSoItsTitleLineFits) {
  const std::string head = "ID / Handle_name  : ZZZ999     ";
  struct Case {
    size_t heading_length;  // without its line feed
    size_t shown;           // bytes of it from byte 20 in the title
  } cases[] = {{478, 458}, {479, 458}, {600, 458}, {100, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading_length);
    std::string heading = head + std::string(c.heading_length - head.size(), 'x');
    import_bytes(dos({heading, "本文", "ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) >", heading, "本文2",
                      "ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) >"}));
    std::string index = work("rukottl.rkd");
    std::vector<std::string> t = dos_lines(index);
    ASSERT_EQ(t.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_LE(t[i].size() + 2, 512u);
      EXPECT_EQ(t[i].substr(52), heading.substr(20, c.shown));
    }
    DosFile* f = dos_open((temp + "rukottl.rkd").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[512];
    size_t pieces = 0;
    while (dos_gets(line, sizeof line, f)) ++pieces;
    dos_close(f);
    EXPECT_EQ(pieces, t.size()) << "every title line read whole";
    load_titles();
    size_t listed = 0;
    for (RecordNode* n = title_list.head; n; n = n->next) ++listed;
    free_title_list();
    EXPECT_EQ(listed, t.size());
  }
}
