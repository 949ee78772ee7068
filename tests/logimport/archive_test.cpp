// The archive index: every log of the pattern read once into the cache
// folder, read again only when it changed, gone logs dropped, damaged,
// linked or foreign entries rebuilt, a full disk and an interruption
// keeping what is stored.
#include "logimport/archive.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

std::string fixture(const std::string& name) {
  return std::string(RUKO_FIXTURES) + "/import/" + name;
}

const char* const CASES[] = {"boards", "edges", "listings", "mail", "tour"};

class ArchiveTest : public ::testing::Test {
 protected:
  ScratchDir scratch{"archive"};
  NetDefinition net{};
  std::string logs = scratch.at("logs/");
  std::string cache = scratch.at("cache");

  void SetUp() override {
    mkdir(logs.c_str(), 0700);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::memset(&net, 0, sizeof net);
    std::snprintf(net.NETNAME, sizeof net.NETNAME, "%s", "そよかぜ");
    std::snprintf(net.log_directory, sizeof net.log_directory, "%s", logs.c_str());
    std::snprintf(net.LOGFILE, sizeof net.LOGFILE, "%s*.LOG", logs.c_str());
    std::snprintf(net.MAILSEC, sizeof net.MAILSEC, "%s", "ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ");
    dos_fail_writes_after(-1);
  }
  void TearDown() override {
    dos_fail_writes_after(-1);
    unsetenv("XDG_CACHE_HOME");
  }

  // Log i of the fixture cases as CASE.LOG, a day apart, oldest first.
  void put_case_logs() {
    int i = 0;
    for (const char* c : CASES) put_log(std::string(c) + ".LOG", file_bytes(fixture(c) + "/capture.log"), i++);
  }
  void put_log(const std::string& name, const std::string& bytes, int day) {
    put_file(logs + name, bytes);
    struct utimbuf t;
    t.actime = t.modtime = 800000000 + day * 86400;
    utime((logs + name).c_str(), &t);
  }

  // Brings the index up to date and notes how many logs it had to read.
  ArchiveIndex update(int* read = nullptr, const ArchiveProgressFn& stop = nullptr) {
    ArchiveIndex index;
    int needed = -1;
    EXPECT_TRUE(archive_update(net, index, [&](const ArchiveProgress& p) {
      needed = p.logs_total;
      return stop ? stop(p) : false;
    }));
    if (read) *read = needed;
    return index;
  }

  std::vector<std::string> names(const ArchiveIndex& index) {
    std::vector<std::string> v;
    for (const ArchiveLog& l : index.logs) v.push_back(l.name);
    return v;
  }
  std::string entry_path(const ArchiveIndex& index, size_t i) {
    return index.folder + index.logs[i].stem + ".idx";
  }
};

// Every log's article file is byte for byte the import's rukoart.rkd of
// that log (the fixtures' net has this MAILSEC; with it the other cases
// read as without), and its entries stand where the import's title lines say.
TEST_F(ArchiveTest, EachLogIsIndexedAsTheImportReadsIt) {
  put_case_logs();
  int read = 0;
  ArchiveIndex index = update(&read);
  EXPECT_EQ(read, 5);
  ASSERT_EQ(names(index), (std::vector<std::string>{"boards.LOG", "edges.LOG", "listings.LOG",
                                                    "mail.LOG", "tour.LOG"}));
  struct stat st;
  ASSERT_EQ(stat(index.folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(index.folder, cache + "/ruko/" + "\xE3\x81\x9D\xE3\x82\x88\xE3\x81\x8B\xE3\x81\x9C/");
  for (size_t i = 0; i < index.logs.size(); i++) {
    SCOPED_TRACE(index.logs[i].name);
    std::string c = CASES[i];
    std::string want = file_bytes(fixture(c) + "/rukoart.rkd");
    EXPECT_EQ(file_bytes(archive_article_path(index, i)).substr(0, want.size()), want);
    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(archive_read_entries(index, i, entries));
    // The import's title lines after its handle-change line.
    std::string titles = file_bytes(fixture(c) + "/rukottl.rkd");
    std::vector<long> offsets;
    for (size_t at = titles.find("\r\n") + 2; at < titles.size();) {
      size_t end = titles.find("\r\n", at);
      std::string line = titles.substr(at, end - at);
      at = end + 2;
      if (line.compare(13, 11, "rukoart.rkd") == 0) offsets.push_back(std::atol(line.c_str() + 25));
    }
    ASSERT_EQ(entries.size(), offsets.size());
    for (size_t k = 0; k < entries.size(); k++) EXPECT_EQ(entries[k].text_offset, offsets[k]);
  }
}

TEST_F(ArchiveTest, EntryFieldsOfABoardArticleAndAMail) {
  put_log("A.LOG", file_bytes(fixture("boards") + "/capture.log"), 0);
  put_log("B.LOG", file_bytes(fixture("mail") + "/capture.log"), 1);
  ArchiveIndex index = update();
  ASSERT_EQ(index.logs.size(), 2u);
  std::vector<ArchiveEntry> boards, mails;
  ASSERT_TRUE(archive_read_entries(index, 0, boards));
  ASSERT_TRUE(archive_read_entries(index, 1, mails));
  ASSERT_FALSE(boards.empty());
  ASSERT_FALSE(mails.empty());
  const ArchiveEntry& b = boards[0];
  EXPECT_EQ(b.kind, ArchiveKind::BOARD_ARTICLE);
  EXPECT_GT(b.article_number, 0);
  EXPECT_FALSE(b.board_name.empty());
  EXPECT_FALSE(b.member_id.empty());
  EXPECT_GE(b.date.year, 1980);
  // The log offset is where the entry's block begins: "Read subjects:".
  std::string log = file_bytes(logs + "A.LOG");
  EXPECT_EQ(log.compare(static_cast<size_t>(b.log_offset), 14, "Read subjects:"), 0);
  // The article lines start with the header rows.
  std::vector<std::string> lines;
  ASSERT_TRUE(archive_entry_lines(index, 0, b, lines));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].compare(0, 10, "ｾｸｼｮﾝ名 : "), 0);
  const ArchiveEntry* mail = nullptr;
  for (const ArchiveEntry& e : mails)
    if (e.kind == ArchiveKind::MAIL && !mail) mail = &e;
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(mail->board_name, "メール");
  EXPECT_FALSE(mail->subject.empty());
  EXPECT_NE(mail->title_text.find(mail->subject), std::string::npos);
}

