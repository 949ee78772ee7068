// The shell escape and the child command, run with real child processes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/screen.h"
#include "platform/emm.h"
#include "platform/terminal.h"
#include "reader/actions.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/scratch.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

class ChildProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    std::snprintf(start_directory, sizeof start_directory, "%s",
                  dir_.c_str());
    saved_processor_ = command_processor;
  }
  void TearDown() override {
    command_processor = saved_processor_;
    fs::current_path(saved_cwd_);
    start_directory[0] = '\0';
  }
  // A stand-in command processor: interactively it notes where it ran
  // and leaves a marker; with -c it runs the command like /bin/sh.
  void make_test_shell() {
    shell_ = (dir_ / "testshell").string();
    std::ofstream out(shell_);
    out << "#!/bin/sh\n"
           "if [ \"$1\" = -c ]; then exec /bin/sh -c \"$2\"; fi\n"
           "pwd > '" << (dir_ / "where").string() << "'\n"
           "echo ran > '" << (dir_ / "marker").string() << "'\n"
           "cd /\n"
           "exit 3\n";
    out.close();
    fs::permissions(shell_, fs::perms::owner_all);
    command_processor = shell_.c_str();
  }
  ScratchDir scratch_{"actions"};
  fs::path dir_ = scratch_.bare();
  fs::path saved_cwd_;
  std::string shell_;
  const char* saved_processor_ = nullptr;
};

TEST_F(ChildProcessTest, ShellRunsAfterTheNoticeAndTheStateComesBack) {
  make_test_shell();
  emm_configure(true, 0x40, 64);
  ASSERT_NE(ems_open(), -1);
  ems_map(0);
  fs::current_path("/");  // the directory the member wandered off to
  long calls_before = emm_calls();

  settings.MACHINE = PC98;
  settings.LINE = 25;
  screen_reset();
  put_text(1, 5, "title list", ATTR_NORMAL);
  run_shell(0);

  // The console was erased and the notice written near its top before the
  // shell ran; the shell ran where the member had gone.
  EXPECT_EQ(screen_row_text(2).rfind("EXIT と入力すると TAMU に戻ります(^^)", 0),
            0u) << screen_row_text(2);
  EXPECT_EQ(screen_row_text(1).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(screen_row_text(5).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(file_bytes(dir_ / "where"), "/\n");
  // Afterwards the cursor is hidden again.
  EXPECT_FALSE(screen_cursor_shown());
  EXPECT_TRUE(fs::exists(dir_ / "marker"));
  // Back in the start-up directory, and window 0 really mapped again
  // although it was mapped before the shell.
  EXPECT_EQ(fs::current_path(), dir_);
  EXPECT_EQ(ems_mapped, 0);
  EXPECT_GT(emm_calls(), calls_before);
  ems_close();
  emm_configure(false, 0, 0);
}

TEST_F(ChildProcessTest, ShellThatCannotStartLeavesTheReaderUsable) {
  command_processor = nullptr;
  fs::current_path("/");
  run_shell(-1);
  EXPECT_EQ(fs::current_path(), dir_);

  std::string missing = (dir_ / "no-such-shell").string();
  command_processor = missing.c_str();
  run_shell(-1);
  EXPECT_EQ(fs::current_path(), dir_);
}

TEST_F(ChildProcessTest, ChildCommandGetsOutsideNamesAsSingleWords) {
  make_test_shell();
  NetDefinition net{};
  std::string out_file = (dir_ / "args").string();
  std::snprintf(net.CHILD_P, sizeof net.CHILD_P,
                "printf '[%%s]\\n' $U $l > %s", out_file.c_str());
  std::snprintf(net.UPFILE, sizeof net.UPFILE, "it's a;b $(x).txt");
  std::snprintf(net.log_directory, sizeof net.log_directory, "/my logs/");
  fs::current_path("/");
  run_child_program(&net, "0101.LOG");
  EXPECT_EQ(file_bytes(out_file), "[it's a;b $(x).txt]\n[/my logs/0101.LOG]\n");
  EXPECT_EQ(fs::current_path(), dir_);
}

}  // namespace
