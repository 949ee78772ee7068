// Board writings: prepared texts, golden writing files, title records,
// the reply subject rules, empty subjects, dropped texts, edits, moves
// and bulk quotes.  The scripted editor acts as the member.
#include "compose/editor.h"
#include <unistd.h>

#include "compose_fixture.h"
#include "logimport/members.h"
#include "platform/dosfile.h"
#include "reader/article.h"

namespace {

// The tests here drive compose_board_writing the way a member would and check what it leaves
// behind. A test queues the texts the scripted editor will save and the keys that answer the
// questions and messages, and it must do so before the call, which uses them up. Afterwards seen()
// gives the text the editor was handed, file_bytes the finished rukoNNN.rkd, and title_list,
// writing_counter and sequence_counter the records and numbers used. Own writings go back in as
// the article argument for edits and moves, so one test often builds on the result of its first
// call.
class BoardTest : public ComposeTest {
 protected:
  // The board article 123 on board 5 by ABC123 that most tests answer.
  RecordNode* article(const std::string& subject = "Res [#45]:Hello",
                      const std::string& body = "本文1\n\n本文2\n") {
    // The default subject already carries an answer prefix for another number, so a reply has to
    // replace it rather than put a second one in front. The empty line after the subject divides
    // the header from the body.
    return add_article(TITLE_BOARD_ARTICLE, 5,
                       "ｾｸｼｮﾝ名 : §雑談 (#005) 話題\n" +
                           sender_line("ABC123", "たろう", 123) +
                           "\nDate    : 26/12/19 10:00:00\nSubject : " +
                           subject + "\n\n" + body);
  }
};

TEST_F(BoardTest, ReplyWithoutSubjectGoldenFile) {
  std::strcpy(net.RESHEAD, "$i さんの #$a への返事");
  RecordNode* a = article();
  RecordNode* lines = lines_of(a);
  // The empty first line means that no subject was typed, so the reply borrows the article's and
  // becomes TITLE_PLAIN_REPLY. The line of four dashes comes out as the signature in the file.
  editor_texts({U(u8"\n\nありがとう\n----\n")});
  term_script_keys({'y'});
  compose_board_writing(&net, a, lines, 5, nullptr, BoardWritingMode::REPLY);

  // The two leading empty lines are the place for the subject and the gap below it. $i gives the
  // sender's ID and $a the number in four columns, hence the space in "# 123". The empty line
  // between the two body lines is not quoted.
  EXPECT_EQ(seen(), crlf("\n\nABC123 さんの # 123 への返事\n\n>本文1\n>本文2\n"
                         "\n\n\n----\n"));
  // The number in the sender line is the writing's own, 1, as in the file name, while the
  // article's number 123 appears only in the subject. The old prefix with 45 is gone.
  EXPECT_EQ(file_bytes(path("ruko001.rkd")),
            crlf("ｾｸｼｮﾝ名 : §雑談 (#005)\n"
                 "送信者  : Written by Myself  No.   1  #005\n" +
                 date_line() + "Subject : Res [#123]:Hello\n\nありがとう\n" +
                 signature()));
  // The reply must have a record of its own behind the article; the checks below would otherwise
  // look at the article's title.
  ASSERT_NE(title_list.tail, a);
  EXPECT_EQ(type_of(title_list.tail), TITLE_PLAIN_REPLY);
  EXPECT_EQ(title_text(title_list.tail), " BOARD< 5> # 123 へのレスです");
  EXPECT_STREQ(title_of(title_list.tail)->file_name, "ruko001.rkd");
  EXPECT_EQ(title_list.tail->board, BOARD_WRITING);
  EXPECT_EQ(title_list.tail->sequence, sequence_counter);
  EXPECT_EQ(writing_counter, 2);
  EXPECT_FALSE(file_exists(edit_text_path()));
}

TEST_F(BoardTest, ReplySubjectRules) {
  // The first three cases type no subject, so the title shows the fixed phrase whatever the
  // subject line says. "Res [#45 Hi" never completes the prefix, so it counts as ordinary subject
  // text and is repeated whole behind the new one.
  struct Case {
    const char* name;
    std::string article_subject;
    std::string typed_first_line;
    int type;
    std::string subject_line;
    std::string title;
  } cases[] = {
      {"earlier prefix dropped", "Res [#45]:Hello", "", TITLE_PLAIN_REPLY,
       "Subject : Res [#123]:Hello", " BOARD< 5> # 123 へのレスです"},
      {"plain subject repeated", "Hello", "", TITLE_PLAIN_REPLY,
       "Subject : Res [#123]:Hello", " BOARD< 5> # 123 へのレスです"},
      {"prefix without colon kept", "Res [#45 Hi", "", TITLE_PLAIN_REPLY,
       "Subject : Res [#123]:Res [#45 Hi", " BOARD< 5> # 123 へのレスです"},
      {"own subject", "Res [#45]:Hello", "Thanks", TITLE_REPLY,
       "Subject : Res [#123]:Thanks", " BOARD< 5> # 123 Thanks"},
  };
  // Runs in step with the writing counter: each pass keeps one reply, so the four cases fill
  // ruko001.rkd to ruko004.rkd.
  int number = 1;
  for (const Case& c : cases) {
    RecordNode* a = article(c.article_subject);
    editor_texts({c.typed_first_line + "\n\nbody\n"});
    // Clears the scripted editor's run count, so that the single text queued for this pass is
    // again the first one it delivers.
    std::remove((dir + "editor/.count").c_str());
    term_script_keys({'y'});
    compose_board_writing(&net, a, lines_of(a), 5, nullptr, BoardWritingMode::REPLY);
    char name[32];
    std::snprintf(name, sizeof name, "ruko%03d.rkd", number++);
    std::string file = file_bytes(path(name));
    // The line end is part of the searched text, so anything left over behind the subject would
    // make the search fail.
    EXPECT_NE(file.find(crlf(c.subject_line + "\n")), std::string::npos)
        << c.name << "\n" << file;
    EXPECT_EQ(type_of(title_list.tail), c.type) << c.name;
    EXPECT_EQ(title_text(title_list.tail), c.title) << c.name;
  }
}

TEST_F(BoardTest, NewPostGoldenFile) {
  editor_texts({"Hello\n\nline one\nline two\n"});
  term_script_keys({'y'});
  compose_board_writing(&net, nullptr, nullptr, 5, "雑談", BoardWritingMode::NEW_POST);
  // With no article there is nothing to quote: the subject line, the gap and the empty lines for
  // the body are followed directly by the signature marker.
  EXPECT_EQ(seen(), crlf("\n\n\n\n\n----\n"));
  // The saved text has no marker line, so the file ends with the body and no signature is added.
  EXPECT_EQ(file_bytes(path("ruko001.rkd")),
            crlf("ｾｸｼｮﾝ名 : §雑談 (#005)\n"
                 "送信者  : Written by Myself  No.   1  #005\n" +
                 date_line() + "Subject : Hello\n\nline one\nline two\n"));
  ASSERT_NE(title_list.tail, nullptr);
  EXPECT_EQ(type_of(title_list.tail), TITLE_NEW_POST);
  EXPECT_EQ(title_text(title_list.tail), " BOARD< 5>       Hello");
  EXPECT_EQ(sequence_counter, 11);
}

TEST_F(BoardTest, SubjectIsCutAt60BytesWithoutSplittingACharacter) {
  std::string ascii(70, 'a');
  std::string kanji;
  for (int i = 0; i < 31; i++) kanji += U(u8"漢");  // 62 bytes in Shift_JIS
  // The single "b" puts the 60-byte limit in the middle of a character: 1 + 29 * 2 = 59 bytes fit,
  // and the thirtieth character would end at byte 61. The cut therefore has to fall back to 59.
  editor_texts({ascii + "\n\nbody\n", "b" + kanji + "\n\nbody\n"});
  term_script_keys({'y', 'y'});
  compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::NEW_POST);
  compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::NEW_POST);
  RecordNode* first = title_list.head;
  ASSERT_NE(first, nullptr);
  // The title text has 17 bytes before the subject: 10 for " BOARD< 5>" and 7 that hold the
  // article number in a reply and stay blank in a new post.
  EXPECT_EQ(title_text(first).substr(17), std::string(60, 'a'));
  EXPECT_NE(file_bytes(path("ruko001.rkd"))
                .find("Subject : " + std::string(60, 'a') + "\r\n"),
            std::string::npos);
  std::string cut = title_text(title_list.tail).substr(17);
  EXPECT_EQ(cut.size(), 59u);  // "b" and 29 whole characters
  EXPECT_EQ(cut.substr(cut.size() - 2), "漢");
}

