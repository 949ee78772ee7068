// Private mail: prepared texts, golden writing and recipient files, the
// empty subject, editing, and changing the recipients.
#include "compose_fixture.h"
#include "console/screen.h"
#include "logimport/members.h"
#include "platform/dosfile.h"
#include "reader/membermenu.h"

namespace {

// Drives the writing, answering and editing of private mail through a fake editor and scripted
// keys, then compares the results byte for byte. A mail is a pair of files, ruko001.rkd with the
// text and ruko001.id with the recipients, plus a title at the tail of title_list. Recipients of a
// new mail are the members marked '*' in the global member_table. compose_mail does not clear
// these marks, so tests that go on to a second step reset them first.
class MailTest : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    // The order matters: recipient files list the members in table order, and the member menu
    // starts on SYSOP.
    add_member("SYSOP", "SYSOP");
    add_member("ABC123", "たろう");
    add_member("BBB222", "じろう");
    add_member("CCC333", "さぶろう");
    add_member("XYZ789", "はなこ");
  }
  void TearDown() override {
    // Members are dropped from the tail backwards, each call handing back the new tail until none
    // is left. The head is not touched by the loop and would still point to a dropped node, so it
    // is cleared by hand.
    while (member_table.tail)
      member_table.tail = drop_member_node(member_table.tail);
    member_table.head = nullptr;
    ComposeTest::TearDown();
  }

  void add_member(const char* id, const char* handle) {
    // The new node goes behind the current tail, so the head needs setting for the first member
    // only.
    RecordNode* n = new_member_node(member_table.tail, MemberPlacement::HEAP_ONLY);
    if (!member_table.head) member_table.head = n;
    member_table.tail = n;
    MemberRecord* m = member_of(n);
    m->mark = ' ';
    std::snprintf(m->id, sizeof m->id, "%s", id);
    std::snprintf(m->handle, sizeof m->handle, "%s", handle);
  }
  // Gives null for an unknown id, and the tests use the result unchecked, so ask only for ids
  // added in SetUp. Upper and lower case count as different here.
  MemberRecord* member(const char* id) {
    for (RecordNode* n = member_table.head; n; n = n->next)
      if (std::strcmp(member_of(n)->id, id) == 0) return member_of(n);
    return nullptr;
  }
  // Each marked id is followed by a blank, in table order, so one marked member reads "XYZ789 "
  // and none reads "".
  std::string marks() {
    std::string s;
    for (RecordNode* n = member_table.head; n; n = n->next)
      if (member_of(n)->mark == '*') s += std::string(member_of(n)->id) + " ";
    return s;
  }

  // A mail from XYZ789 read in a log.
  RecordNode* mail(const std::string& subject = "Meeting") {
    // The body has an empty line between its two lines of text on purpose: the quote in a reply
    // leaves it out.
    return add_article(TITLE_MAIL, 0,
                       "ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ\n" +
                           sender_line("XYZ789", "はなこ", 0) +
                           "\nDate    : 26/12/19 10:00:00\nSubject : " +
                           subject + "\n\nSee you\n\nat six\n");
  }

  std::string mail_header(int number) {
    char line[64];
    // The number is padded to four places, so writing 1 reads "No.   1".
    std::snprintf(line, sizeof line, "送信者  : Written by Myself  No.%4d\n",
                  number);
    return "ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ\n" + std::string(line) + date_line();
  }
};

TEST_F(MailTest, ReplyToMailGoldenFiles) {
  RecordNode* m = mail();
  member("XYZ789")->mark = '*';
  setenv("FAKE_EDITOR_DIR", (dir + "editor/").c_str(), 1);
  editor_texts({});
  // With no text given, the first run keeps the prepared text and only adds this line at its end,
  // below the signature marker.
  put_file(dir + "editor/1.append", "ok\n");
  term_script_keys({'y'});
  compose_mail(&net, m, lines_of(m), MailMode::REPLY_TO_MAIL);

  // The member sees neither the header lines nor the signature, just the subject, the quote, three
  // empty lines and the marker. In the stored file the marker has become the signature, with "ok"
  // after it.
  EXPECT_EQ(seen(), crlf("Re:Meeting\n\n>See you\n>at six\n\n\n\n----\n"));
  EXPECT_EQ(file_bytes(path("ruko001.rkd")),
            crlf(mail_header(1) + "Subject : Re:Meeting\n\n>See you\n>at six\n"
                 "\n\n\n" + signature() + "ok\n"));
  EXPECT_EQ(file_bytes(path("ruko001.id")), crlf("XYZ789\n"));
  ASSERT_NE(title_list.tail, m);
  EXPECT_EQ(type_of(title_list.tail), TITLE_OUTGOING_MAIL);
  EXPECT_EQ(title_text(title_list.tail), " MAIL            Re:Meeting");
  EXPECT_EQ(title_list.tail->board, BOARD_WRITING);
  EXPECT_EQ(writing_counter, 2);
  EXPECT_EQ(marks(), "XYZ789 ") << "marks are the caller's";
}

