// Replacing a file: the order of the steps that make it survive a power
// cut (side file flushed before the rename, directory flushed after it),
// what any failing step leaves, special files and planted links.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"
#include "platform/dosreplace.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

struct Op {
  DosOp op;
  std::string name;  // the file or directory it was made on
};

std::vector<Op> ops;
int fail_at = -1;  // the index of the step that fails, -1 for none

std::string name_of_descriptor(int fd) {
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return "?";
  target[n] = '\0';
  return target;
}

int record(DosOp op, int fd, const char* path) {
  ops.push_back({op, path ? std::string(path) : name_of_descriptor(fd)});
  return (int)ops.size() - 1 == fail_at ? -1 : 0;
}

const char* op_name(DosOp op) {
  switch (op) {
    case DosOp::WRITE: return "write";
    case DosOp::SYNC_FILE: return "sync";
    case DosOp::SYNC_DIRECTORY: return "syncdir";
    case DosOp::RENAME: return "rename";
  }
  return "?";
}

// The steps made, as "op name" with the scratch directory cut off and
// the process id written as PID.
std::vector<std::string> steps(const std::string& dir) {
  std::vector<std::string> out;
  std::string pid = std::to_string(getpid());
  for (const Op& o : ops) {
    std::string name = o.name;
    std::string bare = dir.substr(0, dir.size() - 1);
    if (name.compare(0, dir.size(), dir) == 0) name = name.substr(dir.size());
    else if (name == bare) name = ".";
    size_t at = name.find(pid);
    if (at != std::string::npos) name.replace(at, pid.size(), "PID");
    out.push_back(std::string(op_name(o.op)) + " " + name);
  }
  return out;
}

class Replacing : public ::testing::Test {
 protected:
  ScratchDir scratch{"replace"};
  std::string dir = std::filesystem::canonical(scratch.bare()).string() + "/";
  std::string target = dir + "UP.TXT";
  std::string side = target + ".new." + std::to_string(getpid());

  void SetUp() override {
    ops.clear();
    fail_at = -1;
    dos_set_op_hook(record);
  }
  void TearDown() override { dos_set_op_hook(nullptr); }
};

// The ways a file is replaced, each given the new bytes.
struct Way {
  const char* name;
  int (*replace)(const char* path, const std::string& bytes);
};

int replace_whole(const char* path, const std::string& bytes) {
  return dos_replace_whole(path, bytes, LinkRule::FOLLOW_LINK);
}

int replace_through_side(const char* path, const std::string& bytes) {
  std::string side;
  DosFile* f = dos_open_side(path, LinkRule::FOLLOW_LINK, side);
  if (!f) return REPLACE_FAILED;
  dos_write(bytes.data(), (int)bytes.size(), f);
  return dos_replace_file(f, side, path, LinkRule::FOLLOW_LINK);
}

const Way WAYS[] = {{"whole", replace_whole}, {"side file", replace_through_side}};

// Removing any flush of the replace (or moving it after the rename)
// changes these steps.
TEST_F(Replacing, FlushesTheSideFileBeforeTheRenameAndTheDirectoryAfterIt) {
  for (const Way& way : WAYS) {
    put_file(target, "old\r\n");
    ops.clear();
    ASSERT_EQ(way.replace(target.c_str(), "new"), REPLACE_DONE) << way.name;
    std::vector<std::string> expected = {"write UP.TXT.new.PID", "sync UP.TXT.new.PID",
                                         "rename UP.TXT", "syncdir ."};
    EXPECT_EQ(steps(dir), expected) << way.name;
    EXPECT_EQ(file_bytes(target), "new") << way.name;
  }
}

// Each step failing in turn: before the rename nothing changed and no
// side file stays; a failing flush of the directory comes after the new
// version is in place.
TEST_F(Replacing, AnyFailingStepBeforeTheRenameLeavesTheOldFile) {
  for (const Way& way : WAYS) {
    for (int step = 0; step < 3; ++step) {
      put_file(target, "old\r\n");
      ops.clear();
      fail_at = step;
      EXPECT_EQ(way.replace(target.c_str(), "new\r\n"), REPLACE_FAILED) << way.name << step;
      fail_at = -1;
      EXPECT_EQ(file_bytes(target), "old\r\n") << way.name << step;
      EXPECT_FALSE(file_exists(side)) << way.name << step;
    }
  }
}