TEST_F(BoardTest, EmptySubjectRunsTheEditorAgain) {
  editor_texts({"\n\nbody\n", "Subject\n\nbody\n"});
  // The first y keeps the text, x dismisses the message about the empty subject, and the second y
  // keeps the text of the second run. The check for no pending keys at the end proves that all
  // three were asked for.
  term_script_keys({'y', 'x', 'y'});
  compose_board_writing(&net, nullptr, nullptr, 7, "b", BoardWritingMode::NEW_POST);
  EXPECT_EQ(editor_runs(), 2);
  ASSERT_NE(title_list.head, nullptr);
  EXPECT_EQ(title_list.head, title_list.tail) << "one record";
  EXPECT_EQ(title_text(title_list.tail), " BOARD< 7>       Subject");
  EXPECT_EQ(writing_counter, 2);
  EXPECT_EQ(term_script_pending(), 0);
}

TEST_F(BoardTest, TextOfOneLineIsDroppedSilently) {
  // None of these texts has a second line, so there is no body to keep. The counters must stay at
  // their starting values, 1 and 10, so that the next writing gets the number this one did not
  // use.
  for (std::string text : {"Only a subject\n", "", "Subject without end"}) {
    editor_texts({text});
    std::remove((dir + "editor/.count").c_str());
    term_script_keys({'y'});
    compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::NEW_POST);
    EXPECT_EQ(title_list.head, nullptr) << text;
    EXPECT_EQ(writing_counter, 1);
    EXPECT_EQ(sequence_counter, 10);
    EXPECT_FALSE(file_exists(path("ruko001.rkd")));
    EXPECT_EQ(term_script_pending(), 0) << "no message to confirm";
  }
}