TEST_F(MailTest, NewMailToThreeMembersGoldenFiles) {
  // Marked out of order, yet the recipient file below comes out as ABC123, CCC333, XYZ789.
  member("XYZ789")->mark = '*';
  member("ABC123")->mark = '*';
  member("CCC333")->mark = '*';
  editor_texts({U(u8"打ち合わせ\n\n明日です\n")});
  term_script_keys({'y'});
  compose_mail(&net, nullptr, nullptr, MailMode::NEW_MAIL);
  EXPECT_EQ(seen(), crlf("\n\n\n\n\n----\n"));
  // The typed text has no marker line, so no signature is stored either.
  EXPECT_EQ(file_bytes(path("ruko001.rkd")),
            crlf(mail_header(1) + "Subject : 打ち合わせ\n\n明日です\n"));
  EXPECT_EQ(file_bytes(path("ruko001.id")), crlf("ABC123\nCCC333\nXYZ789\n"));
  EXPECT_EQ(title_text(title_list.tail), " MAIL            打ち合わせ");
}

TEST_F(MailTest, EmptySubjectRemovesBothFilesAndAsksAgain) {
  member("BBB222")->mark = '*';
  editor_texts({"\n\nbody\n", "Later\n\nbody\n"});
  // A new mail that is taken at once needs a single 'y'. The 'x' and the second 'y' lead from the
  // refused first text to the second editor run.
  term_script_keys({'y', 'x', 'y'});
  compose_mail(&net, nullptr, nullptr, MailMode::NEW_MAIL);
  EXPECT_EQ(editor_runs(), 2);
  // Head and tail being the same node means the refused text left no title behind, and the second
  // one could use number 1 again.
  EXPECT_EQ(title_list.head, title_list.tail);
  EXPECT_EQ(title_text(title_list.tail), " MAIL            Later");
  EXPECT_EQ(file_bytes(path("ruko001.id")), crlf("BBB222\n"));
  EXPECT_EQ(term_script_pending(), 0);
}

// A subject without any line below it is no mail. The writing number is not used up either, so the
// counter stays at 1.
TEST_F(MailTest, OneLineMailIsDroppedWithBothFiles) {
  member("BBB222")->mark = '*';
  editor_texts({"Only subject\n"});
  term_script_keys({'y'});
  compose_mail(&net, nullptr, nullptr, MailMode::NEW_MAIL);
  EXPECT_EQ(title_list.head, nullptr);
  EXPECT_FALSE(file_exists(path("ruko001.rkd")));
  EXPECT_FALSE(file_exists(path("ruko001.id")));
  EXPECT_EQ(writing_counter, 1);
}

TEST_F(MailTest, EditingKeepsTheSubjectAndTheRecipients) {
  member("BBB222")->mark = '*';
  // One text for each editor run: the new mail, an edit with an empty subject, and an edit with a
  // new one. In an edit an empty subject means "keep the old one", whereas a new mail is refused
  // for it.
  editor_texts({"Topic\n\nold body\n", "\n\nnew body\n", "Renamed\n\nbody\n"});
  term_script_keys({'y'});
  compose_mail(&net, nullptr, nullptr, MailMode::NEW_MAIL);
  // With the mark gone, BBB222 can be in the recipient file at the end only because the edits left
  // that file's content alone.
  member("BBB222")->mark = ' ';
  RecordNode* own = title_list.tail;
  compose_mail(&net, own, lines_of(own), MailMode::EDIT_MAIL);
  EXPECT_EQ(seen(), crlf("Topic\n\nold body\n"));
  EXPECT_EQ(file_bytes(path("ruko001.rkd")),
            crlf(mail_header(1) + "Subject : Topic\n\nnew body\n"));
  EXPECT_EQ(title_text(own), " MAIL            Topic");
  compose_mail(&net, own, lines_of(own), MailMode::EDIT_MAIL);
  EXPECT_EQ(title_text(own), " MAIL            Renamed");
  EXPECT_EQ(file_bytes(path("ruko001.id")), crlf("BBB222\n"));
  // Both edits wrote to number 1 again, so the counter has not moved since the first mail.
  EXPECT_EQ(writing_counter, 2);
}

// An edit that leaves only empty lines under the subject is no
// deletion: the old mail stays as it was.
TEST_F(MailTest, AnEditWithoutBodyKeepsTheOldMail) {
  member("BBB222")->mark = '*';
  // The new subject is given up together with the empty body: the title stays "Topic" and the file
  // stays byte for byte the same.
  editor_texts({"Topic\n\nold body\n", "Renamed\n\n\n"});
  term_script_keys({'y'});
  compose_mail(&net, nullptr, nullptr, MailMode::NEW_MAIL);
  member("BBB222")->mark = ' ';
  RecordNode* own = title_list.tail;
  std::string before = file_bytes(path("ruko001.rkd"));
  term_script_keys({'x'});
  compose_mail(&net, own, lines_of(own), MailMode::EDIT_MAIL);
  EXPECT_EQ(file_bytes(path("ruko001.rkd")), before);
  EXPECT_EQ(title_text(own), " MAIL            Topic");
  EXPECT_TRUE(row_has(22, "本文が空なので、元の書き込みをそのまま残しました"));
}

