// The outbox: a saved writing reaches its own net's upload file exactly
// once, whatever instant a crash hits, whatever other net is opened in
// between, and whatever the upload file held meanwhile.
#include <fcntl.h>
#include <sys/file.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "compose/compose.h"
#include "compose/editor.h"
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
  RecordNode* first = title_list.head;
  ASSERT_NE(first->page, title_list.tail->page) << "the titles span windows";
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
  for (RecordNode* n = title_list.head; n; n = n->next) {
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

// What cannot be delivered whole is not delivered: the upload file (or
// the special file at its name) stays exactly as it was, the writing
// stays pending, and the member is told at the next start.
TEST_F(Outbox, DamageAndSpecialFilesAreNeverDelivered) {
  enum Setup { EMPTIED, RELOADED_MISSING, FIFO, DEVICE, DIRECTORY, LINK_AT_SIDE };
  struct Case {
    const char* name;
    Setup setup;
    const char* pending;   // the writing that must still wait
    const char* message;   // part of what the member is told
  } cases[] = {
      {"writing file emptied", EMPTIED, "ruko002.rkd", "ruko002.rkd"},
      {"read-back file missing", RELOADED_MISSING, "ruko002.rkd", "ruko001.rkd"},
      {"FIFO", FIFO, "ruko001.rkd", "アップファイルが書き込み禁止になってます"},
      {"device", DEVICE, "ruko001.rkd", "アップファイルが書き込み禁止になってます"},
      {"directory", DIRECTORY, "ruko001.rkd", "アップファイルが書き込み禁止になってます"},
      {"link at the side name", LINK_AT_SIDE, "ruko002.rkd",
       "アップファイルが書き込み禁止になってます"},
  };
  const std::string old = block("前の", "古い\n");
  const std::string victim = root + "/victim";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    std::string wipe = "rm -rf '" + tmp + "'* '" + upfile() + "'*";
    ASSERT_EQ(system(wipe.c_str()), 0);
    put_file(victim, "victim");
    bool special = c.setup == FIFO || c.setup == DEVICE || c.setup == DIRECTORY;
    if (c.setup == FIFO) {
      ASSERT_EQ(mkfifo(upfile().c_str(), 0600), 0);
    }
    if (c.setup == DEVICE) {
      ASSERT_EQ(symlink("/dev/null", upfile().c_str()), 0);
    }
    if (c.setup == DIRECTORY) {
      ASSERT_EQ(mkdir(upfile().c_str(), 0700), 0);
    }
    if (!special) {
      put_file(upfile(), old);
      reloaded_post("前の", "古い\n");
    }
    outbox_begin(&net);
    saved_post("新しい", "本文\n");
    restart();  // killed; the damage happens while nothing runs
    if (c.setup == EMPTIED) put_file(at_tmp("ruko002.rkd"), "");
    if (c.setup == RELOADED_MISSING) {
      ASSERT_EQ(unlink(at_tmp("ruko001.rkd").c_str()), 0);
    }
    std::string side = upfile() + ".new." + std::to_string(getpid());
    if (c.setup == LINK_AT_SIDE) {
      ASSERT_EQ(symlink(victim.c_str(), side.c_str()), 0);
    }
    std::string waiting = file_bytes(at_tmp(c.pending));
    term_script_keys({'x', 'x', 'x'});
    // Damage does not keep the net closed (its title list shows what
    // waits); an upload file that cannot be written does.
    bool damage = c.setup == EMPTIED || c.setup == RELOADED_MISSING;
    EXPECT_EQ(outbox_deliver_all(&net), damage);
    EXPECT_TRUE(screen_shows(c.message));
    struct stat st;
    if (c.setup == FIFO) {
      ASSERT_EQ(lstat(upfile().c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else if (c.setup == DEVICE) {
      ASSERT_EQ(stat(upfile().c_str(), &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode));
      EXPECT_NE(access(("/dev/null.new." + std::to_string(getpid())).c_str(), F_OK), 0);
    } else if (c.setup == DIRECTORY) {
      ASSERT_EQ(lstat(upfile().c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    } else {
      EXPECT_EQ(file_bytes(upfile()), old);
    }
    EXPECT_EQ(file_bytes(victim), "victim");
    EXPECT_EQ(file_bytes(at_tmp(c.pending)), waiting);
    EXPECT_NE(file_bytes(at_tmp("rukoout.rkd")).find(std::string("W ") + c.pending),
              std::string::npos);
    // Again at the next start: still nothing sent, still waiting.
    restart();
    term_script_keys({'x', 'x', 'x'});
    outbox_deliver_all(nullptr);
    if (!special) {
      EXPECT_EQ(file_bytes(upfile()), old);
    }
    EXPECT_TRUE(file_exists(at_tmp(c.pending)));
    unlink(side.c_str());
    while (term_script_pending() > 0) get_key(0);
  }
}

// At start-up no net is open: the message about a group names its net.
TEST_F(Outbox, TheStartUpMessageNamesTheNet) {
  snprintf(net.NETNAME, sizeof net.NETNAME, "%s", "そよかぜ");
  RecordNode* node = new_net_node(net_list.tail);
  ASSERT_NE(node, nullptr);
  if (!net_list.head) net_list.head = node;
  net_list.tail = node;
  *net_of(node) = net;
  put_file(upfile(), "old");
  ASSERT_EQ(chmod(upfile().c_str(), 0444), 0);
  outbox_begin(&net);
  saved_post("件名", "本文\n");
  restart();
  term_script_keys({'x'});
  outbox_deliver_all(nullptr);
  chmod(upfile().c_str(), 0644);
  EXPECT_TRUE(screen_shows("そよかぜ：アップファイルが書き込み禁止になってます"));
  net_list.tail = drop_last_net_node(net_list.tail);
  net_list.head = nullptr;
}

// A change to the upload file between the reload's read and the
// opening of the outbox is a change: it is kept, and the new writing is
// added behind it.  An upload file holding a block that could not be
// read back and that no backup holds is only ever added to.
TEST_F(Outbox, WhatTheReloadReadIsTheFingerprint) {
  struct Case {
    const char* name;
    std::string upload;
    std::string changed;  // what the file holds when the list opens ("" unchanged)
    bool block_backup;
    std::string expected;
  } cases[] = {
      {"changed after the read", block("前の", "古い\n"),
       block("前の", "古い\n") + block("他の", "他\n"), false,
       block("前の", "古い\n") + block("他の", "他\n") + block("新しい", "本文\n")},
      {"unknown block without backup", block("前の", "古い\n") + crlf("XYZ|?\nx\n"), "", true,
       block("前の", "古い\n") + crlf("XYZ|?\nx\n") + block("新しい", "本文\n")},
      {"unknown block with backup", block("前の", "古い\n") + crlf("XYZ|?\nx\n"), "", false,
       block("前の", "古い\n") + block("新しい", "本文\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    std::string wipe = "rm -rf '" + tmp + "'* '" + root + "/UP.'*";
    ASSERT_EQ(system(wipe.c_str()), 0);
    if (c.block_backup) {
      ASSERT_EQ(mkdir((root + "/UP.BAK").c_str(), 0700), 0);
    }
    put_file(upfile(), c.upload);
    DosFile* index = dos_open(title_index_path, "w");
    term_script_keys({'n', 'x'});
    reload_upload_file(&net, index);
    dos_close(index);
    scratch::add_title(TITLE_NEW_POST, " BOARD< 5>       前の", "ruko001.rkd");
    if (!c.changed.empty()) put_file(upfile(), c.changed);
    outbox_begin(&net);
    saved_post("新しい", "本文\n");
    write_upload_file(&net);
    EXPECT_EQ(file_bytes(upfile()), c.expected);
    outbox_end();
  }
}

// The decision alone: what the upload file holds now and what the
// group's writings are give the action.
TEST(OutboxDecision, EveryCaseHasItsAction) {
  struct Row {
    const char* name;
    DeliveryFacts facts;
    DeliveryAction action;
  };
  auto facts = [](bool present, bool base, bool exact, bool empty, bool some_withdrawn,
                  bool all_withdrawn, bool reloaded_damaged) {
    DeliveryFacts f;
    f.present = present;
    f.matches_base = base;
    f.holds_exactly_blocks = exact;
    f.blocks_empty = empty;
    f.any_withdrawn = some_withdrawn;
    f.all_withdrawn = all_withdrawn;
    f.reloaded_damaged = reloaded_damaged;
    return f;
  };
  const Row rows[] = {
      {"as read back", facts(true, true, false, false, false, false, false), DeliveryAction::REPLACE},
      {"no file, none before", facts(false, true, false, false, false, false, false),
       DeliveryAction::REPLACE},
      {"an earlier try got there", facts(true, false, true, false, false, false, false),
       DeliveryAction::ALREADY_THERE},
      {"changed meanwhile", facts(true, false, false, false, false, false, false),
       DeliveryAction::APPEND_NEW},
      {"played and removed", facts(false, false, false, false, false, false, false),
       DeliveryAction::APPEND_NEW},
      {"everything withdrawn", facts(true, true, false, true, true, true, false),
       DeliveryAction::REMOVE},
      {"everything withdrawn, no file", facts(false, true, false, true, true, true, false),
       DeliveryAction::NOTHING},
      {"withdrawn and a damaged one", facts(true, true, false, true, true, false, false),
       DeliveryAction::REPLACE},
      {"only damaged new ones", facts(true, true, false, true, false, false, false),
       DeliveryAction::NOTHING},
      {"a read-back one damaged", facts(true, true, false, false, false, false, true),
       DeliveryAction::HOLD},
      {"a read-back one damaged, file done", facts(true, false, true, false, false, false, true),
       DeliveryAction::HOLD},
  };
  for (const Row& r : rows) EXPECT_EQ(decide_delivery(r.facts), r.action) << r.name;
}

// The state directory's copy: a writing saved under one TMP reaches its
// upload file once from any later start, after that TMP was emptied (an
// in-memory TMP after a reboot) or from another TMP altogether; a
// delivered group leaves nothing there, so nothing comes twice.
TEST_F(Outbox, TheStateCopyOutlivesTheTemporaryDirectory) {
  enum Way { TMP_EMPTIED, ANOTHER_TMP, DELIVERED_AT_LEAVE };
  for (Way way : {TMP_EMPTIED, ANOTHER_TMP, DELIVERED_AT_LEAVE}) {
    SCOPED_TRACE(way);
    restart();
    std::string wipe = "rm -rf '" + tmp + "'* '" + upfile() + "' '" + state + "'";
    ASSERT_EQ(system(wipe.c_str()), 0);
    snprintf(temp_directory, sizeof temp_directory, "%s", tmp.c_str());
    outbox_begin(&net);
    saved_post("件名", "本文\n");
    ASSERT_FALSE(outbox_state_groups().empty());
    if (way == DELIVERED_AT_LEAVE) {
      write_upload_file(&net);
      EXPECT_TRUE(outbox_state_groups().empty());
      dos_remove(upfile().c_str());  // the terminal program played it
    }
    restart();  // killed (or ended)
    std::string other = root + "/other/";
    if (way == TMP_EMPTIED) {
      ASSERT_EQ(system(("rm -rf '" + tmp + "'*").c_str()), 0);
    } else if (way == ANOTHER_TMP) {
      mkdir(other.c_str(), 0700);
      snprintf(temp_directory, sizeof temp_directory, "%s", other.c_str());
    }
    outbox_deliver_all(nullptr);
    outbox_deliver_state();
    if (way == DELIVERED_AT_LEAVE) {
      EXPECT_FALSE(file_exists(upfile())) << "delivered once, never again";
    } else {
      EXPECT_EQ(file_bytes(upfile()), block("件名", "本文\n"));
    }
    EXPECT_TRUE(outbox_state_groups().empty());
    outbox_deliver_all(nullptr);
    outbox_deliver_state();
    if (way != DELIVERED_AT_LEAVE) {
      EXPECT_EQ(file_bytes(upfile()), block("件名", "本文\n"));
    }
    snprintf(temp_directory, sizeof temp_directory, "%s", tmp.c_str());
  }
}

// An edit changes the writing's file but not the list: the copy follows.
TEST_F(Outbox, TheStateCopyFollowsAnEdit) {
  outbox_begin(&net);
  saved_post("件名", "本文\n");
  post_file(1, "直した本文\n");
  outbox_sync();
  restart();
  ASSERT_EQ(system(("rm -rf '" + tmp + "'*").c_str()), 0);
  outbox_deliver_state();
  EXPECT_EQ(file_bytes(upfile()), block("x", "直した本文\n").replace(8, 1, "件名"));
}

// A group whose program still runs on its TMP (it holds the TMP's lock)
// is left alone by another start.
TEST_F(Outbox, AGroupOfARunningProgramIsLeftAlone) {
  outbox_begin(&net);
  saved_post("件名", "本文\n");
  outbox_end();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = open((tmp + "ruko.lck").c_str(), O_RDWR | O_CREAT, 0600);
    flock(fd, LOCK_EX);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::string other = root + "/other/";
  mkdir(other.c_str(), 0700);
  snprintf(temp_directory, sizeof temp_directory, "%s", other.c_str());
  outbox_deliver_state();
  EXPECT_FALSE(file_exists(upfile()));
  EXPECT_FALSE(outbox_state_groups().empty());
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  outbox_deliver_state();
  EXPECT_EQ(file_bytes(upfile()), block("件名", "本文\n"));
  snprintf(temp_directory, sizeof temp_directory, "%s", tmp.c_str());
}

// No state directory can be made (no home): the writing stays in TMP
// as before, and the member is told once.
TEST_F(Outbox, WithoutAStateDirectoryTheMemberIsToldOnce) {
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  term_script_keys({'x', 'x'});
  outbox_begin(&net);
  saved_post("件名", "本文\n");
  saved_post("二", "二\n");
  EXPECT_TRUE(screen_shows("書き込みはテンポラリディレクトリにだけ保存されます"));
  EXPECT_EQ(term_script_pending(), 1) << "told once";
  EXPECT_TRUE(file_exists(at_tmp("rukoout.rkd")));
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  while (term_script_pending() > 0) get_key(0);
}

// A state folder whose parents are not there yet (XDG_STATE_HOME on a
// fresh home) is made with them, private, and keeps the writing.
TEST_F(Outbox, AStateFolderIsMadeWithTheFoldersAboveIt) {
  std::string deep = state + "/not/yet";
  setenv("XDG_STATE_HOME", deep.c_str(), 1);
  term_script_keys({'x'});
  outbox_begin(&net);
  saved_post("件名", "本文\n");
  EXPECT_FALSE(screen_shows("書き込みはテンポラリディレクトリにだけ保存されます"));
  EXPECT_FALSE(outbox_state_groups().empty());
  struct stat st;
  ASSERT_EQ(stat((deep + "/ruko").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((state + "/not").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  while (term_script_pending() > 0) get_key(0);
}

// Killed after the manifest named a saved writing but before its edit
// text was removed: the next start knows the text as saved and does not
// offer it back (taking it would send the post twice); a text that
// differs is still offered.
TEST_F(Outbox, AnEditTextAlreadySavedIsNotOfferedBack) {
  for (bool same : {true, false}) {
    SCOPED_TRACE(same);
    restart();
    ASSERT_EQ(system(("rm -rf '" + tmp + "'* '" + upfile() + "'").c_str()), 0);
    put_file(edit_text_path(), crlf("件名\n\n本文\n"));
    outbox_begin(&net);
    outbox_note_saved_edit_text();
    saved_post("件名", "本文\n");
    restart();  // killed before the edit text went
    if (!same) put_file(edit_text_path(), crlf("件名\n\n続きを書いた\n"));
    outbox_deliver_all(nullptr);
    EXPECT_EQ(file_bytes(upfile()), block("件名", "本文\n"));
    EXPECT_EQ(edit_text_left(), !same);
  }
}

// A writing read back and then edited (E) while the terminal program
// played and removed the upload file: the member's version is kept and
// sent, and the member is told; an unedited one is not sent again.
TEST_F(Outbox, AnEditAfterTheUploadFileWentIsKept) {
  put_file(upfile(), block("前の", "古い\n") + block("二つ目", "そのまま\n"));
  reloaded_post("前の", "古い\n");
  reloaded_post("二つ目", "そのまま\n");
  outbox_begin(&net);
  post_file(1, "直した\n");
  outbox_sync();
  dos_remove(upfile().c_str());
  term_script_keys({'x'});
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), block("前の", "直した\n"));
  EXPECT_TRUE(screen_shows("送信済みの書き込み【ruko001.rkd】を直した版も送ります"));
  restart();
  outbox_deliver_all(nullptr);
  EXPECT_EQ(file_bytes(upfile()), block("前の", "直した\n")) << "once";
}

// A damaged writing withdrawn (D) in the title list is dropped: the
// rest of the group goes as the member left it.
TEST_F(Outbox, ADamagedWritingWithdrawnIsDropped) {
  put_file(upfile(), block("前の", "古い\n") + block("二つ目", "二\n"));
  reloaded_post("前の", "古い\n");
  reloaded_post("二つ目", "二\n");
  outbox_begin(&net);
  saved_post("新しい", "本文\n");
  ASSERT_EQ(unlink(at_tmp("ruko001.rkd").c_str()), 0);
  term_script_keys({'x'});
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), block("前の", "古い\n") + block("二つ目", "二\n"))
      << "held while damaged";
  for (RecordNode* n = title_list.head; n; n = n->next) {
    TitleRecord* t = title_of(n);
    if (std::string(t->file_name) == "ruko001.rkd") t->type_code += TYPE_WITHDRAWN_OFFSET;
  }
  outbox_sync();
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), block("二つ目", "二\n") + block("新しい", "本文\n"));
  EXPECT_FALSE(file_exists(at_tmp("rukoout.rkd")));
}

// An earlier program's group held back by a damaged writing comes into
// the net's next title list: its writings made since are listed again
// (damaged or not), its sound read-back ones are the import's fresh copy
// already.  Withdrawing the damaged one lets the rest go, once.
TEST_F(Outbox, AHeldGroupComesIntoTheNextTitleList) {
  put_file(upfile(), block("前の", "古い\n"));
  reloaded_post("前の", "古い\n");
  outbox_begin(&net);
  saved_post("壊れた", "消える\n");
  saved_post("無事", "本文\n");
  restart();
  put_file(at_tmp("ruko002.rkd"), "");  // damaged while nothing ran
  term_script_keys({'x', 'x'});
  outbox_deliver_all(nullptr);
  ASSERT_EQ(file_bytes(upfile()), block("前の", "古い\n") + block("無事", "本文\n"))
      << "the sound new one goes, the damaged one waits";
  // The net is opened again: the import reads the upload file back.
  restart();
  // (numbering as the reload does: a waiting writing's number is passed over)
  writing_counter = static_cast<uint16_t>(outbox_free_number(1));
  reloaded_post("前の", "古い\n");
  writing_counter = static_cast<uint16_t>(outbox_free_number(writing_counter));
  reloaded_post("無事", "本文\n");
  outbox_begin(&net);
  std::vector<std::string> listed;
  for (RecordNode* n = title_list.head; n; n = n->next) listed.push_back(title_of(n)->file_name);
  EXPECT_EQ(listed.size(), 3u) << "two read back, the damaged one adopted";
  EXPECT_EQ(listed.back(), "ruko002.rkd");
  for (RecordNode* n = title_list.head; n; n = n->next) {
    TitleRecord* t = title_of(n);
    if (std::string(t->file_name) == "ruko002.rkd") t->type_code += TYPE_WITHDRAWN_OFFSET;
  }
  outbox_sync();
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), block("前の", "古い\n") + block("無事", "本文\n"));
  EXPECT_FALSE(file_exists(at_tmp("rukoout.rkd")));
  EXPECT_FALSE(file_exists(at_tmp("ruko002.rkd")));
}

// A read-back writing whose file went holds its whole group (the upload
// file keeps it whole).  At the next title list the group's new writing
// is listed again and goes once; the damaged copy is listed beside the
// sound copy read back again, and withdrawing it changes nothing else.
TEST_F(Outbox, AGroupHeldByAReadBackWritingComesBackWhole) {
  put_file(upfile(), block("前の", "古い\n"));
  reloaded_post("前の", "古い\n");
  outbox_begin(&net);
  saved_post("新しい", "本文\n");
  restart();
  ASSERT_EQ(unlink(at_tmp("ruko001.rkd").c_str()), 0);
  term_script_keys({'x', 'x'});
  outbox_deliver_all(nullptr);
  ASSERT_EQ(file_bytes(upfile()), block("前の", "古い\n")) << "held whole";
  restart();
  writing_counter = static_cast<uint16_t>(outbox_free_number(1));
  reloaded_post("前の", "古い\n");
  outbox_begin(&net);
  std::vector<std::string> listed;
  for (RecordNode* n = title_list.head; n; n = n->next) listed.push_back(title_of(n)->file_name);
  ASSERT_EQ(listed.size(), 3u);
  std::string fresh = listed[0];
  EXPECT_NE(fresh, "ruko001.rkd");
  for (RecordNode* n = title_list.head; n; n = n->next) {
    TitleRecord* t = title_of(n);
    if (std::string(t->file_name) == "ruko001.rkd") t->type_code += TYPE_WITHDRAWN_OFFSET;
  }
  outbox_sync();
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), block("前の", "古い\n") + block("新しい", "本文\n"));
  EXPECT_FALSE(file_exists(at_tmp("rukoout.rkd")));
}

}  // namespace
