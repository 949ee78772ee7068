// The member table: loading, noting members seen in logs, lookups and
// saving the member data file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "logimport/members.h"
#include "platform/dosfile.h"
#include "platform/emm.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// The text of a screen row from a column on (Shift_JIS bytes).
std::string text_at(int x, int y, size_t length) {
  std::string row = screen_row_text(y);
  row.resize(80, ' ');
  return row.substr(x - 1, length);
}

// A net whose member data file lies in a scratch directory, the member
// table in the expanded-memory member area, and an open change file.
class MemberTable : public ::testing::Test {
 protected:
  ScratchDir scratch{"members"};
  std::string dir = scratch.bare();
  std::string member_path;
  NetDefinition net{};
  DosFile* change_file = nullptr;
  int count = 0;
  ChangeRow rows[MAX_CHANGE_ROWS]{};

  void SetUp() override {
    ems_close();
    emm_configure(true, 0x40, 64);
    ems_open();
    free_change_list();
    free_member_table();
    screen_reset();
    term_script_keys({});
    member_path = dir + "/ID.DAT";
    snprintf(net.MEMBER, sizeof net.MEMBER, "%s", member_path.c_str());
    change_file = dos_open((dir + "/rukohdl.rkd").c_str(), "w");
  }
  void TearDown() override {
    if (change_file) dos_close(change_file);
    dos_fail_writes_after(-1);
    free_change_list();
    free_member_table();
    ems_close();
  }
  void load(const std::string& content) {
    put_file(member_path, content);
    load_member_table(&net);
  }
  static Members list(RecordNode* head) {
    Members out;
    for (RecordNode* n = head; n != nullptr; n = n->next)
      out.emplace_back(member_of(n)->id, member_of(n)->handle);
    return out;
  }
  // A roster line: ID at byte 0, handle at byte 9.
  MemberRecord* note(const std::string& id, const std::string& handle) {
    char line[64];
    snprintf(line, sizeof line, "%-6s   %-8s 95/05/09 12:00\n", id.c_str(), handle.c_str());
    return parse_member_line(line, 0, 9, change_file, &count, rows, MemberLine::NOTE);
  }
  std::string change_text() {
    dos_close(change_file);
    change_file = nullptr;
    return file_bytes(dir + "/rukohdl.rkd");
  }
  static std::string change_line(const std::string& id, const std::string& old_handle,
                                 const std::string& new_handle) {
    char line[80];
    snprintf(line, sizeof line, "%-6s:「%-8s」→「%-8s」\r\n", id.c_str(), old_handle.c_str(),
             new_handle.c_str());
    return line;
  }
};

TEST_F(MemberTable, LoadsWhateverTheFileHolds) {
  struct Case {
    const char* what;
    bool exists;
    std::string content;
    Members table;
  } cases[] = {
      {"missing file", false, "", {{"SYSOP", "SYSOP"}}},
      {"empty file", true, "", {{"SYSOP", "SYSOP"}}},
      {"lower-case sysop first",
       true,
       "sysop    sysop   \r\nA00001   Taro    \r\n",
       {{"sysop", "sysop"}, {"A00001", "Taro"}}},
      {"another member first",
       true,
       "A00001   Taro    \r\nSYSOP    SYSOP   \r\n",
       {{"SYSOP", "SYSOP"}, {"A00001", "Taro"}, {"SYSOP", "SYSOP"}}},
      {"hand-edited and broken",
       true,
       "SYSOP    SYSOP\r\n" + std::string(600, 'x') + "\r\nB00002\r\n\r\n      \r\n"
           "C3\tgarbage\xff\x83\r\nD00004   Handle-is-long\r\nE00005   Hana",
       {{"SYSOP", "SYSOP"},
        {"xxxxxx", "xxxxxxxx"},
        {"B00002", ""},
        {"", ""},  // an empty line and a blank one stay records
        {"", ""},
        {"C3\tgar", "e\xff"},
        {"D00004", "Handle-i"},
        {"E00005", "Hana"}}},
  };
  for (const Case& c : cases) {
    unlink(member_path.c_str());
    if (c.exists) put_file(member_path, c.content);
    load_member_table(&net);
    EXPECT_EQ(list(member_table.head), c.table) << c.what;
  }
}