TEST_F(BoardTest, AnsweringNoKeepsNothing) {
  editor_texts({"Subject\n\nbody\n"});
  term_script_keys({'n'});
  compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::NEW_POST);
  EXPECT_EQ(title_list.head, nullptr);
  EXPECT_FALSE(file_exists(path("ruko001.rkd")));
  // Declining also removes the edit text, unlike the case where the editor could not be run.
  EXPECT_FALSE(file_exists(edit_text_path()));
}

TEST_F(BoardTest, QuotesLeaveOutEmptyLinesAndEmptyTemplateWritesNothing) {
  RecordNode* a = article("Hi", "one\n\n\ntwo\n\nthree\n");
  editor_texts({"\n"});
  term_script_keys({'y'});
  compose_board_writing(&net, a, lines_of(a), 5, nullptr, BoardWritingMode::REPLY);
  // No header line and no gap for one stand before the quotes, yet the body is still quoted. A
  // bulk post differs: there an empty MOVHEAD leaves out the quotes as well.
  EXPECT_EQ(seen(), crlf("\n\n>one\n>two\n>three\n\n\n\n----\n"));
}

TEST_F(BoardTest, QuotingPostOnAnotherBoardUsesMovhead) {
  std::strcpy(net.MOVHEAD, "$b/$a $h");
  RecordNode* a = article();
  editor_texts({"Moved\n\nbody\n"});
  term_script_keys({'y'});
  // The article stays on board 5 and the post goes to board 9. The quote header must therefore
  // name 5, while the section line and the title name 9.
  compose_board_writing(&net, a, lines_of(a), 9, "他", BoardWritingMode::QUOTING_POST);
  EXPECT_EQ(seen(), crlf("\n\n 5/ 123 たろう\n\n>本文1\n>本文2\n\n\n\n----\n"));
  EXPECT_NE(file_bytes(path("ruko001.rkd")).find(crlf("ｾｸｼｮﾝ名 : §他 (#009)\n")),
            std::string::npos);
  EXPECT_EQ(title_text(title_list.tail), " BOARD< 9>       Moved");
}