// NEW001 is not in the member table and nobody is marked, so the id can come only from the sender
// line of the mail being answered.
TEST_F(MailTest, ReplyToAnUnknownSenderGoesToTheSendersId) {
  RecordNode* m = add_article(TITLE_MAIL, 0,
                              "ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ\n" +
                                  sender_line("NEW001", "しんじん", 0) +
                                  "\nDate    : x\nSubject : Hi\n\nhello\n");
  editor_texts({"Re:Hi\n\nwelcome\n"});
  term_script_keys({'y'});
  compose_mail(&net, m, lines_of(m), MailMode::REPLY_TO_MAIL);
  EXPECT_EQ(file_bytes(path("ruko001.id")), crlf("NEW001\n"));
}

TEST_F(MailTest, NewMailToNobodyIsRefusedBeforeTheEditor) {
  // This text would make a valid mail, so zero editor runs and an empty title list show that the
  // missing recipient alone stopped it.
  editor_texts({"S\n\nbody\n"});
  term_script_keys({'x'});
  compose_mail(&net, nullptr, nullptr, MailMode::NEW_MAIL);
  EXPECT_EQ(editor_runs(), 0);
  EXPECT_EQ(title_list.head, nullptr);
  EXPECT_TRUE(row_has(22, "メールの送付先が選ばれていません"));
}

class RecipientsTest : public MailTest {
 protected:
  RecordNode* own = nullptr;
  void SetUp() override {
    MailTest::SetUp();
    member("ABC123")->mark = '*';
    editor_texts({"Topic\n\nbody\n"});
    term_script_keys({'y'});
    compose_mail(&net, nullptr, nullptr, MailMode::NEW_MAIL);
    member("ABC123")->mark = ' ';
    own = title_list.tail;
    // Replaces the recipient file with an awkward one: an empty line, an id in lower case and an
    // id that no member has.
    put_file(path("ruko001.id"), crlf("ABC123\n\nxyz789\nGONE01\n"));
    screen_reset();
  }
};

TEST_F(RecipientsTest, ListsTheRecipientsAndKeepsThemOnOtherKeys) {
  term_script_keys({'x'});
  change_mail_recipients(&net, own, lines_of(own), choose_new_recipients);
  EXPECT_TRUE(row_has(5, "このメールの送付先の会員一覧です"));
  // The empty line takes up no row, so three ids fill rows 6 to 8. Lower-case xyz789 still finds
  // its member and is shown as the table spells it, while GONE01 appears with eight blanks for a
  // handle.
  EXPECT_TRUE(text_at(11, 6, "ABC123:「たろう  」"));
  EXPECT_TRUE(text_at(11, 7, "XYZ789:「はなこ  」"));
  EXPECT_TRUE(text_at(11, 8, "GONE01:「        」"));
  EXPECT_EQ(file_bytes(path("ruko001.id")), crlf("ABC123\n\nxyz789\nGONE01\n"));
  EXPECT_EQ(marks(), "");
}

TEST_F(RecipientsTest, EThenReturnRewritesTheFile) {
  // In the member menu: TAB marks the highlighted SYSOP as well.
  term_script_keys({'e', KEY_TAB, KEY_RETURN});
  change_mail_recipients(&net, own, lines_of(own), choose_new_recipients);
  // The file is written anew from the marked members in table order. The empty line and GONE01
  // disappear that way, and xyz789 takes the spelling of the table.
  EXPECT_EQ(file_bytes(path("ruko001.id")), crlf("SYSOP\nABC123\nXYZ789\n"));
  EXPECT_EQ(marks(), "");
}

TEST_F(RecipientsTest, EThenBackLeavesTheFile) {
  // Leaving the menu with backspace keeps even the empty line and the lower-case id, and the marks
  // set for the menu are taken off again.
  term_script_keys({'e', KEY_BS});
  change_mail_recipients(&net, own, lines_of(own), choose_new_recipients);
  EXPECT_EQ(file_bytes(path("ruko001.id")), crlf("ABC123\n\nxyz789\nGONE01\n"));
  EXPECT_EQ(marks(), "");
}

TEST_F(RecipientsTest, MissingFileShowsNothing) {
  std::remove(path("ruko001.id").c_str());
  term_script_keys({'e'});
  change_mail_recipients(&net, own, lines_of(own), choose_new_recipients);
  // The 'e' is still waiting in the script, so the call returned before it asked for anything.
  EXPECT_EQ(term_script_pending(), 1) << "no key read";
}

}  // namespace
