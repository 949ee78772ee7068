// Writings that the upload file could not take are kept with their
// title index, and the next import sends them before it makes new work
// files.
#include "compose/compose.h"
#include "console/screen.h"
#include "platform/dosfile.h"
#include "upload_scratch.h"

namespace {


class LeftWritings : public scratch::World {
 protected:
  // A title index as an import plus one new post leaves it, with the
  // post's writing file.
  void leave_a_post() {
    put_file(at_tmp("rukoart.rkd"), crlf("article\n"));
    put_file(at_tmp("rukohdl.rkd"), crlf("handles\n"));
    put_file(title_index_path,
                crlf(" 0     1   0 rukohdl.rkd 0000000000  ハンドル変更者及び新規会員一覧\n"
                    " 4     2 500 ruko001.rkd 0000000000  BOARD< 5>       件名\n"));
    put_file(at_tmp("ruko001.rkd"),
                crlf("ｾｸｼｮﾝ名 : §雑談 (#005)\n送信者  : Written by Myself  No.   1  #005\n"
                    "Date    : 26/12/20 12:00:00\nSubject : 件名\n\n本文\n"));
  }
};

TEST_F(LeftWritings, AFailedUploadKeepsTheIndexAndTheNextImportSendsThem) {
  leave_a_post();
  load_titles();
  writing_counter = 2;
  ASSERT_EQ(mkdir(upfile().c_str(), 0755), 0);  // UP.TXT cannot be made
  write_upload_file(&net);
  scratch::free_titles();
  EXPECT_TRUE(file_exists(title_index_path));
  EXPECT_TRUE(file_exists(at_tmp("ruko001.rkd")));

  // Still unwritable: the import must not run.
  screen_reset();
  EXPECT_FALSE(send_left_writings(&net));
  EXPECT_TRUE(file_exists(at_tmp("ruko001.rkd")));

  rmdir(upfile().c_str());
  screen_reset();
  EXPECT_TRUE(send_left_writings(&net));
  EXPECT_EQ(file_bytes(upfile()), crlf("B# 5|E\n件名\nY\n本文\n//\nW\n0\nQ\n"));
  EXPECT_FALSE(file_exists(at_tmp("ruko001.rkd")));
  EXPECT_FALSE(file_exists(title_index_path));
  EXPECT_EQ(title_list.head, nullptr);
}

TEST_F(LeftWritings, AnIndexWithoutWritingsIsLeftToTheImport) {
  put_file(title_index_path,
              crlf(" 0     1   0 rukohdl.rkd 0000000000  ハンドル変更者及び新規会員一覧\n"));
  put_file(upfile(), crlf("B# 5|E\nold\nY\n//\nW\n0\nQ\n"));
  EXPECT_TRUE(send_left_writings(&net));
  EXPECT_EQ(file_bytes(upfile()), crlf("B# 5|E\nold\nY\n//\nW\n0\nQ\n"));
  EXPECT_TRUE(file_exists(title_index_path));
}

TEST_F(LeftWritings, AWritingWhoseFileIsGoneNeverDeletesTheUploadFile) {
  leave_a_post();
  dos_remove(at_tmp("ruko001.rkd").c_str());
  put_file(upfile(), crlf("B# 5|E\nold\nY\n//\nW\n0\nQ\n"));
  EXPECT_TRUE(send_left_writings(&net));
  EXPECT_EQ(file_bytes(upfile()), crlf("B# 5|E\nold\nY\n//\nW\n0\nQ\n"));
}

}  // namespace