TEST_F(BoardTest, SignatureMarkerLineBecomesTheSignature) {
  // Three places hold four dashes, but only the first line made of them alone turns into the
  // signature. Dashes inside a line are plain text, and the last line, which has no line end,
  // stays as text and is given one.
  editor_texts({"S\n\nbody\n----\nin ---- text\n----"});
  term_script_keys({'y'});
  compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::NEW_POST);
  std::string file = file_bytes(path("ruko001.rkd"));
  EXPECT_NE(file.find(crlf("body\n" + signature() + "in ---- text\n----\n")),
            std::string::npos)
      << file;
}

TEST_F(BoardTest, EditingAPlainReplyKeepsOrGainsItsSubject) {
  RecordNode* a = article();
  editor_texts({"\n\nfirst\n"});
  term_script_keys({'y'});
  compose_board_writing(&net, a, lines_of(a), 5, nullptr, BoardWritingMode::REPLY);
  // The reply just written serves as the article of the edits below, which change this record in
  // place.
  RecordNode* own = title_list.tail;
  ASSERT_EQ(type_of(own), TITLE_PLAIN_REPLY);

  // Empty first line: type 5 and the old subject line stay.
  editor_texts({"\n\nedited\n", "Now titled\n\nagain\n"});
  std::remove((dir + "editor/.count").c_str());
  // No key is queued for the edits: unlike a new writing, a successful edit does not ask whether
  // to keep the text.
  compose_board_writing(&net, own, lines_of(own), 5, nullptr, BoardWritingMode::EDIT_PLAIN_REPLY);
  // A plain reply is offered with its subject line empty, so saving it that way leaves it a plain
  // reply. No signature marker is offered this time.
  EXPECT_EQ(seen(), crlf("\n\nfirst\n"));
  std::string file = file_bytes(path("ruko001.rkd"));
  EXPECT_NE(file.find(crlf("Subject : Res [#123]:Hello\n\nedited\n")),
            std::string::npos)
      << file;
  EXPECT_EQ(file.find("\r\nfirst"), std::string::npos);
  EXPECT_EQ(type_of(own), TITLE_PLAIN_REPLY);
  EXPECT_EQ(writing_counter, 2) << "an edit keeps its number";

  // A subject makes it a reply with subject.
  compose_board_writing(&net, own, lines_of(own), 5, nullptr, BoardWritingMode::EDIT_PLAIN_REPLY);
  EXPECT_EQ(type_of(own), TITLE_REPLY);
  EXPECT_EQ(title_text(own), " BOARD< 5> # 123 Now titled");
  EXPECT_NE(file_bytes(path("ruko001.rkd"))
                .find(crlf("Subject : Res [#123]:Now titled\n\nagain\n")),
            std::string::npos);
  // Both edits reused the same record, so nothing was added behind it.
  EXPECT_EQ(title_list.tail, own);
}

