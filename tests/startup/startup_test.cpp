// Start-up paths, the /ne switch, the argument count and the two ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "startup/config.h"
#include "startup/startup.h"

namespace {

// Saves and restores the environment variables start-up looks at.
class StartupTest : public ::testing::Test {
 protected:
  const std::vector<std::string> names = {"TMP", "TEMP", "COMSPEC", "SHELL"};
  // Entries line up with names by index. The flag keeps an unset variable apart from one set to an
  // empty string, because TearDown has to unset the first and set the second.
  std::vector<std::pair<bool, std::string>> saved;

  void SetUp() override {
    for (auto& n : names) {
      const char* v = getenv(n.c_str());
      // The value is copied into a string before unsetenv, since the pointer from getenv may not
      // outlive a change to the environment.
      saved.emplace_back(v != nullptr, v ? v : "");
      unsetenv(n.c_str());
    }
    // These settings are globals that outlive a test, so a value left by one test would otherwise
    // reach the next.
    reset_configuration();
    console_started = false;
    no_expanded_memory = true;
  }
  void TearDown() override {
    for (size_t i = 0; i < names.size(); i++) {
      if (saved[i].first) setenv(names[i].c_str(), saved[i].second.c_str(), 1);
      else unsetenv(names[i].c_str());
    }
  }
  std::string cwd() {
    char buf[PATH_BUFFER];
    return getcwd(buf, sizeof buf) ? buf : "";
  }
};

// TMP wins over TEMP, an empty value counts as unset, and the current directory is the last
// resort. A final slash is added when it is missing: "/var/tmp/ruko" gives "/var/tmp/ruko/" and
// the index path "/var/tmp/ruko/rukottl.rkd".
TEST_F(StartupTest, TempDirectoryRules) {
  struct Case {
    const char* tmp;
    const char* temp;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/var/tmp/ruko/", nullptr, "/var/tmp/ruko/"},
      {"/var/tmp/ruko", nullptr, "/var/tmp/ruko/"},
      {"/var/tmp/a", "/var/tmp/b", "/var/tmp/a/"},
      {nullptr, "/var/tmp/b", "/var/tmp/b/"},
      {"", "/var/tmp/b", "/var/tmp/b/"},
      {nullptr, nullptr, cwd() + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TMP=") + (c.tmp ? c.tmp : "(unset)") + " TEMP=" + (c.temp ? c.temp : "(unset)"));
    // SetUp runs once for the whole table, so both variables are set or unset per row; otherwise a
    // null row would still see the previous row's value.
    if (c.tmp) setenv("TMP", c.tmp, 1);
    else unsetenv("TMP");
    if (c.temp) setenv("TEMP", c.temp, 1);
    else unsetenv("TEMP");
    derive_directories();
    EXPECT_EQ(std::string(temp_directory), c.expected);
    EXPECT_EQ(std::string(title_index_path), c.expected + "rukottl.rkd");
    EXPECT_EQ(std::string(start_directory), cwd());
  }
}

// The settings pile up on purpose: SHELL is still set when COMSPEC is added, so the last check
// shows that COMSPEC takes precedence.
TEST_F(StartupTest, CommandProcessorFallsBack) {
  derive_directories();
  EXPECT_STREQ(command_processor, "/bin/sh");
  setenv("SHELL", "/bin/bash", 1);
  derive_directories();
  EXPECT_STREQ(command_processor, "/bin/bash");
  setenv("COMSPEC", "/usr/bin/dash", 1);
  derive_directories();
  EXPECT_STREQ(command_processor, "/usr/bin/dash");
}

// An extension is replaced by ".cfg" when the file name has one, and otherwise ".cfg" is appended.
// A dot in a directory ("ruko.d") or at the start of the name (".ruko") does not begin an
// extension.
TEST_F(StartupTest, ConfigPathFollowsTheProgramFile) {
  struct Case {
    const char* program;
    const char* expected;
  };
  const Case cases[] = {
      {"/work/build/ruko", "/work/build/ruko.cfg"},
      {"A:/TOOLS/RUKO.EXE", "A:/TOOLS/RUKO.cfg"},
      {"/opt/ruko.d/ruko", "/opt/ruko.d/ruko.cfg"},
      {"/home/m/.ruko", "/home/m/.ruko.cfg"},
      {"ruko", "ruko.cfg"},
  };
  for (const Case& c : cases) {
    set_config_path_from(c.program);
    EXPECT_STREQ(config_path, c.expected) << c.program;
  }
  // The path comes from the running program and not from the argument, so this test binary has to
  // be called test_startup. "/test_startup.cfg" is 17 characters long, hence the substr.
  derive_config_path("ignored");
  std::string own = config_path;
  EXPECT_EQ(own.substr(own.size() - 17), "/test_startup.cfg");
}

// The switch takes '/' or '-', ignores case, may stand at any position and must match as a whole,
// so "/new" and "-n" do not count.
TEST_F(StartupTest, NoExpandedMemorySwitch) {
  struct Case {
    std::vector<const char*> args;
    bool expected;
  };
  const std::vector<Case> cases = {
      {{"/ne"}, true},  {{"-NE"}, true},           {{"/Ne"}, true},   {{"-ne", "LOG1.LOG"}, true},
      {{"/new"}, false}, {{"ne"}, false},          {{"-n"}, false},   {{"LOG1.LOG", "/NE"}, true},
      {{}, false},       {{"/x", "LOG.LOG"}, false},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("ruko")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    // argv ends with a null pointer as it does in main, and the count leaves it out: "-ne
    // LOG1.LOG" makes four entries and a count of 3.
    argv.push_back(nullptr);
    EXPECT_EQ(scan_no_ems_switch(static_cast<int>(argv.size()) - 1, argv.data()), c.expected)
        << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

using StartupDeathTest = StartupTest;

// Up to two arguments the check returns and start-up carries on (the
// child gets to its own exit code 0 instead of the check's exit code 1).
TEST_F(StartupDeathTest, TwoArgumentsAreAccepted) {
  // The count includes the program name, so 1 means no arguments and 3 means two. The statement
  // runs in a child process, which is why _Exit does not end the test run.
  EXPECT_EXIT(
      {
        refuse_extra_arguments(1);
        refuse_extra_arguments(3);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, ThreeArgumentsEnd) {
  EXPECT_EXIT(refuse_extra_arguments(4), ::testing::ExitedWithCode(1), "");
}

TEST_F(StartupDeathTest, TempDirectoryTooLongEnds) {
  setenv("TMP", ("/" + std::string(300, 't')).c_str(), 1);
  EXPECT_EXIT(derive_directories(), ::testing::ExitedWithCode(1), "");
}

TEST_F(StartupDeathTest, ProgramPathTooLongEnds) {
  // The path is already 261 characters long before ".cfg" is added.
  std::string program = "/" + std::string(260, 'p');
  EXPECT_EXIT(set_config_path_from(program.c_str()), ::testing::ExitedWithCode(1), "");
}

// A start in a directory that was removed says so, instead of calling
// the name too long.
TEST_F(StartupDeathTest, DeletedCurrentDirectoryIsNamedAsTheCause) {
  std::string here = cwd();
  char tmpl[] = "/tmp/ruko-gone-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string expected = reinterpret_cast<const char*>(u8"カレントディレクトリがもうありません");
  EXPECT_EXIT(
      {
        if (chdir(tmpl) != 0 || rmdir(tmpl) != 0) _exit(9);
        derive_directories();
      },
      ::testing::ExitedWithCode(1), expected);
  rmdir(tmpl);
  // The chdir happened in the child, so this process must still be where it started.
  ASSERT_EQ(cwd(), here);
}

// Other users may not be able to plant files in the work directory: one
// they can write into is refused unless it has the sticky bit.
TEST_F(StartupDeathTest, TempDirectoryOthersCanWriteIntoIsRefused) {
  char tmpl[] = "/tmp/ruko-shared-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("TMP", tmpl, 1);
  // One call is enough, because the rows below change the directory's mode and not its path.
  derive_directories();
  struct Case {
    mode_t mode;
    bool refused;
  };
  // 0703 gives write permission to others but not to the group, and that alone is enough to be
  // refused. 01777 is as open as 0777 but passes because of the sticky bit.
  const Case cases[] = {{0700, false}, {0755, false}, {01777, false}, {0777, true}, {0703, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(chmod(tmpl, c.mode), 0);
    if (c.refused) {
      std::string expected = reinterpret_cast<const char*>(u8"他のユーザーも書き込めます");
      EXPECT_EXIT(refuse_shared_temp_directory(), ::testing::ExitedWithCode(1), expected + "(.|\n)*" + tmpl);
    } else {
      // This call runs in the test process itself, so a wrong refusal would end the whole test
      // program.
      refuse_shared_temp_directory();
    }
  }
  // A directory another user owns is theirs to change, sticky or not.
  if (geteuid() == 0) {
    // The last row left mode 0703, which would be refused for its mode; 01777 leaves the owner as
    // the sole reason. Giving a directory away needs root, hence the geteuid check.
    ASSERT_EQ(chmod(tmpl, 01777), 0);
    ASSERT_EQ(chown(tmpl, 65534, 65534), 0);
    EXPECT_EXIT(refuse_shared_temp_directory(), ::testing::ExitedWithCode(1), tmpl);
  }
  rmdir(tmpl);
}

// Without a terminal on both ends the program would run unseen: it ends
// before it touches anything.
TEST_F(StartupDeathTest, NoTerminalEndsBeforeAnythingIsTouched) {
  // One end without a terminal is enough for a refusal, so the test is skipped only when both are
  // terminals.
  if (isatty(0) && isatty(1)) GTEST_SKIP() << "runs only without a terminal";
  std::string expected = reinterpret_cast<const char*>(u8"端末の中でしか動きません");
  EXPECT_EXIT(refuse_unusable_terminal(), ::testing::ExitedWithCode(1), expected);
}

TEST_F(StartupDeathTest, ExitCodes) {
  EXPECT_EXIT(final_exit(0), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(fatal_exit(), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(out_of_memory(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