// The other flushes of the file layer: each one is made, and made on
// the file or directory it is for.
TEST_F(Replacing, EveryFlushOfTheFileLayerGoesThroughTheSeam) {
  std::string path = dir + "a.txt";
  ASSERT_EQ(dos_write_whole(path.c_str(), "x"), 0);
  ASSERT_EQ(dos_sync_file(path.c_str()), 0);
  dos_sync_directory_of(path.c_str());
  ASSERT_EQ(dos_remove_synced(path.c_str()), 0);
  DosFile* f = dos_open(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  dos_puts("line\n", f);
  ASSERT_EQ(dos_flush_to_disk(f), 0);
  EXPECT_EQ(file_bytes(path), "line\r\n") << "on the disk while still open";
  dos_close(f);
  std::vector<std::string> expected = {"write a.txt", "sync a.txt", "sync a.txt", "syncdir .",
                                       "syncdir .",   "write a.txt", "sync a.txt"};
  EXPECT_EQ(steps(dir), expected);
  // Each of them fails when the disk does.
  fail_at = (int)ops.size();
  EXPECT_NE(dos_write_whole(path.c_str(), "x"), 0);
  fail_at = (int)ops.size() + 1;
  EXPECT_NE(dos_write_whole(path.c_str(), "x"), 0);
  fail_at = (int)ops.size();
  EXPECT_NE(dos_sync_file(path.c_str()), 0);
  f = dos_open(path.c_str(), "w");
  dos_puts("line\n", f);
  fail_at = (int)ops.size() + 1;
  EXPECT_NE(dos_flush_to_disk(f), 0);
  EXPECT_NE(dos_close(f), 0);
  fail_at = (int)ops.size();
  EXPECT_NE(dos_sys_rename(path.c_str(), (dir + "b.txt").c_str()), 0);
  EXPECT_TRUE(file_exists(path));
}

// No source flushes or renames a file but through the seam, so the
// tests above see every flush there is.
TEST(FileLayer, NoSourceFlushesOrRenamesAroundTheSeam) {
  std::regex call(R"((^|[^_a-z])(fsync|fdatasync|rename|renameat)\s*\()");
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(RUKO_SOURCE_DIR) + "/src")) {
    if (!entry.is_regular_file()) continue;
    std::string path = entry.path().string();
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (!std::regex_search(line, call)) continue;
      const std::string seam_file = "/src/platform/dosfile.cpp";
      bool seam = path.size() >= seam_file.size() &&
                  path.compare(path.size() - seam_file.size(), seam_file.size(), seam_file) == 0;
      bool seam_call = line.find("::fsync(") != std::string::npos ||
                       line.find("::rename(") != std::string::npos;
      EXPECT_TRUE(seam && seam_call) << path << ":" << number << ": " << line;
    }
  }
}

// Where no regular file stands, nothing is made and nothing replaced.
TEST_F(Replacing, ASpecialFileIsNeverReplaced) {
  std::string fifo = dir + "fifo", sock = dir + "sock", sub = dir + "sub";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string device_link = dir + "dev";
  ASSERT_EQ(symlink("/dev/null", device_link.c_str()), 0);
  struct Case {
    std::string path;
    LinkRule rule;
    mode_t kind;
    std::string kind_at;  // what must still be that kind
  } cases[] = {{fifo, LinkRule::FOLLOW_LINK, S_IFIFO, fifo},
               {sock, LinkRule::REPLACE_NAME, S_IFSOCK, sock},
               {sub, LinkRule::FOLLOW_LINK, S_IFDIR, sub},
               {device_link, LinkRule::FOLLOW_LINK, S_IFCHR, "/dev/null"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(dos_special_file(c.path.c_str(), c.rule)) << c.path;
    EXPECT_EQ(dos_replace_whole(c.path.c_str(), "x", c.rule), REPLACE_NOT_A_FILE) << c.path;
    std::string side;
    EXPECT_EQ(dos_open_side(c.path.c_str(), c.rule, side), nullptr) << c.path;
    struct stat st;
    ASSERT_EQ(stat(c.kind_at.c_str(), &st), 0) << c.path;
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.path;
  }
  EXPECT_FALSE(file_exists("/dev/null.new." + std::to_string(getpid())));
  close(s);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find(".new."), std::string::npos) << entry.path();
}

