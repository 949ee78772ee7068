/*
 * Runs small shell commands and looks up made-up programs to check how exit statuses, arguments
 * and the PATH search behave for the caller.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.h"
#include "support/scratch.h"

TEST(Process, ReportsExitStatusAndFailureToStart) {
  const char* ok[] = {"sh", "-c", "exit 3", nullptr};
  EXPECT_EQ(run_program(ok), 3);
  const char* missing[] = {"ruko-no-such-program", nullptr};
  // -1 lies outside the exit statuses 0 to 255, so a failed start cannot be mistaken for a
  // program's own result.
  EXPECT_EQ(run_program(missing), -1);
  const char* empty[] = {"", nullptr};
  EXPECT_EQ(run_program(empty), -1);
  const char* none[] = {nullptr};
  EXPECT_EQ(run_command_line_with("/bin/sh", "exit 5", none), 5);
}

TEST(Process, ArgumentsReachTheChildUnchanged) {
  ScratchDir scratch("proc");
  std::string dir = scratch.bare();
  std::string out = dir + "/out";
  // sh -c takes the first argument after the script as $0, here the output file, and the rest as
  // $@. printf repeats its format for each, so "a b" gives "a b|"; a second shell parse would
  // strip the quotes round q.
  const char* argv[] = {"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out.c_str(), "a b", "'q'", ";x", nullptr};
  EXPECT_EQ(run_program(argv), 0);
  FILE* f = fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  EXPECT_EQ(std::string(buf, n), "a b|'q'|;x|");
}

// The editor check and the configuration check find a program the way
// it is started: along PATH for a bare name, only executable files.
TEST(Process, FindProgramLooksAlongPathForExecutableFiles) {
  ScratchDir scratch("find");
  std::string dir = scratch.bare();
  std::string tool = dir + "/tool", plain = dir + "/plain";
  FILE* f = fopen(tool.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  f = fopen(plain.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  ASSERT_EQ(chmod(tool.c_str(), 0700), 0);
  // A directory with mode 0700 has the execute bit too, so the mode alone would not rule it out.
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  const char* old = getenv("PATH");
  // Copied because setenv may make getenv's pointer stale.
  std::string saved = old ? old : "";
  setenv("PATH", ("/nonexistent:" + dir).c_str(), 1);
  EXPECT_EQ(find_program("tool"), tool);
  EXPECT_EQ(find_program("plain"), "") << "not executable";
  EXPECT_EQ(find_program("sub"), "") << "a directory";
  EXPECT_EQ(find_program(tool.c_str()), tool);
  EXPECT_EQ(find_program((dir + "/missing").c_str()), "");
  setenv("PATH", saved.c_str(), 1);
}