TEST_F(MemberTable, ThreeSightingsOfANewHandleAreOneChange) {
  load("SYSOP    SYSOP   \r\nA00001   H1      \r\n");
  MemberRecord* r = nullptr;
  for (int i = 0; i < 3; ++i) r = note("A00001", "H2");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->handle, "H2");
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(rows[0].id, "A00001");
  EXPECT_STREQ(rows[0].old_handle, "H1");
  EXPECT_STREQ(rows[0].new_handle, "H2");
  EXPECT_STREQ(rows[1].id, "");
  EXPECT_EQ(change_text(), change_line("A00001", "H1", "H2"));
  EXPECT_EQ(list(change_list.head), (Members{{"A00001", "H2"}}));
  // The table keeps the old handle until it is saved.
  EXPECT_EQ(list(member_table.head), (Members{{"SYSOP", "SYSOP"}, {"A00001", "H1"}}));
}

TEST_F(MemberTable, AChainOfHandlesEndsWithTheLast) {
  load("SYSOP    SYSOP   \r\nA00001   H1      \r\n");
  note("A00001", "H2");
  note("A00001", "H3");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(change_text(), change_line("A00001", "H1", "H2") + change_line("A00001", "H2", "H3"));
  save_member_table(&net);
  EXPECT_EQ(file_bytes(member_path), "SYSOP    SYSOP   \r\nA00001   H3      \r\n");
}

TEST_F(MemberTable, LetterCaseAloneIsNoChange) {
  load("SYSOP    SYSOP   \r\nA00001   Taro    \r\n");
  MemberRecord* r = note("A00001", "TARO");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->handle, "Taro");  // the table's form
  EXPECT_EQ(count, 0);
  EXPECT_EQ(change_list.head, nullptr);
  EXPECT_EQ(change_text(), "");
}

TEST_F(MemberTable, TrailBytesAreNeverFolded) {
  // ア is 83 41 and ヂ is 83 61: the second bytes differ only as letter
  // case would, but they are no letters.
  load("SYSOP    SYSOP   \r\nA00001   ア      \r\nA00002   アb     \r\n");
  note("A00001", "ヂ");
  note("A00002", "アB");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(change_text(), change_line("A00001", "ア", "ヂ"));
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"Taro", "tARO", true}, {"ア", "ヂ", false}, {"アb", "アB", true},
               {"ab", "abc", false},   {"ｱA", "ｱa", true},  {"", "", true}};
  for (const Case& c : cases) EXPECT_EQ(same_member_text(c.a, c.b), c.same) << c.a << c.b;
}

TEST_F(MemberTable, ANewMemberIsListedOnce) {
  load("SYSOP    SYSOP   \r\n");
  MemberRecord* first = note("N00001", "Newbie");
  MemberRecord* second = note("N00001", "Newbie");
  EXPECT_EQ(first, second);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(change_text(), "N00001:「        」→「Newbie  」\r\n");
  EXPECT_STREQ(rows[0].old_handle, "");
  EXPECT_STREQ(rows[0].new_handle, "Newbie");
}

TEST_F(MemberTable, TwelveChangesShowTheLastEleven) {
  load("");
  for (int i = 1; i <= 12; ++i) note("M" + std::to_string(100 + i), "H" + std::to_string(i));
  EXPECT_EQ(count, 12);
  for (int row = 0; row < MAX_CHANGE_ROWS; ++row) {
    EXPECT_EQ(std::string(rows[row].id), "M" + std::to_string(102 + row)) << row;
    EXPECT_EQ(std::string(rows[row].new_handle), "H" + std::to_string(row + 2)) << row;
  }
}

TEST_F(MemberTable, OnlyTheFirstEightBytesOfAHandleCount) {
  load("");
  struct Case {
    const char* line;
    const char* id;
    const char* handle;
  } cases[] = {
      {"A00001   ABCDEFGHIJ\n", "A00001", "ABCDEFGH"},
      {"A00002   abcＡＢＣ\n", "A00002", "abcＡＢ"},  // Ｃ would cross byte 8
      {"A0000399 Tail\n", "A00003", "Tail"},
      {"A4\n", "A4", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    MemberRecord* r = parse_member_line(c.line, 0, 9, change_file, &count, rows, MemberLine::NOTE);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->id, c.id) << c.line;
    EXPECT_STREQ(r->handle, c.handle) << c.line;
  }
}

