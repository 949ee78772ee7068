// Locks on shared files and the replacement of a file in place.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dosfile.h"
#include "platform/dosreplace.h"
#include "platform/filelock.h"
#include "support/scratch.h"
#include "support/files.h"

namespace {

// Tests the lock kept in a ".lck" file beside a shared file, and the replacement of a file through
// a side file. Taking a lock twice in one process succeeds, so exclusion is judged through forked
// children, which open the lock file themselves or hold it while the parent asks. A child reports
// by exit status or a pipe byte and leaves by _exit, so the fixture's cleanup does not run in it.
class SharedFiles : public ::testing::Test {
 protected:
  ScratchDir scratch{"filelock"};
  std::string dir = scratch.bare();
  void SetUp() override {
  }
  void TearDown() override {
  }
  // Whether another program could take the lock file now: a child
  // opens it afresh (a new open file, as another program would).
  static bool other_program_could_lock(const std::string& lock_file) {
    pid_t child = fork();
    if (child == 0) {
      // A flock belongs to the open file, not to the process, so a descriptor inherited over fork
      // would share the parent's lock; only a new open can collide with it. O_CREAT makes a
      // missing lock file, so a probe may leave one behind.
      int fd = open(lock_file.c_str(), O_RDWR | O_CREAT, 0666);
      _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(SharedFiles, OneProgramAtATimeWhateverTheNameUsed) {
  std::string up = dir + "/UP.TXT";
  std::string lock_file = up + ".lck";
  // UP.TXT is never made, so the link dangles; both names must still lead to the one lock file
  // UP.TXT.lck.
  ASSERT_EQ(symlink("UP.TXT", (dir + "/LINK.TXT").c_str()), 0);
  EXPECT_EQ(file_lock_acquire(up.c_str()), FileLock::TAKEN);
  EXPECT_EQ(file_lock_acquire((dir + "/LINK.TXT").c_str()), FileLock::TAKEN)
      << "the same program may take it again, also through a link";
  EXPECT_FALSE(other_program_could_lock(lock_file));
  file_lock_release((dir + "/LINK.TXT").c_str());
  EXPECT_FALSE(other_program_could_lock(lock_file)) << "held until the last release";
  struct stat st;
  ASSERT_EQ(stat(lock_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the lock file is private";
  file_lock_release(up.c_str());
  // This has to come before the probe below, which makes the lock file again.
  EXPECT_NE(access(lock_file.c_str(), F_OK), 0) << "the last release removes the lock file";
  EXPECT_TRUE(other_program_could_lock(lock_file));
}

TEST_F(SharedFiles, ALockHeldElsewhereIsBusy) {
  std::string up = dir + "/ID.DAT";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = open((up + ".lck").c_str(), O_RDWR | O_CREAT, 0666);
    flock(fd, LOCK_EX);
    // The byte is sent only after the flock call, so the parent's read keeps its acquire from
    // running too early.
    char c = 'x';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(file_lock_acquire(up.c_str()), FileLock::BUSY);
  // SIGKILL leaves the child no chance to tidy up: the kernel drops its flock but the lock file
  // stays, so the next acquire has to take over an existing file.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(file_lock_acquire(up.c_str()), FileLock::TAKEN) << "a killed holder gives it back";
  file_lock_release(up.c_str());
}

TEST_F(SharedFiles, AMissingDirectoryGivesNoLockButNoRefusal) {
  std::string up = dir + "/missing/UP.TXT";
  EXPECT_EQ(file_lock_acquire(up.c_str()), FileLock::NONE);
  file_lock_release(up.c_str());
}

TEST_F(SharedFiles, ReplacingFollowsTheLinkAndKeepsTheMode) {
  std::string target = dir + "/real/UP.TXT";
  ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
  std::ofstream(target) << "old";
  // 0604 is neither the 0600 of a new file nor a usual umask result, so finding it at the end
  // shows the mode was carried over.
  ASSERT_EQ(chmod(target.c_str(), 0604), 0);
  std::string link = dir + "/UP.TXT";
  ASSERT_EQ(symlink("real/UP.TXT", link.c_str()), 0);
  std::string side;
  DosFile* f = dos_open_side(link.c_str(), LinkRule::FOLLOW_LINK, side);
  ASSERT_NE(f, nullptr);
  // The side file stands beside the link's target, not beside the link, so the rename lands on the
  // real name and leaves the link alone.
  EXPECT_EQ(side, dir + "/real/UP.TXT.new." + std::to_string(getpid()));
  ASSERT_EQ(dos_write("new", 3, f), 0);
  ASSERT_EQ(dos_replace_file(f, side, link.c_str(), LinkRule::FOLLOW_LINK), REPLACE_DONE);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(file_bytes(target), "new");
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(SharedFiles, AFileWithoutWriteBitsIsWriteProtected) {
  std::string path = dir + "/ID.DAT";
  EXPECT_FALSE(dos_write_protected(path.c_str())) << "an absent file may be made";
  std::ofstream(path) << "x";
  EXPECT_FALSE(dos_write_protected(path.c_str()));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(dos_write_protected(path.c_str()));
}

// Whatever is planted at a lock's name is never followed and never taken
// for "no lock possible": the lock is refused as held while it stands.
TEST_F(SharedFiles, ALinkOrDirectoryAtTheLockNameRefusesTheLock) {
  std::string up = dir + "/UP.TXT";
  std::string lock_file = up + ".lck";
  std::string victim = dir + "/victim";
  enum Kind { DANGLING_LINK, LINK_TO_A_FILE, DIRECTORY, FIFO };
  for (Kind kind : {DANGLING_LINK, LINK_TO_A_FILE, DIRECTORY, FIFO}) {
    SCOPED_TRACE(kind);
    // Each round starts without the victim, so in the DANGLING_LINK round a file found there could
    // only have come through the link.
    unlink(victim.c_str());
    if (kind == LINK_TO_A_FILE) put_file(victim, "victim");
    if (kind == DANGLING_LINK || kind == LINK_TO_A_FILE) {
      ASSERT_EQ(symlink(victim.c_str(), lock_file.c_str()), 0);
    }
    if (kind == DIRECTORY) {
      ASSERT_EQ(mkdir(lock_file.c_str(), 0700), 0);
    }
    if (kind == FIFO) {
      ASSERT_EQ(mkfifo(lock_file.c_str(), 0600), 0);
    }
    EXPECT_EQ(file_lock_acquire(up.c_str()), FileLock::BUSY);
    if (kind == DANGLING_LINK) {
      EXPECT_NE(access(victim.c_str(), F_OK), 0) << "nothing made";
    } else if (kind == LINK_TO_A_FILE) {
      EXPECT_EQ(file_bytes(victim), "victim");
    }
    struct stat st;
    ASSERT_EQ(lstat(lock_file.c_str(), &st), 0) << "left as it stands";
    if (kind == DIRECTORY) {
      rmdir(lock_file.c_str());
    } else {
      unlink(lock_file.c_str());
    }
  }
  EXPECT_EQ(file_lock_acquire(up.c_str()), FileLock::TAKEN);
  file_lock_release(up.c_str());
}

// Every way out removes the lock files: the end of the program, and a
// fatal signal (the handler's step), in the process that made them only.
TEST_F(SharedFiles, EveryWayOutRemovesTheLockFiles) {
  std::string up = dir + "/UP.TXT", member = dir + "/ID.DAT";
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    pid_t child = fork();
    if (child == 0) {
      if (file_lock_acquire(up.c_str()) != FileLock::TAKEN) _exit(2);
      if (file_lock_acquire(member.c_str()) != FileLock::TAKEN) _exit(2);
      pid_t grandchild = fork();  // a child process of ours removes nothing
      if (grandchild == 0) {
        file_lock_remove_now();
        file_lock_release_all();
        _exit(0);
      }
      // The grandchild must be finished before the check, or the file might be there only because
      // it had not run yet. Exit 3 means the lock file was gone too early, exit 2 that a lock was
      // not taken.
      waitpid(grandchild, nullptr, 0);
      if (access((up + ".lck").c_str(), F_OK) != 0) _exit(3);
      if (way == 0) {
        file_lock_release_all();
      } else {
        file_lock_remove_now();
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The kernel ends a flock at exit but does not delete the file, so its absence shows that the
    // call in the child removed it.
    EXPECT_NE(access((up + ".lck").c_str(), F_OK), 0);
    EXPECT_NE(access((member + ".lck").c_str(), F_OK), 0);
  }
}

}  // namespace
