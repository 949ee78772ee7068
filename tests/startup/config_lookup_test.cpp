// Where the configuration is looked for: beside the program, then
// $RUKO_CONFIG, then the XDG place; the first that exists is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "startup/options.h"
#include "startup/startup.h"
#include "support/scratch.h"

namespace {

class ConfigLookup : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("RUKO_CONFIG");
    setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
    setenv("HOME", (dir + "/home").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("RUKO_CONFIG");
    unsetenv("XDG_CONFIG_HOME");
  }
  void touch(const std::string& path) {
    std::string command = "mkdir -p \"$(dirname '" + path + "')\" && touch '" + path + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  ScratchDir scratch{"lookup"};
  std::string dir = scratch.bare();
};

TEST_F(ConfigLookup, OwnPlacesWhenNoneIsBesideTheProgram) {
  std::string own = dir + "/own.cfg", xdg = dir + "/xdg/ruko/ruko.cfg";
  touch(own);
  touch(xdg);
  setenv("RUKO_CONFIG", own.c_str(), 1);
  find_configuration(nullptr);
  EXPECT_EQ(std::string(config_path), own);
  unsetenv("RUKO_CONFIG");
  find_configuration(nullptr);
  EXPECT_EQ(std::string(config_path), xdg);
  // RUKO_CONFIG naming a missing file: the next place is taken.
  setenv("RUKO_CONFIG", (dir + "/missing.cfg").c_str(), 1);
  find_configuration(nullptr);
  EXPECT_EQ(std::string(config_path), xdg);
}

// A directory is no configuration file: RUKO_CONFIG naming the
// directory the file is in is passed over, not read as an empty file
// (which would start one default net on every *.log of the directory).
TEST_F(ConfigLookup, DirectoryIsNoConfigurationFile) {
  std::string xdg = dir + "/xdg/ruko/ruko.cfg";
  touch(xdg);
  setenv("RUKO_CONFIG", (dir + "/xdg/ruko").c_str(), 1);
  find_configuration(nullptr);
  EXPECT_EQ(std::string(config_path), xdg);
  ASSERT_EQ(mkdir((dir + "/xdg/ruko/ruko.cfg.d").c_str(), 0755), 0);
  setenv("RUKO_CONFIG", (dir + "/xdg/ruko/ruko.cfg.d").c_str(), 1);
  ASSERT_EQ(unlink(xdg.c_str()), 0);
  ASSERT_EQ(mkdir(xdg.c_str(), 0755), 0);
  find_configuration(nullptr);
  EXPECT_EQ(std::string(config_path), configuration_places()[0]);  // nothing found
}

TEST_F(ConfigLookup, HomeConfigWhenXdgIsUnset) {
  unsetenv("XDG_CONFIG_HOME");
  std::string home = dir + "/home/.config/ruko/ruko.cfg";
  touch(home);
  find_configuration(nullptr);
  EXPECT_EQ(std::string(config_path), home);
  EXPECT_EQ(user_configuration_path(), home);
}

TEST_F(ConfigLookup, NothingFoundListsEveryPlace) {
  setenv("RUKO_CONFIG", (dir + "/missing.cfg").c_str(), 1);
  find_configuration(nullptr);
  const std::vector<std::string>& places = configuration_places();
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(std::string(config_path), places[0]);  // beside the program
  EXPECT_EQ(places[0].substr(places[0].size() - 4), ".cfg");
  EXPECT_EQ(places[1], dir + "/missing.cfg");
  EXPECT_EQ(places[2], dir + "/xdg/ruko/ruko.cfg");
  EXPECT_EQ(user_configuration_path(), dir + "/missing.cfg");
}

// --init never writes over a file, and makes the directories it needs.
TEST_F(ConfigLookup, StarterIsWrittenOnceAndWhole) {
  std::string path = dir + "/a/b/ruko.cfg";
  EXPECT_EQ(write_starter_configuration(path), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  off_t size = st.st_size;
  struct stat demo;
  ASSERT_EQ(stat(RUKO_SOURCE_DIR "/examples/ruko.cfg", &demo), 0);
  EXPECT_GT(size, demo.st_size);
  EXPECT_EQ(write_starter_configuration(path), 1);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
}

}  // namespace

namespace {

// Which locales get the UTF-8-only notice: any named encoding but UTF-8;
// the plain C locale says nothing about the terminal and gets none.
TEST(LocaleNotice, NamesTheEncodingsThatAreNotUtf8) {
  struct Case {
    const char* lang;
    const char* codeset;
  };
  const Case cases[] = {
      {"C.UTF-8", ""}, {"C", ""}, {"POSIX", ""}, {"ja_JP.SJIS", "SJIS"},
      {"ja_JP.eucJP@nothing", "eucJP"}, {"xx_YY.utf8", ""},
  };
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  for (const Case& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(non_utf8_locale_codeset(), c.codeset) << c.lang;
  }
  setenv("LANG", "C.UTF-8", 1);
}

}  // namespace
