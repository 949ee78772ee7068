// The demo capture logs of examples/ import into every kind of title,
// and their roster brings one handle change and one new member.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

#include "console/screen.h"
#include "logimport/logfind.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

// (type code, board) of every line of a title index.
std::multiset<std::pair<int, int>> kinds_of(const std::string& index) {
  // A multiset, so repeats count and order does not: the main net must give (TITLE_BOARD_ARTICLE,
  // 2) exactly five times.
  std::multiset<std::pair<int, int>> out;
  std::istringstream in(index);
  std::string line;
  while (std::getline(in, line)) {
    // The length check keeps substr from throwing on a cut line; the failure is recorded and the
    // remaining lines are still read.
    if (line.size() < 36) {
      ADD_FAILURE() << "short title line: " << line;
      continue;
    }
    // stoi reads decimal, so a board field "012" gives 12; a field without a number throws and
    // ends the test.
    out.emplace(std::stoi(line.substr(0, 2)), std::stoi(line.substr(9, 3)));
  }
  return out;
}

// Runs a whole import in a scratch directory. The board, log, member and change lists are globals
// shared by all tests, so they are emptied around each one.
class DemoLogs : public ::testing::Test {
 protected:
  ScratchDir scratch{"demo"};
  // Must stay declared after scratch: members are initialised in declaration order, and this one
  // asks scratch for its path.
  std::string dir = scratch.bare();
  NetDefinition net{};
  char log_name[LOG_NAME_BUFFER] = {};

  void SetUp() override {
    // The trailing slash is needed because file names are appended directly, here and in the
    // handle-change check.
    snprintf(temp_directory, sizeof temp_directory, "%s/", dir.c_str());
    // snprintf returns the full length it wanted, so a path that would be cut fails here and the
    // test body is not run.
    ASSERT_LT(snprintf(title_index_path, sizeof title_index_path, "%srukottl.rkd", temp_directory),
              (int)sizeof title_index_path);
    screen_reset();
    free_log_list();
    free_member_table();
    free_change_list();
  }
  void TearDown() override {
    free_board_list();
    free_log_list();
    free_member_table();
    free_change_list();
  }
  // Imports every log of one demo net; the member file is a scratch copy.
  std::string import(const char* log_directory, const char* pattern, const char* member_file,
                     const char* mail_section) {
    std::string examples = RUKO_SOURCE_DIR "/examples/";
    snprintf(net.log_directory, sizeof net.log_directory, "%s%s", examples.c_str(),
             log_directory);
    snprintf(net.LOGFILE, sizeof net.LOGFILE, "%s%s%s", examples.c_str(), log_directory,
             pattern);
    snprintf(net.MAILSEC, sizeof net.MAILSEC, "%s", mail_section);
    snprintf(net.UPFILE, sizeof net.UPFILE, "%s/UP.TXT", dir.c_str());
    snprintf(net.MEMBER, sizeof net.MEMBER, "%s/ID.DAT", dir.c_str());
    // The temporary stream closes at the end of this statement, so the copy is complete before
    // load_member_table reads it. The import rewrites this copy, never the example itself.
    std::ofstream(net.MEMBER, std::ios::binary) << file_bytes(examples + member_file);
    load_member_table(&net);
    int count = 0;
    collect_logs(net.LOGFILE, count);
    // A pattern that matches nothing is reported here, not just as an empty title index later.
    EXPECT_GT(count, 0);
    for (RecordNode* n = log_list.head; n != nullptr; n = n->next) log_of(n)->mark = '*';
    // The key must be queued before parse_logs, which runs to its end without returning here.
    term_script_keys({'y'});  // save the new member and the handle change
    parse_logs(&net, log_name);
    return file_bytes(title_index_path);
  }
};