TEST_F(MemberTable, SenderLinesAndProfileHeadingsUseTheirColumns) {
  load("SYSOP    SYSOP   \r\nA00001   Taro    \r\n");
  MemberRecord* r = parse_member_line("送信者  : A00001    Taro     \n", 10, 20, change_file,
                                      &count, rows, MemberLine::NOTE);
  EXPECT_STREQ(r->handle, "Taro");
  r = parse_member_line("ID / Handle_name  : A00001   / Jiro\n", 20, 31, change_file, &count,
                        rows, MemberLine::NOTE);
  EXPECT_STREQ(r->handle, "Jiro");
  EXPECT_EQ(count, 1);
}

TEST_F(MemberTable, FindGivesTheTableRecordOrAStandAloneOne) {
  load("SYSOP    SYSOP   \r\nA00001   Taro    \r\n");
  const char* known = "送信者  : A00001    Whoever  \n";
  const char* unknown = "送信者  : Z99999    Stranger \n";
  MemberRecord* r = parse_member_line(known, 10, 20, nullptr, nullptr, nullptr, MemberLine::FIND);
  EXPECT_EQ(r, member_of(member_table.tail));
  EXPECT_STREQ(r->handle, "Taro");
  MemberRecord* s1 = parse_member_line(unknown, 10, 20, nullptr, nullptr, nullptr, MemberLine::FIND);
  MemberRecord* s2 = parse_member_line(unknown, 10, 20, nullptr, nullptr, nullptr, MemberLine::FIND);
  EXPECT_NE(s1, s2);  // a stand-alone record is never found again
  EXPECT_EQ(s2, member_of(change_list.tail));
  EXPECT_EQ(change_list.tail->page, -1);
  EXPECT_STREQ(s1->id, "Z99999");
  EXPECT_STREQ(s1->handle, "Stranger");
  EXPECT_EQ(list(member_table.head).size(), 2u);
  // The caller releases its record after use.
  change_list.tail = drop_member_node(change_list.tail);
  EXPECT_STREQ(member_of(change_list.tail)->id, "Z99999");
}

TEST_F(MemberTable, SaveMergesSortsAndWritesTheFile) {
  load("SYSOP    SYSOP   \r\nabc001   hanako  \r\nABC123   Taro    \r\n");
  note("abc123", "Tarou");              // the same ID in other letters
  note("123XYZ", "ミント");             // new
  save_member_table(&net);
  EXPECT_EQ(file_bytes(member_path), file_bytes(RUKO_FIXTURES "/members/save_order.dat"));
  EXPECT_NE(access((member_path + ".new." + std::to_string(getpid())).c_str(), F_OK), 0);
  EXPECT_EQ(screen_row_text(22).find("会員データファイル"), std::string::npos);
}

TEST_F(MemberTable, SaveKeepsIdsThatDifferInATrailByte) {
  load("SYSOP    SYSOP   \r\nアA      Taro    \r\n");
  note("ヂA", "Jiro");
  save_member_table(&net);
  EXPECT_EQ(list(member_table.head),
            (Members{{"SYSOP", "SYSOP"}, {"アA", "Taro"}, {"ヂA", "Jiro"}}));
}

TEST_F(MemberTable, SaveWithoutATableStillStartsWithSysop) {
  note("B00001", "Bee");
  save_member_table(&net);
  EXPECT_EQ(file_bytes(member_path), "SYSOP    SYSOP   \r\nB00001   Bee     \r\n");
}

