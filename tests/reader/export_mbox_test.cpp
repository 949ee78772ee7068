// The mbox export shares its work among threads: the file must be the
// same byte for byte whatever the number of threads and the size of the
// pieces, every article once, each reply naming its article, and a
// failed write must stop every thread and leave no file behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "logimport/archive.h"
#include "platform/dosfile.h"
#include "reader/export.h"
#include "support/files.h"
#include "support/host_article.h"
#include "support/scratch.h"

namespace {

// The seam's writes, failed from the given one on (a full disk).
int writes_seen = 0, fail_from_write = -1;
int fail_writes(DosOp op, int, const char*) {
  if (op != DosOp::WRITE) return 0;
  return fail_from_write >= 0 && writes_seen++ >= fail_from_write ? 1 : 0;
}

std::string article(int number, const std::string& date, const std::string& subject,
                    const std::vector<std::string>& body) {
  return host_article(number, "A00002", "JIRO    ", date, subject, body);
}

// Article n's date: minute n * 37 mod 360 of a day, each number its own.
int minute_of(int number) { return number * 37 % 360; }
std::string date_of(int number) {
  char d[32];
  std::snprintf(d, sizeof d, "95/01/01 %02d:%02d:00", 10 + minute_of(number) / 60, minute_of(number) % 60);
  return d;
}

// The article numbers of the Message-IDs, in the file's order.
std::vector<int> numbers_in(const std::string& mbox) {
  std::vector<int> got;
  for (size_t at = mbox.find("\nMessage-ID: <3."); at != std::string::npos;
       at = mbox.find("\nMessage-ID: <3.", at + 1))
    got.push_back(std::atoi(mbox.c_str() + at + 16));
  return got;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

class MboxExport : public ::testing::Test {
 protected:
  ScratchDir scratch{"mboxexp"};
  std::string logs = scratch.at("logs/");
  NetDefinition net{};

  void SetUp() override {
    mkdir(logs.c_str(), 0700);
    mkdir(scratch.at("tmp").c_str(), 0700);
    setenv("XDG_CACHE_HOME", scratch.at("cache").c_str(), 1);
    setenv("TMPDIR", scratch.at("tmp").c_str(), 1);
    std::memset(&net, 0, sizeof net);
    std::snprintf(net.NETNAME, sizeof net.NETNAME, "%s", "TEST");
    std::snprintf(net.log_directory, sizeof net.log_directory, "%s", logs.c_str());
    std::snprintf(net.LOGFILE, sizeof net.LOGFILE, "%s*.LOG", logs.c_str());
    // 30 logs of 12 articles, their dates shuffled across the logs;
    // every third log captures its predecessor's last article again;
    // every fourth article answers the one before.
    for (int day = 0; day < 30; day++) {
      std::string s;
      if (day % 3 == 2) s += article(day * 12 - 1, date_of(day * 12 - 1), "もう一度", {"再び"});
      for (int k = 0; k < 12; k++) {
        int number = day * 12 + k;
        std::string subject = k % 4 == 3 ? "Res [#" + std::to_string(number - 1) + "]:返事" : "日記";
        std::vector<std::string> body;
        for (int line = 0; line < 1 + (number % 7) * 40; line++)
          body.push_back("From the log " + std::to_string(day) + " の本文、行 " + std::to_string(line));
        s += article(number, date_of(number), subject, body);
      }
      char name[32];
      std::snprintf(name, sizeof name, "L%04d.LOG", day);
      put_file(logs + name, "ATZ\r\n" + s + "--- Disconnected ---\r\n");
      struct utimbuf t;
      t.actime = t.modtime = 800000000 + day * 86400;
      utime((logs + name).c_str(), &t);
    }
    ArchiveIndex index;
    ASSERT_TRUE(archive_update(net, index));
  }
  void TearDown() override {
    // The export's work files are gone, whatever happened.
    EXPECT_EQ(std::system(("rmdir '" + scratch.at("tmp") + "'").c_str()), 0);
    unsetenv("XDG_CACHE_HOME");
    unsetenv("TMPDIR");
    mbox_sharing = MboxSharing{};
    dos_set_op_hook(nullptr);
  }

  int run(const std::string& path, int workers, int64_t piece_text) {
    mbox_sharing.workers = workers;
    mbox_sharing.piece_text = piece_text;
    ExportRequest r;
    r.path = path;
    r.nets = {&net};
    r.force = true;
    return export_mbox(r);
  }
};

TEST_F(MboxExport, TheSameFileHoweverTheWorkIsSharedOut) {
  ASSERT_EQ(run(scratch.at("alone.mbox"), 0, 0), 0);
  std::string alone = file_bytes(scratch.at("alone.mbox"));
  // 360 articles, oldest first: those captured twice written once.
  std::vector<int> oldest_first(360);
  for (int n = 0; n < 360; n++) oldest_first[static_cast<size_t>(minute_of(n))] = n;
  EXPECT_TRUE(numbers_in(alone) == oldest_first);
  // A reply names its article when that is older (and so written before).
  size_t replies = 0;
  for (int n = 3; n < 360; n += 4) replies += minute_of(n - 1) < minute_of(n);
  EXPECT_EQ(count(alone, "\nIn-Reply-To: <3."), replies);
  // Every body line starting "From " is quoted.
  EXPECT_EQ(count(alone, "\n>From the log "), count(alone, "From the log "));
  // Sorted in runs of 7 and 100 keys merged from the work file, or all
  // at once in memory.
  struct Case {
    int workers;
    int64_t piece_text;
    size_t sort_run;
  } cases[] = {{0, 300, 7}, {1, 300, 0}, {1, 0, 100}, {3, 1, 0}, {7, 2000, 7}, {7, 0, 0}};
  for (const Case& c : cases) {
    std::string path = scratch.at("shared.mbox");
    mbox_sharing.sort_run = c.sort_run;
    ASSERT_EQ(run(path, c.workers, c.piece_text), 0) << c.workers << " " << c.piece_text;
    EXPECT_TRUE(file_bytes(path) == alone) << c.workers << " workers, pieces of " << c.piece_text
                                           << ", runs of " << c.sort_run;
  }
}

// A disk that fills part way: exit 2 with every thread stopped, the
// file that was there kept, no side file.
TEST_F(MboxExport, AFullDiskStopsEveryThreadAndLeavesTheOldFile) {
  std::string path = scratch.at("out.mbox");
  put_file(path, "old\n");
  dos_set_op_hook(fail_writes);
  // Some 2 MB of messages: written a megabyte at a time.
  struct Case {
    int fail_from;
    int64_t piece_text;
  } cases[] = {{0, 500}, {1, 500}, {1, 0}};
  for (const Case& c : cases) {
    int from = c.fail_from;
    writes_seen = 0;
    fail_from_write = from;
    EXPECT_EQ(run(path, 7, c.piece_text), 2) << from;
    EXPECT_GT(writes_seen, from);
    EXPECT_TRUE(file_bytes(path) == "old\n");
    EXPECT_FALSE(file_exists(path + ".new." + std::to_string(getpid())));
  }
}

// Without TMPDIR the work files go beside the archive index (not /tmp,
// which is often memory); what an export killed part way left there is
// removed, what a running one holds is not.
TEST_F(MboxExport, WorkFilesBesideTheIndexAndThoseOfAGoneExportRemoved) {
  unsetenv("TMPDIR");
  std::string root = scratch.at("cache") + "/ruko/";
  std::string gone = root + "ruko-export.999999999.abcdef/";
  std::string alive = root + "ruko-export." + std::to_string(getpid()) + ".zzzzzz/";
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(alive.c_str(), 0700), 0);
  put_file(gone + "order.keys", "left by a killed export");
  ASSERT_EQ(run(scratch.at("out.mbox"), 3, 0), 0);
  mbox_sharing.sort_run = 20;  // the runs' work file made and removed
  ASSERT_EQ(run(scratch.at("out.mbox"), 3, 0), 0);
  EXPECT_FALSE(file_exists(gone));
  EXPECT_TRUE(file_exists(alive));
  rmdir(alive.c_str());
  EXPECT_NE(std::system(("ls '" + root + "' | grep -q ruko-export").c_str()), 0);
}

}  // namespace