TEST_F(BoardTest, MovingAPlainReplyNeedsASubjectAndMakesANewPost) {
  RecordNode* a = article();
  // The first text is the reply. The move rejects the second for its empty first line, since a new
  // post cannot borrow a subject, and runs the editor again for the third. The key x dismisses the
  // message between the two runs.
  editor_texts({"\n\nfirst\n", "\n\nmoved\n", "New\n\nmoved\n"});
  term_script_keys({'y', 'x'});
  compose_board_writing(&net, a, lines_of(a), 5, nullptr, BoardWritingMode::REPLY);
  RecordNode* own = title_list.tail;
  compose_board_writing(&net, own, lines_of(own), 8, "移動先", BoardWritingMode::MOVE_PLAIN_REPLY);
  EXPECT_EQ(editor_runs(), 3);
  EXPECT_EQ(type_of(own), TITLE_NEW_POST);
  // The board digits are the board menu's to change.
  EXPECT_EQ(title_text(own), " BOARD< 5>       New");
  std::string file = file_bytes(path("ruko001.rkd"));
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // file begins with the new header. The board changes to 008 while the writing keeps number 1.
  EXPECT_EQ(file.rfind(crlf("ｾｸｼｮﾝ名 : §移動先 (#008)\n送信者  : Written by "
                            "Myself  No.   1  #008\n"),
                       0),
            0u)
      << file;
  EXPECT_NE(file.find(crlf("Subject : New\n\nmoved\n")), std::string::npos);
}

TEST_F(BoardTest, BulkPostQuotesEveryMarkedTitle) {
  std::strcpy(net.MOVHEAD, "[$b:$a:$i]");
  RecordNode* a = article("One", "a1\n");
  // Adding TYPE_SELECTED_OFFSET to the type code is what marks a title. "Two" below is left
  // unmarked and must not show up among the quotes.
  title_of(a)->type_code = TITLE_BOARD_ARTICLE + TYPE_SELECTED_OFFSET;
  article("Two", "skipped\n");
  // A mail has neither board nor article number, so its quote header shows 0 for both, padded to
  // two and four columns.
  RecordNode* m = add_article(TITLE_MAIL + TYPE_SELECTED_OFFSET, 0,
                              "ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ\n" +
                                  sender_line("XYZ789", "はなこ", 0) +
                                  "\nDate    : x\nSubject : mail\n\nm1\n");
  (void)m;
  editor_texts({"Bulk\n\nbody\n"});
  term_script_keys({'y'});
  compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::BULK_POST);
  // Without a member table the sender is looked up as a stand-alone
  // record holding the line's ID.
  EXPECT_EQ(seen(), crlf("\n\n[ 5: 123:ABC123]\n\n>a1\n\n\n[ 0:   0:XYZ789]\n\n"
                         ">m1\n\n\n\n----\n"));
  // Looking up the sender must not leave an entry in the change list.
  EXPECT_EQ(change_list.head, nullptr);
}

TEST_F(BoardTest, BulkPostWithEmptyMovheadQuotesNothing) {
  for (int i = 0; i < 3; i++)
    title_of(article("x", "q\n"))->type_code =
        TITLE_BOARD_ARTICLE + TYPE_SELECTED_OFFSET;
  editor_texts({"S\n"});
  term_script_keys({'y'});
  compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::BULK_POST);
  // The same text as for a post with nothing to quote, although three titles are marked: without a
  // header template their bodies are left out too.
  EXPECT_EQ(seen(), crlf("\n\n\n\n\n----\n"));
}

TEST_F(BoardTest, EditorMissingLeavesNoWriting) {
  std::strcpy(settings.EDITOR, "no_such_editor_anywhere");
  term_script_keys({'x'});
  compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::NEW_POST);
  EXPECT_EQ(title_list.head, nullptr);
  EXPECT_EQ(writing_counter, 1);
  EXPECT_TRUE(file_exists(edit_text_path())) << "left for the next writing";
}

TEST_F(BoardTest, UnwritableTemporaryDirectoryLeavesNoWriting) {
  // The directory does not exist, so the edit text cannot be written. That is found out before the
  // editor is started, which the run count of 0 confirms.
  std::snprintf(temp_directory, sizeof temp_directory, "%s", "/nonexistent/x/");
  term_script_keys({'x'});
  compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::NEW_POST);
  EXPECT_EQ(title_list.head, nullptr);
  EXPECT_EQ(editor_runs(), 0);
  EXPECT_TRUE(row_has(22, "テンポラリファイルが書き込み禁止になってます"));
}

