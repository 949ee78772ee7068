// Whole imports of the fixture logs, checked byte for byte against the
// work files they must produce.
#include "parser_harness.h"

#include "console/keyboard.h"
#include "support/files.h"

using GoldenImport = ImportTest;

// Two board articles separated by the article prompt; colour sequences,
// BEL bytes, the paging prompt and the host's rule line (line 7) are
// gone from the copy; a long board name is clipped without splitting a
// character; a known member shows the table's form of the handle.
TEST_F(GoldenImport, BoardArticles) {
  import_case("boards");
  expect_golden("boards");
  EXPECT_STREQ(log_name, "capture.log");
  EXPECT_EQ(log_of(log_list.head)->mark, ' ');
  EXPECT_EQ(sequence_counter, 3);
  EXPECT_EQ(writing_counter, 1);
  EXPECT_EQ(board_list.head, nullptr);  // no unread tour in this log
}

// Mail through "Mail stacks:" and through the net's mail section line,
// ended by a prompt, by "OK" and by a disconnection after the sender line.
TEST_F(GoldenImport, Mail) {
  import_case("mail", "ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ");
  expect_golden("mail");
}

// The unread tour teaches the board list; a report seen before the tour
// teaches nothing; a board listed twice keeps the later name.
TEST_F(GoldenImport, UnreadTourLearnsBoards) {
  import_case("tour");
  expect_golden("tour");
  std::vector<std::pair<int, std::string>> boards;
  for (RecordNode* n = board_list.head; n; n = n->next)
    boards.emplace_back(board_of(n)->number, board_of(n)->name);
  std::string twelve = " ";
  for (int i = 0; i < 16; ++i) twelve += "Ｘ";
  twelve += "Y";
  std::vector<std::pair<int, std::string>> want = {
      {0, " メール"},  {1, " 雑談２"}, {2, " 趣味の部屋"},
      {5, " 五番"},    {12, twelve},   {100, " Ｃommon Ｐlaza"},
  };
  EXPECT_EQ(boards, want);
}

// Every host listing: new files of two libraries, access status, the
// roster (members only), a profile interrupted by the Common Plaza
// listing, and two chat logs.
TEST_F(GoldenImport, HostListings) {
  import_case("listings");
  expect_golden("listings");
}

// The save question comes when members changed; yes rewrites the member
// data file with the merged handles.
TEST_F(GoldenImport, SavingTheChangedMembers) {
  term_script_keys({KEY_RETURN});  // yes is preselected
  import_case("listings");
  std::vector<std::string> want = {
      "SYSOP    SYSOP   ", "ABC123   Taro    ", "DEF456   Jiro2   ", "NEW001   しんじん"};
  EXPECT_EQ(dos_lines(file_bytes(temp + "ID.DAT")), want);
}

// Without changes nothing is asked and the member data file stays.
TEST_F(GoldenImport, NoQuestionWithoutChanges) {
  term_script_keys({'y'});
  import_case("tour");
  EXPECT_EQ(term_script_pending(), 1);
  EXPECT_EQ(file_bytes(temp + "ID.DAT"), file_bytes(fixture("ID.DAT")));
}

// Blocks and fields at their limits: a board article and a mail cut off
// right after their section lines keep those lines in the article file;
// handles holding control bytes stand whole in the title line, the
// change list and the profile header; the profile title is the heading
// from byte 20 as it stands (a lead byte without its trail byte too);
// the member data file's empty lines stay records when it is saved.
TEST_F(GoldenImport, EdgesOfBlocksAndFields) {
  put_file(temp + "ID.DAT", file_bytes(fixture("edges/ID.DAT")));
  term_script_keys({KEY_RETURN});  // save the new members
  import_case("edges", "ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ");
  expect_golden("edges");
  EXPECT_EQ(sequence_counter, 5);
  EXPECT_EQ(file_bytes(temp + "ID.DAT"), file_bytes(fixture("edges/ID.saved")));
}

// The modem's answer ends a block only as a line of its own, in any
// letter case and with blanks after it; lines that merely begin with OK
// are article text, up to the line that ends the mail.
TEST_F(GoldenImport, OnlyALineThatIsOKEndsABlock) {
  import_case("modem_ok");
  expect_golden("modem_ok");
}
