// Writings that the upload file could not take are kept with their
// title index, and the next import sends them before it makes new work
// files.
#include "compose/compose.h"
#include "platform/dosfile.h"
#include "upload_scratch.h"

namespace {

using scratch::dos;
using scratch::exists;
using scratch::read_bytes;
using scratch::write_bytes;

class LeftWritings : public scratch::World {
 protected:
  // A title index as an import plus one new post leaves it, with the
  // post's writing file.
  void leave_a_post() {
    write_bytes(at_tmp("rukoart.rkd"), dos("article\n"));
    write_bytes(at_tmp("rukohdl.rkd"), dos("handles\n"));
    write_bytes(title_index_path,
                dos(" 0     1   0 rukohdl.rkd 0000000000  ハンドル変更者及び新規会員一覧\n"
                    " 4     2 500 ruko001.rkd 0000000000  BOARD< 5>       件名\n"));
    write_bytes(at_tmp("ruko001.rkd"),
                dos("ｾｸｼｮﾝ名 : §雑談 (#005)\n送信者  : Written by Myself  No.   1  #005\n"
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
  EXPECT_TRUE(exists(title_index_path));
  EXPECT_TRUE(exists(at_tmp("ruko001.rkd")));

  // Still unwritable: the import must not run.
  screen_reset();
  EXPECT_FALSE(send_left_writings(&net));
  EXPECT_TRUE(exists(at_tmp("ruko001.rkd")));

  rmdir(upfile().c_str());
  screen_reset();
  EXPECT_TRUE(send_left_writings(&net));
  EXPECT_EQ(read_bytes(upfile()), dos("B# 5|E\n件名\nY\n本文\n//\nW\n0\nQ\n"));
  EXPECT_FALSE(exists(at_tmp("ruko001.rkd")));
  EXPECT_FALSE(exists(title_index_path));
  EXPECT_EQ(title_list_head, nullptr);
}

TEST_F(LeftWritings, AnIndexWithoutWritingsIsLeftToTheImport) {
  write_bytes(title_index_path,
              dos(" 0     1   0 rukohdl.rkd 0000000000  ハンドル変更者及び新規会員一覧\n"));
  write_bytes(upfile(), dos("B# 5|E\nold\nY\n//\nW\n0\nQ\n"));
  EXPECT_TRUE(send_left_writings(&net));
  EXPECT_EQ(read_bytes(upfile()), dos("B# 5|E\nold\nY\n//\nW\n0\nQ\n"));
  EXPECT_TRUE(exists(title_index_path));
}

TEST_F(LeftWritings, AWritingWhoseFileIsGoneNeverDeletesTheUploadFile) {
  leave_a_post();
  dos_remove(at_tmp("ruko001.rkd").c_str());
  write_bytes(upfile(), dos("B# 5|E\nold\nY\n//\nW\n0\nQ\n"));
  EXPECT_TRUE(send_left_writings(&net));
  EXPECT_EQ(read_bytes(upfile()), dos("B# 5|E\nold\nY\n//\nW\n0\nQ\n"));
}

}  // namespace