TEST_F(BoardTest, NoNewWritingPast999) {
  // File names carry the number in three digits, so ruko999.rkd is the last one and 1000 must be
  // refused before the editor runs. The key x dismisses the message.
  writing_counter = 1000;
  editor_texts({"S\n\nbody\n"});
  term_script_keys({'x'});
  compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::NEW_POST);
  EXPECT_EQ(editor_runs(), 0);
  EXPECT_EQ(title_list.head, nullptr);
}

}  // namespace

namespace {

TEST_F(BoardTest, AFailedRewriteKeepsTheOldWriting) {
  // The second text changes both subject and body, so a title or file updated before the write had
  // succeeded would show up below.
  editor_texts({"Title\n\nold body\n", "Changed\n\nnew body\n"});
  term_script_keys({'y'});
  compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::NEW_POST);
  RecordNode* own = title_list.tail;
  ASSERT_NE(own, nullptr);
  std::string before = file_bytes(path("ruko001.rkd"));
  // Every write to the stage fails as on a full disk.
  ASSERT_EQ(symlink("/dev/full", path("rukowrt.rkd").c_str()), 0);
  term_script_keys({'x'});
  compose_board_writing(&net, own, lines_of(own), 5, nullptr, BoardWritingMode::EDIT_POST);
  EXPECT_EQ(file_bytes(path("ruko001.rkd")), before);
  // The title must keep matching the file, so it may change only once the new file is in place.
  EXPECT_EQ(title_text(own), " BOARD< 5>       Title");
  EXPECT_TRUE(row_has(22, "テンポラリファイルが書き込み禁止になってます"));
  EXPECT_EQ(term_script_pending(), 0);
}

}  // namespace

namespace {

TEST_F(BoardTest, LongLinesAreQuotedPieceByPiece) {
  std::string longline(100, 'x');
  RecordNode* a = article("Hi", longline + "\n");
  editor_texts({"\n"});
  term_script_keys({'y'});
  compose_board_writing(&net, a, lines_of(a), 5, nullptr, BoardWritingMode::REPLY);
  // The article's lines are stored in pieces of at most 80 bytes, so 100 bytes become 80 and 20,
  // and each piece gets its own quote mark.
  EXPECT_EQ(seen(), crlf("\n\n>" + std::string(80, 'x') + "\n>" +
                         std::string(20, 'x') + "\n\n\n\n----\n"));
}

TEST_F(BoardTest, EditingAReplyWithALongSubjectLineKeepsItWhole) {
  // In the file this subject line is 10 + 11 + 60 = 81 bytes long: "Subject : ", "Res [#123]:" and
  // the subject. That is one byte more than a stored line holds, so the edit has to join two
  // pieces to get the whole subject back.
  std::string subject(60, 's');
  RecordNode* a = article();
  editor_texts({subject + "\n\nbody\n", "\n\nedited\n"});
  term_script_keys({'y'});
  compose_board_writing(&net, a, lines_of(a), 5, nullptr, BoardWritingMode::REPLY);
  RecordNode* own = title_list.tail;
  ASSERT_EQ(type_of(own), TITLE_REPLY);
  compose_board_writing(&net, own, lines_of(own), 5, nullptr, BoardWritingMode::EDIT_REPLY);
  EXPECT_EQ(seen(), crlf(subject + "\n\nbody\n"));
  std::string file = file_bytes(path("ruko001.rkd"));
  EXPECT_NE(file.find(crlf("Subject : Res [#123]:" + subject + "\n\nedited\n")),
            std::string::npos)
      << file;
  EXPECT_EQ(title_text(own), " BOARD< 5> # 123 " + subject);
}

}  // namespace

