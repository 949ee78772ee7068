// The outbox: a saved writing reaches its own net's upload file exactly
// once, whatever instant a crash hits, whatever other net is opened in
// between, and whatever the upload file held meanwhile.
#include <sys/wait.h>
#include <unistd.h>

#include "compose/compose.h"
#include "compose/outbox.h"
#include "console/screen.h"
#include "logimport/reload.h"
#include "platform/dosfile.h"
#include "platform/emm.h"
#include "reader/titlelist.h"
#include "upload_scratch.h"

namespace {


class Outbox : public scratch::World {
 protected:
  void TearDown() override {
    outbox_end();
    outbox_crash_at(0);
    World::TearDown();
  }

  // A post's writing file (number n) with its body.
  void post_file(int n, const std::string& body) {
    char name[16], header[200];
    snprintf(name, sizeof name, "ruko%03d.rkd", n);
    snprintf(header, sizeof header,
             "ｾｸｼｮﾝ名 : §雑談 (#005)\n送信者  : Written by Myself  No.%4d  #005\n"
             "Date    : 26/12/20 12:00:00\nSubject : x\n\n",
             n);
    put_file(at_tmp(name), crlf(header + body));
  }

  // A post read back from the upload file by the import: listed before
  // the title list opens the outbox.
  void reloaded_post(const char* subject, const std::string& body) {
    int n = writing_counter++;
    post_file(n, body);
    char name[16];
    snprintf(name, sizeof name, "ruko%03d.rkd", n);
    scratch::add_title(TITLE_NEW_POST, (std::string(" BOARD< 5>       ") + subject).c_str(),
                       name);
  }

  // A post the member saves in the open title list.
  void saved_post(const char* subject, const std::string& body) {
    ASSERT_TRUE(writing_number_available());
    int n = writing_counter;
    post_file(n, body);
    append_writing_title(TITLE_NEW_POST,
                         (std::string(" BOARD< 5>       ") + subject).c_str(), n);
  }

  static std::string block(const char* subject, const char* body) {
    return crlf(std::string("B# 5|E\n") + subject + "\nY\n" + body + "//\nW\n0\nQ\n");
  }