// A member file reached through a symbolic link: the link stays and its
// target, which the terminal program reads, gets the new table with its
// permission bits; a file without write bits is left alone even by root.
TEST_F(MemberTable, SaveWritesThroughALinkAndKeepsTheMode) {
  std::string target = dir + "/real.dat";
  put_file(target, "SYSOP    SYSOP   \r\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.dat", member_path.c_str()), 0);
  load_member_table(&net);
  note("B00001", "Bee");
  save_member_table(&net);
  struct stat st;
  ASSERT_EQ(lstat(member_path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(file_bytes(target), "SYSOP    SYSOP   \r\nB00001   Bee     \r\n");
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  note("C00001", "Sea");
  term_script_keys({'x'});
  save_member_table(&net);
  EXPECT_EQ(file_bytes(target), "SYSOP    SYSOP   \r\nB00001   Bee     \r\n");
  EXPECT_EQ(text_at(22, 22, 36), "会員データファイルが書き込み禁止です");
}

// The ways the member data file cannot be written; the old file must
// stay as it was and the member is told.
TEST_F(MemberTable, AnUnwritableFileIsLeftAlone) {
  const std::string old = "SYSOP    SYSOP   \r\nA00001   H1      \r\n";
  enum Way { TEMP_BLOCKED, DISK_FULL, READ_ONLY };
  for (Way way : {TEMP_BLOCKED, DISK_FULL, READ_ONLY}) {
    if (way == READ_ONLY && geteuid() == 0) continue;  // root writes anyway
    free_change_list();
    screen_reset();
    chmod(member_path.c_str(), 0644);
    load(old);
    note("A00001", "H2");
    if (way == TEMP_BLOCKED) mkdir((member_path + ".new." + std::to_string(getpid())).c_str(), 0755);
    if (way == DISK_FULL) dos_fail_writes_after(10);
    if (way == READ_ONLY) chmod(member_path.c_str(), 0444);
    term_script_keys({'x'});
    save_member_table(&net);
    dos_fail_writes_after(-1);
    EXPECT_EQ(file_bytes(member_path), old) << way;
    EXPECT_EQ(text_at(22, 22, 36), "会員データファイルが書き込み禁止です") << way;
    EXPECT_EQ(term_script_pending(), 0) << way;  // a key was awaited
    // The table in memory has the merged handle.
    EXPECT_STREQ(member_of(member_table.tail)->handle, "H2") << way;
    if (way == DISK_FULL) { EXPECT_NE(access((member_path + ".new." + std::to_string(getpid())).c_str(), F_OK), 0); }
    rmdir((member_path + ".new." + std::to_string(getpid())).c_str());
  }
}

// A FIFO or a device at the member file's name (its link followed) is
// never replaced: the member is told and the table keeps its changes.
TEST_F(MemberTable, ASpecialFileIsNeverReplaced) {
  load("SYSOP    SYSOP   \r\nA00001   H1      \r\n");
  note("A00001", "H2");
  std::string fifo = member_path + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    unlink(member_path.c_str());
    ASSERT_EQ(symlink(target.c_str(), member_path.c_str()), 0);
    screen_reset();
    term_script_keys({'x'});
    save_member_table(&net);
    EXPECT_EQ(text_at(22, 22, 36), "会員データファイルが書き込み禁止です");
    struct stat st;
    ASSERT_EQ(stat(member_path.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    EXPECT_STREQ(member_of(member_table.tail)->handle, "H2");
  }
  unlink(member_path.c_str());
}

TEST_F(MemberTable, WorksWithoutExpandedMemory) {
  ems_close();
  load("SYSOP    SYSOP   \r\nA00001   Taro    \r\n");
  EXPECT_EQ(member_table.head->page, -1);
  note("A00001", "Jiro");
  save_member_table(&net);
  EXPECT_EQ(file_bytes(member_path), "SYSOP    SYSOP   \r\nA00001   Jiro    \r\n");
}

// Many members, known and new, each seen several times: a known member
// is found in the table every time, a new one once recorded and then
// found in the change list, however full the lookups' indexes grow.
TEST_F(MemberTable, ManyMembersAreEachFoundAgain) {
  std::string file = "SYSOP    SYSOP   \r\n";
  char line[32];
  for (int i = 0; i < 1500; ++i) {
    snprintf(line, sizeof line, "K%05d   H%05d  \r\n", i, i);
    file += line;
  }
  load(file);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 1500; i += 7) {
      snprintf(line, sizeof line, "K%05d", i);
      MemberRecord* r = note(line, "H" + std::string(line + 1));
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r->id, line);
    }
    for (int i = 0; i < 700; ++i) {
      snprintf(line, sizeof line, "N%05d", i);
      MemberRecord* r = note(line, "New");
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r->id, line);
    }
  }
  EXPECT_EQ(count, 700);  // the new members only, each once
  EXPECT_EQ(list(change_list.head).size(), 700u);
}