namespace {

// A sender line as the host prints it: ID at byte 10, the handle at byte
// 20 in eight columns, and the article number in four columns after
// "Article #"; a longer handle pushes everything after it to the right.
std::string host_sender_line(const std::string& handle, int number) {
  std::string line = "送信者  : ABC123    " + handle;
  // Only short handles are padded, so one of eight bytes or more runs on and shifts the rest. Up
  // to eight bytes the number starts at 28 + 15 = 43.
  if (handle.size() < 8) line.resize(28, ' ');
  char num[8];
  std::snprintf(num, sizeof num, "%4d", number);
  return line + "     Article # " + num;
}

}  // namespace

// The article number is read where the sender line puts it, also when a
// handle of more than eight bytes shifted it: the reply goes to that
// article, in the title, the subject, the quote header and the upload
// file alike.
TEST_F(BoardTest, ReplyFindsTheArticleNumberBehindALongHandle) {
  // The number appears in two forms: shown is the four-column form of the quote header and the
  // title, while the subject line and the upload file use the plain number.
  struct Case {
    const char* name;
    std::string handle;
    int number;
    const char* shown;
  } cases[] = {
      {"eight-byte handle", "たろう12", 64, "  64"},
      {"nine-byte handle", "たろう123", 64, "  64"},
      {"ten-byte handle", "たろうじろ", 64, "  64"},
      {"fourteen-byte handle", "そよかぜ通信網", 7, "   7"},
      {"nine-byte handle, four digits", "たろう123", 1234, "1234"},
  };
  // The two checks prove that the test lines are laid out as intended. An eight-byte handle gives
  // 43 + 4 = 47 bytes.
  ASSERT_EQ(host_sender_line("たろう12", 64).size(), 47u);
  // One byte more moves the number to 44, so reading four bytes at the usual place yields 6
  // instead of 64. The longer handles below depend on this shift.
  ASSERT_EQ(host_sender_line("たろう123", 64).substr(43, 4), "   6");
  std::strcpy(net.RESHEAD, "#$a");
  snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", dir.c_str());
  snprintf(title_index_path, sizeof title_index_path, "%srukottl.rkd", dir.c_str());
  // The articles first: own writings always follow the imported ones.
  std::vector<RecordNode*> articles;
  for (const Case& c : cases)
    articles.push_back(add_article(TITLE_BOARD_ARTICLE, 5,
                                   "ｾｸｼｮﾝ名 : §雑談 (#005) 話題\n" +
                                       host_sender_line(c.handle, c.number) +
                                       "\nDate    : 26/12/19 10:00:00\nSubject : Hi\n\n本文\n"));
  std::string blocks;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    RecordNode* a = articles[i];
    editor_texts({"Thanks\n\nbody\n"});
    std::remove((dir + "editor/.count").c_str());
    term_script_keys({'y'});
    // Read before the call, because the call raises the counter and the file is named after the
    // value it had before.
    int number = writing_counter;
    compose_board_writing(&net, a, lines_of(a), 5, nullptr, BoardWritingMode::REPLY);
    // Stops the test here if no writing was kept, as the title and file checked below would then
    // belong to something else.
    ASSERT_EQ(writing_counter, number + 1) << c.name;
    EXPECT_NE(seen().find(crlf(std::string("#") + c.shown + "\n\n>本文\n")), std::string::npos)
        << c.name;
    EXPECT_EQ(title_text(title_list.tail), std::string(" BOARD< 5> #") + c.shown + " Thanks")
        << c.name;
    char name[32], subject[64];
    std::snprintf(name, sizeof name, "ruko%03d.rkd", number);
    std::snprintf(subject, sizeof subject, "Subject : Res [#%d]:Thanks\n", c.number);
    EXPECT_NE(file_bytes(path(name)).find(crlf(subject)), std::string::npos) << c.name;
    char block[64];
    std::snprintf(block, sizeof block, "B# 5|R|%d\nThanks\nY\nbody\n", c.number);
    // The expected blocks are collected in the order of writing, so the comparison at the end also
    // covers their order and that nothing stands between them.
    blocks += block + std::string("//\nW\n0\nQ\n");
  }
  // Called once after all the replies, so a single upload file must hold the five blocks.
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(net.UPFILE), crlf(blocks));
}
