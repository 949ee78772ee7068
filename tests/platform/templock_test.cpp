#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/templock.h"
#include "support/scratch.h"

TEST(TempLock, ASecondProgramOnTheSameDirectoryIsRefused) {
  ScratchDir scratch("lock");
  std::string dir = scratch.path();
  ASSERT_TRUE(temp_lock_acquire(dir.c_str()));
  pid_t pid = fork();
  if (pid == 0) _exit(temp_lock_acquire(dir.c_str()) ? 0 : 7);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 7);
  temp_lock_release();
  pid = fork();
  if (pid == 0) _exit(temp_lock_acquire(dir.c_str()) ? 0 : 7);
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
