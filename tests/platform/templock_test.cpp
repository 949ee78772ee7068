#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/templock.h"
#include "support/scratch.h"

namespace {

std::string fresh_dir() {
  char tmpl[] = "/tmp/ruko_lock_XXXXXX";
  return std::string(mkdtemp(tmpl)) + "/";
}

// What another process gets when it asks for the lock now.
int result_in_child(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) _exit(temp_lock_acquire(dir.c_str()));
  int status = 0;
  waitpid(pid, &status, 0);
  return WEXITSTATUS(status);
}

}  // namespace

TEST(TempLock, ASecondProgramOnTheSameDirectoryIsRefused) {
  std::string dir = fresh_dir();
  std::string lock = dir + "ruko.lck";
  ASSERT_EQ(temp_lock_acquire(dir.c_str()), LOCK_TAKEN);
  struct stat st;
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(result_in_child(dir), LOCK_HELD);
  // The child's end did not take the holder's file away.
  EXPECT_EQ(access(lock.c_str(), F_OK), 0);
  temp_lock_release();
  EXPECT_NE(access(lock.c_str(), F_OK), 0) << "the lock file is removed at the end";
  EXPECT_EQ(result_in_child(dir), LOCK_TAKEN);
  unlink(lock.c_str());  // the child was killed in effect: no clean end
  rmdir(dir.c_str());
}

TEST(TempLock, APlantedLinkIsNeverFollowed) {
  std::string dir = fresh_dir();
  std::string target = dir + "target";
  ASSERT_EQ(symlink(target.c_str(), (dir + "ruko.lck").c_str()), 0);
  EXPECT_EQ(temp_lock_acquire(dir.c_str()), LOCK_NOT_A_FILE);
  EXPECT_NE(access(target.c_str(), F_OK), 0) << "nothing was created through the link";
  unlink((dir + "ruko.lck").c_str());
  ASSERT_EQ(mkdir((dir + "ruko.lck").c_str(), 0700), 0);
  EXPECT_EQ(temp_lock_acquire(dir.c_str()), LOCK_NOT_A_FILE);
  rmdir((dir + "ruko.lck").c_str());
  rmdir(dir.c_str());
}

TEST(TempLock, ALockFileOfAnotherUserIsReportedAsSuch) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  std::string dir = fresh_dir();
  std::string lock = dir + "ruko.lck";
  ASSERT_EQ(temp_lock_acquire(dir.c_str()), LOCK_TAKEN);
  temp_lock_release();
  FILE* f = fopen(lock.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
  EXPECT_EQ(temp_lock_acquire(dir.c_str()), LOCK_OTHER_USER);
  unlink(lock.c_str());
  rmdir(dir.c_str());
}

// The lock file is removed at every end, so a program may open the old
// file just before its holder removes it.  Many programs taking and
// giving back the lock at once must still never hold it together.
TEST(TempLock, NeverHeldTwiceWhileHoldersComeAndGo) {
  std::string dir = fresh_dir();
  std::string inside = dir + "holder";
  std::vector<pid_t> children;
  for (int c = 0; c < 6; c++) {
    pid_t pid = fork();
    if (pid == 0) {
      int taken = 0;
      for (int round = 0; round < 200 && taken < 20; round++) {
        if (temp_lock_acquire(dir.c_str()) != LOCK_TAKEN) continue;
        taken++;
        int fd = open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) _exit(3);  // somebody else holds it as well
        close(fd);
        usleep(200);
        unlink(inside.c_str());
        temp_lock_release();
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "two holders at once";
  }
  EXPECT_NE(access((dir + "ruko.lck").c_str(), F_OK), 0);
  rmdir(dir.c_str());
}
