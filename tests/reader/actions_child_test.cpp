// The child command line: "$L" and "$U" expansion and quoting.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "reader/actions.h"
#include "startup/config.h"
#include "support/scratch.h"

namespace {

NetDefinition make_net(const char* child, const char* log_dir,
                       const char* upfile) {
  NetDefinition net{};
  std::strncpy(net.CHILD_P, child, sizeof net.CHILD_P - 1);
  std::strncpy(net.log_directory, log_dir, sizeof net.log_directory - 1);
  std::strncpy(net.UPFILE, upfile, sizeof net.UPFILE - 1);
  return net;
}

std::string expand(const NetDefinition& net, const char* log_name) {
  char out[CHILD_COMMAND_SIZE];
  std::memset(out, 'x', sizeof out);
  expand_child_command(&net, log_name, out, sizeof out);
  return out;
}

struct ExpansionCase {
  const char* child;
  const char* log_dir;
  const char* log_name;
  const char* upfile;
  const char* expected;
};

// How a failing case names itself in the test output.
void PrintTo(const ExpansionCase& c, std::ostream* os) { *os << c.child; }

class ChildCommandTest : public testing::TestWithParam<ExpansionCase> {};

TEST_P(ChildCommandTest, MacrosBecomeReferencesThatFitTheirQuoting) {
  const ExpansionCase& c = GetParam();
  NetDefinition net = make_net(c.child, c.log_dir, c.upfile);
  EXPECT_EQ(expand(net, c.log_name), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildCommandTest,
    testing::Values(
        ExpansionCase{"send $U", "/log/", "0101.LOG", "UP.TXT",
                      "send \"${RUKO_U}\""},
        // Lower-case macro letters name the same macros.
        ExpansionCase{"x $l $u", "/d/", "A.LOG", "U.TXT",
                      "x \"${RUKO_L}\" \"${RUKO_U}\""},
        // Inside double quotes the reference needs none of its own.
        ExpansionCase{"echo \"$L\" \"[$U]\"", "/d/", "A.LOG", "U.TXT",
                      "echo \"${RUKO_L}\" \"[${RUKO_U}]\""},
        // Inside single quotes the quote is closed around it.
        ExpansionCase{"echo '$L' 'a$Ub'", "/d/", "A.LOG", "U.TXT",
                      "echo ''\"${RUKO_L}\"'' 'a'\"${RUKO_U}\"'b'"},
        // A quote inside the other kind of quotes changes nothing.
        ExpansionCase{"e \"it's $L\" 'say \"$U'", "/d/", "A.LOG", "U",
                      "e \"it's ${RUKO_L}\" 'say \"'\"${RUKO_U}\"''"},
        // Escaped quotes and dollars are the command processor's own.
        ExpansionCase{"e \\\"$L \\$U \"a\\\"$L\"", "/d/", "A.LOG", "U",
                      "e \\\"\"${RUKO_L}\" \\$U \"a\\\"${RUKO_L}\""},
        ExpansionCase{"e $'\\'$L'", "/d/", "A.LOG", "U",
                      "e $'\\''\"${RUKO_L}\"$''"},
        // No macros: the command is run as written.
        ExpansionCase{"echo done; ls | wc", "/d/", "A.LOG", "U.TXT",
                      "echo done; ls | wc"},
        // A lone dollar at the end and unknown macros stay as they are.
        ExpansionCase{"cost 5$", "/d/", "A.LOG", "U.TXT", "cost 5$"},
        ExpansionCase{"$x $$U", "/d/", "A.LOG", "U.TXT",
                      "$x $\"${RUKO_U}\""}));

// The values travel in the environment, never in the command line.
TEST(ChildCommand, EnvironmentHoldsTheExactPaths) {
  NetDefinition net = make_net("v $L", "/my logs/", "it's $(x).txt");
  std::string log_entry, upload_entry;
  child_command_environment(&net, "SOYO$(touch X).LOG", log_entry, upload_entry);
  EXPECT_EQ(log_entry, "RUKO_L=/my logs/SOYO$(touch X).LOG");
  EXPECT_EQ(upload_entry, "RUKO_U=it's $(x).txt");
  // No log directory: the bare log name.
  NetDefinition bare = make_net("v $L", "", "U");
  child_command_environment(&bare, "B.LOG", log_entry, upload_entry);
  EXPECT_EQ(log_entry, "RUKO_L=B.LOG");
}

// Runs the expanded command through /bin/sh with the environment the
// program gives it, and returns what it printed.
std::string run_through_shell(const char* shell, const char* child, const char* log_dir,
                              const char* log_name, const char* upfile,
                              const std::string& dir) {
  NetDefinition net = make_net(child, log_dir, upfile);
  char command[CHILD_COMMAND_SIZE];
  if (!build_child_command(&net, log_name, command, sizeof command)) return "(too long)";
  std::string log_entry, upload_entry;
  child_command_environment(&net, log_name, log_entry, upload_entry);
  std::string script = "cd '" + dir + "' && " + command;
  pid_t pid = fork();
  if (pid == 0) {
    putenv(const_cast<char*>(log_entry.c_str()));
    putenv(const_cast<char*>(upload_entry.c_str()));
    execl(shell, shell, "-c", script.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::FILE* f = std::fopen((dir + "/out").c_str(), "rb");
  std::string text;
  if (f) {
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// Hostile names reach the child whole, whatever quoting CHILD_P uses,
// and nothing in them runs.
TEST(ChildCommand, HostileNamesReachTheChildExactly) {
  ScratchDir scratch("child");
  std::string dir = scratch.bare();
  const char* names[] = {"SOYO$(touch PWNED).LOG", "SO YO it's \"q\".LOG",
                         "a`touch PWNED`b.LOG", "x';touch PWNED;'.LOG",
                         "s\\\"$HOME\\'.LOG"};
  const char* commands[] = {
      "printf '[%s]\\n' \"$L\" \"$U\" > out",
      "printf '[%s]\\n' '$L' '$U' > out",
      "printf '[%s]\\n' $L $U > out",
      "printf '[%s]\\n' \"<$L>\" '<$U>' > out",
  };
  std::vector<const char*> shells = {"/bin/sh"};
  if (access("/bin/bash", X_OK) == 0) shells.push_back("/bin/bash");
  for (const char* shell : shells) {
    for (const char* name : names) {
      for (const char* command : commands) {
        SCOPED_TRACE(std::string(shell) + ": " + command + " with " + name);
        std::remove((dir + "/out").c_str());
        std::string upfile = std::string("up ") + name;
        std::string text = run_through_shell(shell, command, "/d ir/", name, upfile.c_str(), dir);
        bool angled = std::strstr(command, "<") != nullptr;
        std::string l = std::string("/d ir/") + name, u = upfile;
        if (angled) l = "<" + l + ">", u = "<" + u + ">";
        EXPECT_EQ(text, "[" + l + "]\n[" + u + "]\n");
        EXPECT_NE(access((dir + "/PWNED").c_str(), F_OK), 0);
      }
    }
  }
  std::remove((dir + "/out").c_str());
  rmdir(dir.c_str());
}

// bash's $'...' quoting is closed and opened again around a macro.
TEST(ChildCommand, AnsiQuotingOfBashKeepsTheExactPath) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  ScratchDir scratch("child");
  std::string dir = scratch.bare();
  std::string text = run_through_shell("/bin/bash", "printf '[%s]\\n' $'<\\t$L>' > out", "/d/",
                                       "it's $(touch PWNED).LOG", "U", dir);
  EXPECT_EQ(text, "[<\t/d/it's $(touch PWNED).LOG>]\n");
  EXPECT_NE(access((dir + "/PWNED").c_str(), F_OK), 0);
  std::remove((dir + "/out").c_str());
  rmdir(dir.c_str());
}

TEST(ChildCommand, RefusesAnExpansionThatDoesNotFit) {
  std::string child;
  for (int i = 0; i < 63; i++) child += "$U";
  NetDefinition net = make_net(child.c_str(), "/d/", "u");
  char out[CHILD_COMMAND_SIZE];
  // 63 references of 11 bytes: 693 bytes, more than the buffer holds.
  EXPECT_FALSE(build_child_command(&net, "A.LOG", out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_EQ(expand(net, "A.LOG"), "");
}

TEST(ChildCommand, FillsTheBufferExactly) {
  NetDefinition net = make_net("abc $U", "/d/", "u");
  char out[20];  // abc "${RUKO_U}" is 15 bytes
  EXPECT_TRUE(build_child_command(&net, "A.LOG", out, 16));
  EXPECT_STREQ(out, "abc \"${RUKO_U}\"");
  EXPECT_FALSE(build_child_command(&net, "A.LOG", out, 15));
}

TEST(ChildCommand, UnterminatedFieldsAreBounded) {
  NetDefinition net{};
  std::memset(net.CHILD_P, 'c', sizeof net.CHILD_P);
  std::memset(net.log_directory, 'd', sizeof net.log_directory);
  char out[CHILD_COMMAND_SIZE];
  ASSERT_TRUE(build_child_command(&net, "L", out, sizeof out));
  EXPECT_EQ(std::strlen(out), sizeof net.CHILD_P);
}

}  // namespace