// The fields of a candidate, from lines whose fields end in every way:
// with the line, at its line feed or CR, at blanks, cut by the width,
// with double-byte characters whole or cut; the same whether the line's
// length is given or measured.
TEST(Candidate, FieldsEndWhereTheLineSays) {
  struct Case {
    std::string line;
    int id_column, handle_column;
    const char* id;
    const char* handle;
  } cases[] = {
      {"送信者  : A00001    Taro     \n", 10, 20, "A00001", "Taro"},
      {"A00001   Hanako", 0, 9, "A00001", "Hanako"},  // the line ends in the handle
      {"A00001", 0, 9, "A00001", ""},                // no handle; the ID ends the line
      {"A001\n", 0, 9, "A001", ""},
      {"AB\rCD    X\n", 0, 9, "AB", "X"},
      {"ABCDEFGH HandleXYZ\n", 0, 9, "ABCDEF", "HandleXY"},
      {"A00001   山田太郎花子\n", 0, 9, "A00001", "山田太郎"},
      {"A00001   ab山田太郎\n", 0, 9, "A00001", "ab山田太"},  // the pair at the cut goes
      {"A00001   abc山田太郎\n", 0, 9, "A00001", "abc山田"},
      {"A00001      \n", 0, 9, "A00001", ""},
      {"      \n", 0, 9, "", ""},
      {"A 1      x y\n", 0, 9, "A 1", "x y"},
      {"A00001   \x88" "1bc\n", 0, 9, "A00001", "1bc"},  // a lead byte without its pair
      {"A00001   \x7F\x01" "ab\n", 0, 9, "A00001", "\x7F\x01" "ab"},
      {"ID / Handle_name  : A00001   / Jiro\n", 20, 31, "A00001", "Jiro"},
      {"short", 20, 31, "", ""},
  };
  for (const Case& c : cases) {
    for (bool measured : {true, false}) {
      MemberRecord m = measured ? make_candidate(c.line.c_str(), c.id_column, c.handle_column)
                                : make_candidate(c.line.c_str(), c.line.size(), c.id_column,
                                                 c.handle_column);
      EXPECT_EQ(m.mark, ' ');
      EXPECT_STREQ(m.id, c.id) << c.line;
      EXPECT_STREQ(m.handle, c.handle) << c.line;
    }
  }
}

// The plain byte walk the candidate's fields follow, as the reference
// for the word-at-a-time ways: up to `width` bytes at the column, ended
// by the text's end, a zero, a line feed or a CR; a pair cut by the
// width and a lead byte without its second byte left out; trailing
// blanks removed.
std::string reference_field(const std::string& line, int column, int width) {
  auto lead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
  auto trail = [](unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); };
  std::string out;
  if (column >= static_cast<int>(line.size())) return out;
  std::string p = line.substr(static_cast<size_t>(column)) + std::string(1, '\0');
  int i = 0;
  while (i < width) {
    unsigned char c = static_cast<unsigned char>(p[static_cast<size_t>(i)]);
    if (c == 0 || c == '\n' || c == '\r') break;
    if (!lead(c)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    unsigned char next = static_cast<unsigned char>(p[static_cast<size_t>(i) + 1]);
    if (!trail(next)) {
      ++i;
      continue;
    }
    if (i + 1 >= width) break;
    out += static_cast<char>(c);
    out += static_cast<char>(next);
    i += 2;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Seeded lines of edge bytes (blanks, zeros, line feeds, CRs, lead and
// trail bytes and their neighbours, half-width kana) at every length
// around the fields: the candidate's fields are what the plain walk
// takes.
TEST(Candidate, FieldsAsThePlainWalkTakesThem) {
  const unsigned char edge[] = {' ',  ' ',  'a',  'Z',  '0',  0x00, 0x0A, 0x0D, 0x3F, 0x40,
                                0x7E, 0x7F, 0x80, 0x81, 0x82, 0x9F, 0xA0, 0xA5, 0xDF, 0xE0,
                                0xFC, 0xFD, 0xFF, 0x88, 0x9A, 0x83, 0x41, 0x01, 0x09, 0x1F,
                                0x21, 0x7F};
  unsigned seed = 99;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 30000; ++round) {
    std::string line;
    int length = static_cast<int>(next() % 40);
    for (int i = 0; i < length; ++i) line += static_cast<char>(edge[next() % sizeof edge]);
    // Some lines are plain Shift_JIS text, as most handles are.
    if (round % 3 == 0)
      for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = (i % 2) ? '\x82' : '\xA0';
    if (round % 3 == 0 && length > 12) line[static_cast<size_t>(9 + next() % 4)] = ' ';
    for (auto [id_column, handle_column] : {std::pair{0, 9}, std::pair{10, 20}, std::pair{20, 31}}) {
      MemberRecord m = make_candidate(line.c_str(), line.size(), id_column, handle_column);
      ASSERT_EQ(std::string(m.id), reference_field(line, id_column, 6)) << round;
      ASSERT_EQ(std::string(m.handle), reference_field(line, handle_column, 8)) << round;
    }
  }
}

}  // namespace
