// The child command line: "$L" and "$U" expansion and quoting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reader/actions.h"
#include "startup/config.h"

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

class ChildCommandTest : public testing::TestWithParam<ExpansionCase> {};

TEST_P(ChildCommandTest, ExpandsMacrosAsQuotedWords) {
  const ExpansionCase& c = GetParam();
  NetDefinition net = make_net(c.child, c.log_dir, c.upfile);
  EXPECT_EQ(expand(net, c.log_name), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildCommandTest,
    testing::Values(
        ExpansionCase{"send $U", "/log/", "0101.LOG", "UP.TXT",
                      "send 'UP.TXT'"},
        ExpansionCase{"view $L", "/a/log/", "0101.LOG", "UP.TXT",
                      "view '/a/log/0101.LOG'"},
        // Lower-case macro letters name the same macros.
        ExpansionCase{"x $l $u", "/d/", "A.LOG", "U.TXT",
                      "x '/d/A.LOG' 'U.TXT'"},
        // No macros: the command is run as written.
        ExpansionCase{"echo done; ls | wc", "/d/", "A.LOG", "U.TXT",
                      "echo done; ls | wc"},
        // A lone dollar at the end and unknown macros stay as they are.
        ExpansionCase{"cost 5$", "/d/", "A.LOG", "U.TXT", "cost 5$"},
        ExpansionCase{"$x $$U", "/d/", "A.LOG", "U.TXT", "$x $'U.TXT'"},
        // Outside names cannot break out of their word.
        ExpansionCase{"up $U", "/d/", "A.LOG", "my file.txt",
                      "up 'my file.txt'"},
        ExpansionCase{"up $U", "/d/", "A.LOG", "it's.txt",
                      "up 'it'\\''s.txt'"},
        ExpansionCase{"up $U", "/d/", "A.LOG", "a;rm -rf x",
                      "up 'a;rm -rf x'"},
        ExpansionCase{"up $L", "/my logs/", "$(id).LOG", "U.TXT",
                      "up '/my logs/$(id).LOG'"},
        // No log directory: the bare log name.
        ExpansionCase{"v $L", "", "B.LOG", "U.TXT", "v 'B.LOG'"}));

TEST(ChildCommand, RefusesAnExpansionThatDoesNotFit) {
  std::string long_name(75, 'n');
  NetDefinition net =
      make_net("$U$U$U$U$U$U$U$U", "/d/", long_name.c_str());
  char out[CHILD_COMMAND_SIZE];
  // 8 words of 77 bytes: 616 bytes, more than the buffer holds.
  EXPECT_FALSE(build_child_command(&net, "A.LOG", out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_EQ(expand(net, "A.LOG"), "");
}

TEST(ChildCommand, FillsTheBufferExactly) {
  NetDefinition net = make_net("abc $U", "/d/", "u");
  char out[10];  // "abc 'u'" is 7 bytes
  EXPECT_TRUE(build_child_command(&net, "A.LOG", out, 8));
  EXPECT_STREQ(out, "abc 'u'");
  EXPECT_FALSE(build_child_command(&net, "A.LOG", out, 7));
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