  // The program ends and a new one starts on the same directories.
  void restart() {
    outbox_end();
    scratch::free_titles();
    sequence_counter = 0;
    writing_counter = 1;
    screen_reset();
  }
};

TEST_F(Outbox, ASavedWritingIsInTheManifestAtOnce) {
  outbox_begin(&net);
  saved_post("件名", "本文\n");
  EXPECT_TRUE(file_exists(at_tmp("rukoout.rkd")));
  restart();  // killed: nothing of the title list survives but the disk
  outbox_deliver_all(nullptr);
  EXPECT_EQ(file_bytes(upfile()), block("件名", "本文\n"));
  EXPECT_FALSE(file_exists(at_tmp("rukoout.rkd")));
  EXPECT_FALSE(file_exists(at_tmp("ruko001.rkd")));
}

// Following the writings maps the windows of many titles; the window the
// caller had mapped (the article on screen) is mapped again.
TEST_F(Outbox, FollowingTheWritingsKeepsTheCallersWindow) {
  emm_configure(true, 0x40, 64);
  ASSERT_NE(ems_open(), -1);
  for (int i = 0; i < 1500; ++i) scratch::add_title(TITLE_BOARD_ARTICLE, "   1 x", "rukoart.rkd");
  outbox_begin(&net);
  saved_post("件名", "本文\n");
  RecordNode* first = title_list_head;
  ASSERT_NE(first->page, title_list_tail->page) << "the titles span windows";
  ems_map(first->page);
  outbox_sync();
  EXPECT_EQ(ems_mapped, static_cast<uint16_t>(first->page));
  outbox_end();
  scratch::free_titles();
  ems_close();
}

// The writings are followed where their records are: after a sort has
// moved records between the list's nodes, withdrawing one is still seen,
// and a writing saved after the sort is still found.
TEST_F(Outbox, WritingsAreFollowedAcrossASort) {
  emm_configure(true, 0x40, 64);
  ASSERT_NE(ems_open(), -1);
  for (int i = 0; i < 1500; ++i)
    scratch::add_title(TITLE_BOARD_ARTICLE, i % 2 ? "   1 x" : "   2 y", "rukoart.rkd");
  outbox_begin(&net);
  saved_post("一", "本文一\n");
  saved_post("二", "本文二\n");
  outbox_sync();
  sort_titles(0);
  for (RecordNode* n = title_list_head; n; n = n->next) {
    TitleRecord* t = title_of(n);
    if (std::string(t->file_name) == "ruko001.rkd") t->type_code += TYPE_WITHDRAWN_OFFSET;
  }
  outbox_sync();
  saved_post("三", "本文三\n");
  outbox_sync();
  restart();  // killed: only the disk is left
  outbox_deliver_all(nullptr);
  EXPECT_EQ(file_bytes(upfile()), block("二", "本文二\n") + block("三", "本文三\n"));
  ems_close();
}

// A crash at each fault point of the delivery in turn (a child process
// is the program and ends there), then a new start: the upload file
// holds the reloaded writing and the new one once each, and a further
// start changes nothing.
TEST_F(Outbox, ACrashAtEveryStepOfTheDeliveryLosesAndRepeatsNothing) {
  const std::string expected = block("前の", "古い\n") + block("新しい", "本文\n");
  for (int step = 1;; ++step) {
    SCOPED_TRACE(step);
    restart();
    std::string wipe = "rm -f '" + tmp + "'*";
    ASSERT_EQ(system(wipe.c_str()), 0);
    put_file(upfile(), block("前の", "古い\n"));
    reloaded_post("前の", "古い\n");
    outbox_begin(&net);
    saved_post("新しい", "本文\n");

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      outbox_crash_at(step);
      write_upload_file(&net);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    bool crashed = WEXITSTATUS(status) == 77;

    restart();
    outbox_deliver_all(nullptr);
    EXPECT_EQ(file_bytes(upfile()), expected);
    EXPECT_FALSE(file_exists(at_tmp("rukoout.rkd")));
    outbox_deliver_all(nullptr);
    EXPECT_EQ(file_bytes(upfile()), expected);
    if (!crashed) {
      printf("fault points passed: %d\n", step - 1);
      EXPECT_GE(step, 4) << "every fault point was reached";
      break;
    }
    ASSERT_LT(step, 20);
  }
}

TEST_F(Outbox, WritingsOfTwoNetsGoEachIntoItsOwnUploadFile) {
  // Net A: its upload file's directory is missing when the list is left.
  NetDefinition a = net;
  snprintf(a.UPFILE, sizeof a.UPFILE, "%s/a/UP.TXT", root.c_str());
  outbox_begin(&a);
  saved_post("Aの話", "Aの本文\n");
  write_upload_file(&a);
  EXPECT_TRUE(screen_shows("アップファイルが書き込み禁止になってます"));
  outbox_end();
  EXPECT_TRUE(file_exists(at_tmp("ruko001.rkd")));

  // Net B is opened next: its writing must not take A's number, and
  // its upload file gets only its own writing.
  restart();
  NetDefinition b = net;
  snprintf(b.UPFILE, sizeof b.UPFILE, "%s/b/UP.TXT", root.c_str());
  ASSERT_EQ(mkdir((root + "/b").c_str(), 0755), 0);
  put_file(b.UPFILE, block("Bの前", "B古い\n"));
  EXPECT_FALSE(send_left_writings(&a));  // A's import must wait
  EXPECT_TRUE(send_left_writings(&b));
  scratch::free_titles();
  writing_counter = static_cast<uint16_t>(outbox_free_number(1));
  EXPECT_EQ(writing_counter, 2);
  reloaded_post("Bの前", "B古い\n");
  outbox_begin(&b);
  saved_post("Bの話", "Bの本文\n");
  EXPECT_EQ(writing_counter, 4);
  write_upload_file(&b);
  outbox_end();
  EXPECT_EQ(file_bytes(b.UPFILE), block("Bの前", "B古い\n") + block("Bの話", "Bの本文\n"));

  // A's directory appears; the next start delivers A's writing there.
  restart();
  ASSERT_EQ(mkdir((root + "/a").c_str(), 0755), 0);
  EXPECT_TRUE(outbox_deliver_all(&a));
  EXPECT_EQ(file_bytes(a.UPFILE), block("Aの話", "Aの本文\n"));
  EXPECT_EQ(file_bytes(b.UPFILE), block("Bの前", "B古い\n") + block("Bの話", "Bの本文\n"));
  EXPECT_FALSE(file_exists(at_tmp("rukoout.rkd")));
}

// A reload in another net passes over the number a waiting writing
// holds, also in the middle of its run of numbers.
TEST_F(Outbox, AReloadNeverTakesTheNumberOfAWaitingWriting) {
  NetDefinition a = net;
  snprintf(a.UPFILE, sizeof a.UPFILE, "%s/a/UP.TXT", root.c_str());
  writing_counter = 2;
  outbox_begin(&a);
  saved_post("Aの話", "Aの本文\n");
  write_upload_file(&a);  // its directory is missing: the writing waits
  outbox_end();
  std::string waiting = file_bytes(at_tmp("ruko002.rkd"));
  ASSERT_FALSE(waiting.empty());

  restart();
  writing_counter = static_cast<uint16_t>(outbox_free_number(1));
  EXPECT_EQ(writing_counter, 1);
  put_file(upfile(), block("一", "1\n") + block("二", "2\n"));
  DosFile* index = dos_open(title_index_path, "w");
  term_script_keys({'n'});
  reload_upload_file(&net, index);
  dos_close(index);
  EXPECT_EQ(file_bytes(at_tmp("ruko002.rkd")), waiting);
  EXPECT_NE(file_bytes(at_tmp("ruko003.rkd")).find(crlf("2\n")), std::string::npos);
  EXPECT_EQ(writing_counter, 4);
}

// The terminal program played the upload file and removed it while the
// writings waited: the writings read back from it were sent already,
// only the new one is written, and only once.
TEST_F(Outbox, AnUploadFileChangedMeanwhileGetsOnlyTheNewWritings) {
  put_file(upfile(), block("前の", "古い\n"));
  reloaded_post("前の", "古い\n");
  outbox_begin(&net);
  saved_post("新しい", "本文\n");
  restart();
  dos_remove(upfile().c_str());
  outbox_deliver_all(nullptr);
  EXPECT_EQ(file_bytes(upfile()), block("新しい", "本文\n"));
}

TEST_F(Outbox, AFullDiskKeepsTheOldUploadFileAndTheWritings) {
  put_file(upfile(), block("前の", "古い\n"));
  reloaded_post("前の", "古い\n");
  outbox_begin(&net);
  saved_post("新しい", "本文\n");
  dos_fail_writes_after(10);
  write_upload_file(&net);
  dos_fail_writes_after(-1);
  EXPECT_TRUE(screen_shows("アップファイルが書き込み禁止になってます"));
  EXPECT_EQ(file_bytes(upfile()), block("前の", "古い\n"));
  restart();
  outbox_deliver_all(nullptr);
  EXPECT_EQ(file_bytes(upfile()), block("前の", "古い\n") + block("新しい", "本文\n"));
}

TEST_F(Outbox, ALinkedUploadFileIsWrittenThroughTheLinkWithItsMode) {
  std::string target = root + "/real.txt";
  put_file(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.txt", upfile().c_str()), 0);
  outbox_begin(&net);
  saved_post("件名", "本文\n");
  write_upload_file(&net);
  struct stat st;
  ASSERT_EQ(lstat(upfile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(file_bytes(target), block("件名", "本文\n"));
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Outbox, AReadOnlyUploadFileIsLeftAloneAndTheWritingWaits) {
  put_file(upfile(), "old");
  ASSERT_EQ(chmod(upfile().c_str(), 0444), 0);
  outbox_begin(&net);
  saved_post("件名", "本文\n");
  write_upload_file(&net);
  EXPECT_TRUE(screen_shows("アップファイルが書き込み禁止になってます"));
  EXPECT_EQ(file_bytes(upfile()), "old");
  EXPECT_TRUE(file_exists(at_tmp("ruko001.rkd")));
  chmod(upfile().c_str(), 0644);
  restart();
  outbox_deliver_all(nullptr);
  EXPECT_EQ(file_bytes(upfile()), block("件名", "本文\n"));
}

}  // namespace