// A changed log and an added one are read; the others are not, and a
// log that is gone drops out with its files.
TEST_F(ArchiveTest, OnlyChangedAndNewLogsAreReadAgain) {
  put_case_logs();
  int read = 0;
  ArchiveIndex first = update(&read);
  ASSERT_EQ(read, 5);
  update(&read);
  EXPECT_EQ(read, 0);
  std::string mail = file_bytes(logs + "mail.LOG");
  put_log("mail.LOG", mail + mail, 3);
  put_log("new.LOG", file_bytes(fixture("tour") + "/capture.log"), 9);
  unlink((logs + "edges.LOG").c_str());
  ArchiveIndex next = update(&read);
  EXPECT_EQ(read, 2);
  EXPECT_EQ(names(next), (std::vector<std::string>{"boards.LOG", "listings.LOG", "mail.LOG",
                                                   "tour.LOG", "new.LOG"}));
  EXPECT_FALSE(file_exists(first.folder + first.logs[1].stem + ".idx"));
}

// A damaged entry is not trusted: it is not read, and the next update
// reads its log again.  So are a link and a file of someone else.
TEST_F(ArchiveTest, DamagedLinkedOrForeignEntriesAreRebuilt) {
  put_case_logs();
  ArchiveIndex index = update();
  // damaged: one byte of its entry list changed, size kept
  std::string path = entry_path(index, 0);
  std::string bytes = file_bytes(path);
  bytes[file_bytes(fixture("boards") + "/rukoart.rkd").size() + 3] ^= 1;
  put_file(path, bytes);
  std::vector<ArchiveEntry> entries;
  EXPECT_FALSE(archive_read_entries(index, 0, entries));
  // linked: the entry is a link to a copy of itself; the copy stays
  std::string other = scratch.at("elsewhere.ent");
  put_file(other, file_bytes(entry_path(index, 1)));
  unlink(entry_path(index, 1).c_str());
  ASSERT_EQ(symlink(other.c_str(), entry_path(index, 1).c_str()), 0);
  // foreign: the article file belongs to another user
  ASSERT_EQ(chown(archive_article_path(index, 2).c_str(), 65534, 65534), 0);
  int read = 0;
  ArchiveIndex again = update(&read);
  EXPECT_EQ(read, 3);
  ASSERT_EQ(again.logs.size(), 5u);
  struct stat st;
  ASSERT_EQ(lstat(entry_path(again, 1).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(file_bytes(other), file_bytes(entry_path(again, 1)));
  ASSERT_EQ(lstat(archive_article_path(again, 2).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  for (size_t i = 0; i < 3; i++) EXPECT_TRUE(archive_read_entries(again, i, entries));
}

// A full disk while logs are read: the logs stored before stay indexed
// and searchable, the rest are counted as left out; with room again
// they are read.
TEST_F(ArchiveTest, FullDiskKeepsWhatIsStored) {
  put_case_logs();
  ArchiveIndex first = update();
  ASSERT_EQ(first.logs.size(), 5u);
  put_log("more1.LOG", file_bytes(fixture("tour") + "/capture.log"), 10);
  put_log("more2.LOG", file_bytes(fixture("mail") + "/capture.log"), 11);
  dos_fail_writes_after(0);
  ArchiveIndex full = update();
  dos_fail_writes_after(-1);
  EXPECT_EQ(full.logs.size(), 5u);
  EXPECT_EQ(full.left_out, 2);
  std::vector<ArchiveEntry> entries;
  for (size_t i = 0; i < full.logs.size(); i++) EXPECT_TRUE(archive_read_entries(full, i, entries));
  int read = 0;
  ArchiveIndex later = update(&read);
  EXPECT_EQ(read, 2);
  EXPECT_EQ(later.logs.size(), 7u);
  EXPECT_EQ(later.left_out, 0);
}

// Stopping keeps what was read; a log that grows while it is read (the
// terminal program writing it) is not stored and is read next time.
TEST_F(ArchiveTest, InterruptionAndAGrowingLog) {
  put_case_logs();
  int calls = 0;
  ArchiveIndex part = update(nullptr, [&](const ArchiveProgress&) { return ++calls > 2; });
  EXPECT_TRUE(part.interrupted);
  EXPECT_EQ(part.logs.size(), 2u);
  EXPECT_EQ(part.left_out, 3);
  // The progress call before tour.LOG is read makes it grow.
  int read = 0;
  ArchiveIndex grown = update(&read, [&](const ArchiveProgress& p) {
    if (p.logs_done == p.logs_total - 1) {
      FILE* f = std::fopen((logs + "tour.LOG").c_str(), "ab");
      std::fputs("more\r\n", f);
      std::fclose(f);
    }
    return false;
  });
  EXPECT_EQ(read, 3);
  EXPECT_EQ(grown.changing, 1);
  EXPECT_EQ(grown.logs.size(), 4u);
  update(&read);
  EXPECT_EQ(read, 1);
}

// The steps of the file layer's flushes and renames during an update.
std::vector<std::pair<DosOp, std::string>> seam_steps;
int failing_file_flush = 0;  // the file flush that fails (1 the first), 0 for none
int file_flushes = 0;
int record_seam(DosOp op, int, const char* path) {
  seam_steps.emplace_back(op, path ? path : "");
  return op == DosOp::SYNC_FILE && ++file_flushes == failing_file_flush ? -1 : 0;
}

// The logs of an update are put in place together: every index file's
// data is flushed before the first of them is renamed into place, and
// when a flush fails, that log is not stored (its old entry, if any,
// stays) and it is read again next time.
TEST_F(ArchiveTest, IndexFilesAreFlushedBeforeAnyIsPutInPlace) {
  put_case_logs();
  seam_steps.clear();
  dos_set_op_hook(record_seam);
  ArchiveIndex index = update();
  dos_set_op_hook(nullptr);
  EXPECT_EQ(index.logs.size(), 5u);
  size_t syncs = 0, first_rename = seam_steps.size(), last_sync = 0;
  for (size_t k = 0; k < seam_steps.size(); k++) {
    if (seam_steps[k].first == DosOp::SYNC_FILE) last_sync = k, syncs++;
    if (seam_steps[k].first == DosOp::RENAME && first_rename == seam_steps.size()) first_rename = k;
  }
  ASSERT_LT(first_rename, seam_steps.size());
  EXPECT_LT(last_sync, first_rename);
  EXPECT_GE(syncs, 5u);
  // Again from nothing, the third log's flush failing.
  std::filesystem::remove_all(cache);
  file_flushes = 0;
  failing_file_flush = 3;
  dos_set_op_hook(record_seam);
  ArchiveIndex failed = update();
  dos_set_op_hook(nullptr);
  failing_file_flush = 0;
  EXPECT_EQ(failed.logs.size(), 4u);
  EXPECT_EQ(failed.left_out, 1);
  std::vector<ArchiveEntry> entries;
  for (size_t i = 0; i < failed.logs.size(); i++) EXPECT_TRUE(archive_read_entries(failed, i, entries));
  for (const auto& e : std::filesystem::recursive_directory_iterator(failed.folder))
    EXPECT_EQ(e.path().string().find(".new"), std::string::npos) << e.path();
  int read = 0;
  ArchiveIndex later = update(&read);
  EXPECT_EQ(read, 1);
  EXPECT_EQ(later.logs.size(), 5u);
}

// Many logs are read by worker processes side by side: every log stored
// as when read alone; stopped early, what was stored is sound and the
// rest is read next time.
TEST_F(ArchiveTest, ManyLogsReadSideBySide) {
  for (int i = 0; i < 24; i++) {
    const char* c = CASES[i % 5];
    put_log("M" + std::to_string(100 + i) + ".LOG", file_bytes(fixture(c) + "/capture.log"), i);
  }
  int calls = 0;
  ArchiveIndex part = update(nullptr, [&](const ArchiveProgress&) { return ++calls > 3; });
  EXPECT_TRUE(part.interrupted);
  EXPECT_EQ(part.logs.size() + static_cast<size_t>(part.left_out), 24u);
  std::vector<ArchiveEntry> entries;
  for (size_t i = 0; i < part.logs.size(); i++) EXPECT_TRUE(archive_read_entries(part, i, entries));
  int read = 0;
  ArchiveIndex all = update(&read);
  // (a worker stopped right after putting a log in place has not said
  // so: that log counts as left out and is found stored next time)
  EXPECT_GT(read, 0);
  EXPECT_LE(read, part.left_out);
  ASSERT_EQ(all.logs.size(), 24u);
  for (size_t i = 0; i < all.logs.size(); i++) {
    SCOPED_TRACE(all.logs[i].name);
    int k = std::atoi(all.logs[i].name.c_str() + 1) - 100;
    std::string want = file_bytes(fixture(CASES[k % 5]) + "/rukoart.rkd");
    EXPECT_EQ(file_bytes(archive_article_path(all, i)).substr(0, want.size()), want);
    EXPECT_TRUE(archive_read_entries(all, i, entries));
  }
  // nothing left behind by the workers that were stopped
  for (const auto& e : std::filesystem::recursive_directory_iterator(all.folder))
    EXPECT_EQ(e.path().string().find(".new"), std::string::npos) << e.path();
}

// One indexer at a time: beside one that holds the folder, a second
// waits a little, then searches what is stored (and reads nothing).  A
// link planted at the lock's name is never followed.
TEST_F(ArchiveTest, TheFolderLock) {
  put_case_logs();
  ArchiveIndex first = update();
  put_log("late.LOG", file_bytes(fixture("tour") + "/capture.log"), 20);
  int fd = open((first.folder + "lock").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ArchiveIndex beside;
  ASSERT_TRUE(archive_update(net, beside));
  EXPECT_TRUE(beside.busy);
  EXPECT_EQ(beside.logs.size(), 5u);
  EXPECT_EQ(beside.left_out, 1);
  close(fd);
  std::string target = scratch.at("elsewhere");
  put_file(target, "keep");
  unlink((first.folder + "lock").c_str());
  ASSERT_EQ(symlink(target.c_str(), (first.folder + "lock").c_str()), 0);
  int read = 0;
  ArchiveIndex after = update(&read);
  EXPECT_FALSE(after.busy);
  EXPECT_EQ(read, 1);
  EXPECT_EQ(file_bytes(target), "keep");
  struct stat st;
  ASSERT_EQ(lstat((first.folder + "lock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// The files lie in subfolders of the cache folder; a subfolder that is a
// link is not followed: it is made anew and its logs are read again,
// and what the link pointed at stays as it was.
TEST_F(ArchiveTest, ALinkedSubfolderIsNotFollowed) {
  put_case_logs();
  ArchiveIndex index = update();
  std::string stem = index.logs[0].stem;
  std::string sub = index.folder + stem.substr(0, stem.find('/'));
  std::string elsewhere = scratch.at("elsewhere");
  ASSERT_EQ(std::rename(sub.c_str(), elsewhere.c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), sub.c_str()), 0);
  std::string kept = file_bytes(elsewhere + "/" + stem.substr(stem.find('/') + 1) + ".idx");
  int read = 0;
  ArchiveIndex again = update(&read);
  EXPECT_GE(read, 1);
  ASSERT_EQ(again.logs.size(), 5u);
  struct stat st;
  ASSERT_EQ(lstat(sub.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(file_bytes(elsewhere + "/" + stem.substr(stem.find('/') + 1) + ".idx"), kept);
  std::vector<ArchiveEntry> entries;
  for (size_t i = 0; i < again.logs.size(); i++) EXPECT_TRUE(archive_read_entries(again, i, entries));
}

// The import afterwards is the import as before: indexing took nothing
// of its state, its counters or the member table.
TEST_F(ArchiveTest, IndexingLeavesTheImportAlone) {
  put_case_logs();
  sequence_counter = 17;
  writing_counter = 4;
  free_member_table();
  update();
  EXPECT_EQ(sequence_counter, 17);
  EXPECT_EQ(writing_counter, 4);
  EXPECT_EQ(member_table.head, nullptr);
  EXPECT_EQ(change_list.head, nullptr);
  EXPECT_EQ(board_list.head, nullptr);
}

}  // namespace