// A link planted at the side name is neither written through nor
// taken away: the replace fails and the old file stays.  A leftover
// file of our own there goes.  A link at a name replaced as it stands
// is replaced, its target untouched.
TEST_F(Replacing, LinksAtSideNamesAndBackupNamesAreNotFollowed) {
  std::string victim = dir + "victim";
  put_file(victim, "victim");
  put_file(target, "old");
  ASSERT_EQ(symlink(victim.c_str(), side.c_str()), 0);
  EXPECT_EQ(dos_replace_whole(target.c_str(), "new", LinkRule::FOLLOW_LINK), REPLACE_FAILED);
  EXPECT_EQ(file_bytes(victim), "victim");
  EXPECT_EQ(file_bytes(target), "old");
  struct stat st;
  ASSERT_EQ(lstat(side.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(unlink(side.c_str()), 0);
  put_file(side, "leftover");
  ASSERT_EQ(dos_replace_whole(target.c_str(), "new", LinkRule::FOLLOW_LINK), REPLACE_DONE);
  EXPECT_EQ(file_bytes(target), "new");
  ASSERT_EQ(lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  std::string backup = dir + "UP.BAK";
  ASSERT_EQ(symlink(victim.c_str(), backup.c_str()), 0);
  ASSERT_EQ(dos_replace_whole(backup.c_str(), "copy", LinkRule::REPLACE_NAME), REPLACE_DONE);
  EXPECT_EQ(file_bytes(victim), "victim");
  ASSERT_EQ(lstat(backup.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(file_bytes(backup), "copy");
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new file is private";
}

// Side files of processes that are gone are cleared away; a running
// program's side file is its own.
TEST_F(Replacing, StaleSideFilesOfGoneProcessesAreRemoved) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  std::string stale = target + ".new." + std::to_string(child);
  std::string running = target + ".new." + std::to_string(getppid());
  put_file(stale, "half");
  put_file(running, "busy");
  put_file(target, "old");
  ASSERT_EQ(dos_replace_whole(target.c_str(), "new", LinkRule::FOLLOW_LINK), REPLACE_DONE);
  EXPECT_FALSE(file_exists(stale));
  EXPECT_TRUE(file_exists(running));
}

}  // namespace

// ---- many files replaced together ---------------------------------------------

class ReplacingABatch : public Replacing {
 protected:
  // Two in one folder, one in another: each folder is flushed once.
  std::vector<std::string> names = {"a/X", "a/Y", "b/Z"};

  void SetUp() override {
    Replacing::SetUp();
    std::filesystem::create_directory(dir + "a");
    std::filesystem::create_directory(dir + "b");
    for (const std::string& n : names) put_file(dir + n, "old " + n);
    ops.clear();
  }

  // Each file written through a side file into the batch, then put in place.
  std::vector<int> replace_all() {
    DosReplaceBatch batch;
    for (const std::string& n : names) {
      std::string path = dir + n, side;
      DosFile* f = dos_open_side(path.c_str(), LinkRule::REPLACE_NAME, side);
      EXPECT_NE(f, nullptr) << n;
      if (!f) continue;
      std::string bytes = "new " + n;
      dos_write(bytes.data(), (int)bytes.size(), f);
      EXPECT_EQ(dos_batch_add(batch, f, side, path.c_str(), LinkRule::REPLACE_NAME), REPLACE_DONE)
          << n;
    }
    std::vector<int> results;
    dos_batch_commit(batch, results);
    EXPECT_TRUE(batch.items.empty());
    return results;
  }

  bool side_left() {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.path().string().find(".new.") != std::string::npos) return true;
    return false;
  }
};

// Every flush of the batch comes before its first rename, and each
// folder is flushed after the renames into it: removing the flush, or
// moving it after a rename, changes these steps.
TEST_F(ReplacingABatch, FlushesEverySideFileBeforeAnyRenameAndEachFolderOnceAfter) {
  std::vector<int> results = replace_all();
  EXPECT_EQ(results, std::vector<int>(3, REPLACE_DONE));
  std::vector<std::string> expected = {
      "write a/X.new.PID", "write a/Y.new.PID", "write b/Z.new.PID",
      "sync a/X.new.PID",  "sync a/Y.new.PID",  "sync b/Z.new.PID",
      "rename a/X",        "rename a/Y",        "rename b/Z",
      "syncdir a",         "syncdir b"};
  EXPECT_EQ(steps(dir), expected);
  for (const std::string& n : names) EXPECT_EQ(file_bytes(dir + n), "new " + n);
  EXPECT_FALSE(side_left());
}

// Each step failing in turn: a file is renamed only when its data was
// flushed and no rename came before the last flush; a file not put in
// place keeps its old version whole and leaves no side file.
TEST_F(ReplacingABatch, AFailingStepNeverRenamesWhatWasNotFlushed) {
  for (int step = 0; step < 11; ++step) {
    for (const std::string& n : names) put_file(dir + n, "old " + n);
    ops.clear();
    fail_at = step;
    DosReplaceBatch batch;
    std::vector<int> added;
    for (const std::string& n : names) {
      std::string path = dir + n, side;
      DosFile* f = dos_open_side(path.c_str(), LinkRule::REPLACE_NAME, side);
      ASSERT_NE(f, nullptr);
      std::string bytes = "new " + n;
      dos_write(bytes.data(), (int)bytes.size(), f);
      added.push_back(dos_batch_add(batch, f, side, path.c_str(), LinkRule::REPLACE_NAME));
    }
    std::vector<int> results;
    dos_batch_commit(batch, results);
    fail_at = -1;
    std::vector<std::string> done = steps(dir);
    size_t last_sync = 0, first_rename = done.size();
    for (size_t k = 0; k < done.size(); k++) {
      if (done[k].rfind("sync ", 0) == 0) last_sync = k;
      if (done[k].rfind("rename ", 0) == 0 && first_rename == done.size()) first_rename = k;
    }
    EXPECT_LT(last_sync, first_rename) << "step " << step;
    size_t in_batch = 0;
    for (size_t i = 0; i < names.size(); i++) {
      const std::string& n = names[i];
      bool flushed = false, renamed = false;
      for (size_t k = 0; k < ops.size(); k++) {
        std::string d = done[k];
        if (d == "sync " + n + ".new.PID") flushed = (int)k != step;
        if (d == "rename " + n) renamed = (int)k != step;
      }
      bool in_place = added[i] == REPLACE_DONE && results[in_batch++] == REPLACE_DONE;
      EXPECT_EQ(in_place, flushed && renamed) << "step " << step << " " << n;
      EXPECT_EQ(file_bytes(dir + n), (in_place ? "new " : "old ") + n) << "step " << step;
    }
    EXPECT_FALSE(side_left()) << "step " << step;
  }
}

// A batch dropped puts nothing in place and leaves no side file.
TEST_F(ReplacingABatch, ADroppedBatchChangesNothing) {
  DosReplaceBatch batch;
  for (const std::string& n : names) {
    std::string path = dir + n, side;
    DosFile* f = dos_open_side(path.c_str(), LinkRule::REPLACE_NAME, side);
    ASSERT_NE(f, nullptr);
    dos_puts("new\n", f);
    ASSERT_EQ(dos_batch_add(batch, f, side, path.c_str(), LinkRule::REPLACE_NAME), REPLACE_DONE);
  }
  dos_batch_discard(batch);
  for (const std::string& n : names) EXPECT_EQ(file_bytes(dir + n), "old " + n);
  EXPECT_FALSE(side_left());
  EXPECT_TRUE(batch.items.empty());
}
