// The member's edit text is never thrown away before it is saved or
// declined, and an edit that empties a writing keeps the old one.
#include <unistd.h>

#include "compose/editor.h"
#include "compose_fixture.h"
#include "console/screen.h"
#include "platform/dosfile.h"

namespace {

class EditLeft : public ComposeTest {
 protected:
  // The null node and lines stand for no earlier writing; EDIT_POST passes both.
  void new_post() { compose_board_writing(&net, nullptr, nullptr, 5, "x", BoardWritingMode::NEW_POST); }
};

TEST_F(EditLeft, AnEditThatEmptiesAWritingKeepsTheOldOne) {
  // No text at all, a title alone, a title with a blank line, and blank lines only: none has a
  // body.
  for (const char* emptied : {"", "Changed\n", "Changed\n\n", "\n\n\n"}) {
    SCOPED_TRACE(emptied);
    // Run 1 supplies the post and run 2 the emptied edit.
    editor_texts({"Title\n\nold body\n", emptied});
    term_script_keys({'y'});
    new_post();
    RecordNode* own = title_list.tail;
    ASSERT_NE(own, nullptr);
    std::string before = file_bytes(path("ruko001.rkd"));
    // Answers the message that the old writing was kept.
    term_script_keys({'x'});
    compose_board_writing(&net, own, lines_of(own), 5, nullptr, BoardWritingMode::EDIT_POST);
    EXPECT_EQ(file_bytes(path("ruko001.rkd")), before);
    EXPECT_EQ(title_text(own), " BOARD< 5>       Title");
    EXPECT_TRUE(row_has(22, "本文が空なので、元の書き込みをそのまま残しました"));
    while (title_list.tail) title_list.tail = drop_title_node(title_list.tail);
    // The loop above moves only the tail, so the head still points at a freed node.
    title_list.head = nullptr;
    // The next round's post must again be saved as ruko001.rkd.
    writing_counter = 1;
    // Without its run count the scripted editor starts again from text 1.
    dos_remove(path("editor/.count").c_str());
    screen_reset();
  }
}

TEST_F(EditLeft, ATextLeftBehindIsOfferedAndTakenBack) {
  put_file(path("rukotmp.rkd"), crlf("残り\n\n残りの本文\n"));
  term_script_keys({'y', 'y'});  // take it back; save it
  new_post();
  EXPECT_EQ(seen(), crlf("残り\n\n残りの本文\n")) << "the editor got the old text";
  ASSERT_NE(title_list.tail, nullptr);
  EXPECT_EQ(title_text(title_list.tail), " BOARD< 5>       残り");
  EXPECT_NE(file_bytes(path("ruko001.rkd")).find(crlf("残りの本文\n")), std::string::npos);
  EXPECT_FALSE(file_exists(path("rukotmp.rkd")));
}

TEST_F(EditLeft, ATextLeftInTheEditorsCharacterSetComesBackAsShiftJis) {
  put_file(path("rukotmp.rkd"),
           sjis_to_codeset(crlf("残り\n\n本文\n"), "UTF-8"));
  // Names the character set of the text beside it, so that taking it back can convert it.
  put_file(path("rukotmp.cs"), "UTF-8\n");
  term_script_keys({'y', 'y'});
  new_post();
  EXPECT_EQ(seen(), crlf("残り\n\n本文\n"));
  ASSERT_NE(title_list.tail, nullptr);
  EXPECT_EQ(title_text(title_list.tail), " BOARD< 5>       残り");
}

TEST_F(EditLeft, ADeclinedLeftTextMakesRoomForTheNewOne) {
  put_file(path("rukotmp.rkd"), crlf("残り\n\n残りの本文\n"));
  editor_texts({"New\n\nbody\n"});
  // n declines the old text, y saves the new one.
  term_script_keys({'n', 'y'});
  new_post();
  EXPECT_EQ(seen().find("残り"), std::string::npos) << "a fresh text was prepared";
  ASSERT_NE(title_list.tail, nullptr);
  EXPECT_EQ(title_text(title_list.tail), " BOARD< 5>       New");
}

TEST_F(EditLeft, AFailedSaveKeepsTheTextForTheNextComposition) {
  editor_texts({"Title\n\nbody\n"});
  // /dev/full opens normally but fails each write with a full-disk error, so the save breaks only
  // once it is under way.
  ASSERT_EQ(symlink("/dev/full", path("rukowrt.rkd").c_str()), 0);
  term_script_keys({'y', 'x'});
  new_post();
  EXPECT_EQ(title_list.tail, nullptr);
  EXPECT_TRUE(row_has(22, "テンポラリファイルが書き込み禁止になってます"));
  EXPECT_EQ(file_bytes(path("rukotmp.rkd")), crlf("Title\n\nbody\n"));
  // The kept text is what the next composition will offer.
  EXPECT_TRUE(edit_text_left());
}

}  // namespace