TEST_F(DemoLogs, TheMainNetGivesEveryKindOfTitle) {
  std::string index = import("", "SOYO*.LOG", "ID.DAT", "ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ");
  std::multiset<std::pair<int, int>> kinds = kinds_of(index);
  std::multiset<std::pair<int, int>> expected = {
      {TITLE_HOST_LISTING, BOARD_MAIL},  // the handle-change list
      {TITLE_BOARD_ARTICLE, 2},         {TITLE_BOARD_ARTICLE, 2},
      {TITLE_BOARD_ARTICLE, 5},         {TITLE_BOARD_ARTICLE, 1},
      {TITLE_BOARD_ARTICLE, 2},         {TITLE_BOARD_ARTICLE, 2},
      {TITLE_BOARD_ARTICLE, 2},  // the reply marked "Res [#103]"
      {TITLE_BOARD_ARTICLE, 12},        {TITLE_MAIL, BOARD_MAIL},
      {TITLE_MAIL, BOARD_MAIL},         {TITLE_HOST_LISTING, BOARD_FILE_BASE + 1},
      {TITLE_HOST_LISTING, BOARD_FILE_BASE + 3},
      {TITLE_HOST_LISTING, BOARD_ACCESS},
      {TITLE_PLAZA_LISTING, BOARD_PLAZA},
      {TITLE_HOST_LISTING, BOARD_PROFILE},
      {TITLE_HOST_LISTING, BOARD_CHAT}, {TITLE_HOST_LISTING, BOARD_CHAT},
  };
  // On a mismatch the raw index is printed, since the pairs alone do not show which title is
  // wrong.
  EXPECT_EQ(kinds, expected) << index;
  EXPECT_STREQ(log_name, "SOYO0509.LOG");
  // The learned boards, with the mail and Common Plaza pseudo-boards.
  std::map<int, std::string> boards;
  // Keyed by number, so the check does not depend on list order; of two boards with one number the
  // later name would win.
  for (RecordNode* n = board_list.head; n != nullptr; n = n->next)
    boards[board_of(n)->number] = board_of(n)->name;
  EXPECT_EQ(boards, (std::map<int, std::string>{{0, " メール"},
                                                {1, " お知らせ"},
                                                {2, " 雑談ボード"},
                                                {5, " パソコン相談室"},
                                                {12, " フリートーク"},
                                                {100, " Ｃommon Ｐlaza"}}));
  // はなこ became ハナコ and そら is new; mint is MINT in other letters.
  std::string changes = file_bytes(temp_directory + std::string("rukohdl.rkd"));
  // Handles are blank-filled to eight bytes: three double-byte characters take six, so two blanks
  // follow.
  EXPECT_NE(changes.find("A00003:「はなこ  」→「ハナコ  」\r\n"), std::string::npos) << changes;
  // A new member has no old handle, which shows as eight blanks.
  EXPECT_NE(changes.find("A00009:「        」→「そら    」\r\n"), std::string::npos) << changes;
  EXPECT_EQ(changes.find("A00004"), std::string::npos) << changes;
  // The whole file is compared: SYSOP first, then the IDs in ascending order, with A00009 added at
  // the end and A00004 keeping the table's spelling MINT.
  EXPECT_EQ(file_bytes(net.MEMBER),
            "SYSOP    SYSOP   \r\nA00001   たろう  \r\nA00002   じろう  \r\n"
            "A00003   ハナコ  \r\nA00004   MINT    \r\nA00005   ゆき    \r\n"
            "A00007   KAZE    \r\nA00009   そら    \r\n");
}

TEST_F(DemoLogs, TheAnnexFindsMailOnlyThroughTheMailStack) {
  std::string index = import("BEKKAN/", "*.LOG", "BEKKAN/ID.DAT", "");
  std::multiset<std::pair<int, int>> expected = {
      {TITLE_HOST_LISTING, BOARD_MAIL},
      {TITLE_BOARD_ARTICLE, 3},
      {TITLE_MAIL, BOARD_MAIL},
  };
  // Exactly three titles, so a mail listed twice would fail as surely as a missing one.
  EXPECT_EQ(kinds_of(index), expected) << index;
  EXPECT_NE(file_bytes(net.MEMBER).find("B00012   ぽぷら  \r\n"), std::string::npos);
}

}  // namespace
