// Path values in the file system's spelling, and the configuration's
// text as the readers take it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "startup/config.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

// The test directory's names: 通信ログ as the file system spells it
// (UTF-8) and as ruko.cfg writes it (Shift_JIS).
const std::string LOG_UTF8 = reinterpret_cast<const char*>(u8"通信ログ");
const std::string LOG_SJIS = "通信ログ";

struct PathCase {
  const char* name;
  std::string value;     // relative to the scratch directory unless it starts with ~ or $
  bool written_utf8;
  bool pattern;
  std::string expected;  // relative to the scratch directory ("~" for the home)
  PathSpelling how;
};

TEST(ConfigPaths, SpellingRules) {
  ScratchDir dir("paths");
  ASSERT_EQ(mkdir(dir.at(LOG_UTF8).c_str(), 0700), 0);              // only the UTF-8 name
  ASSERT_EQ(mkdir(dir.at("both").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.at("both/" + LOG_UTF8).c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.at("both/" + LOG_SJIS).c_str(), 0700), 0);   // and the Shift_JIS one
  ASSERT_EQ(mkdir(dir.at("sjis").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.at("sjis/" + LOG_SJIS).c_str(), 0700), 0);   // only the Shift_JIS name
  ASSERT_EQ(mkdir(dir.at("home").c_str(), 0700), 0);
  const std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", dir.at("home/").c_str(), 1);  // a trailing slash is no part of it
  const PathCase cases[] = {
      {"ascii as written", "UP.TXT", false, false, "UP.TXT", PATH_AS_WRITTEN},
      {"pattern into the UTF-8 directory", LOG_SJIS + "/*.LOG", false, true, LOG_UTF8 + "/*.LOG", PATH_CONVERTED},
      {"both exist: as written", "both/" + LOG_SJIS + "/*.LOG", false, true, "both/" + LOG_SJIS + "/*.LOG", PATH_AS_WRITTEN},
      {"only the Shift_JIS one", "sjis/" + LOG_SJIS + "/UP.TXT", false, false, "sjis/" + LOG_SJIS + "/UP.TXT", PATH_AS_WRITTEN},
      {"new file in the UTF-8 directory", LOG_SJIS + "/UP.TXT", false, false, LOG_UTF8 + "/UP.TXT", PATH_CONVERTED},
      {"new file, neither directory: UTF-8", "none/" + LOG_SJIS + "/UP.TXT", false, false, "none/" + LOG_UTF8 + "/UP.TXT", PATH_AS_WRITTEN},
      {"new file, both directories: UTF-8", "both/" + LOG_SJIS + "/UP.TXT", false, false, "both/" + LOG_UTF8 + "/UP.TXT", PATH_AS_WRITTEN},
      {"UTF-8 file: as written is UTF-8", LOG_SJIS + "/*.LOG", true, true, LOG_UTF8 + "/*.LOG", PATH_AS_WRITTEN},
      {"UTF-8 file, only Shift_JIS there", "sjis/" + LOG_SJIS + "/UP.TXT", true, false, "sjis/" + LOG_SJIS + "/UP.TXT", PATH_CONVERTED},
      {"leading ~/", "~/up/UP.TXT", false, false, "~/up/UP.TXT", PATH_AS_WRITTEN},
      {"leading $HOME/", "$HOME/UP.TXT", false, false, "~/UP.TXT", PATH_AS_WRITTEN},
      {"~ elsewhere stays", "up/~UP.TXT", false, false, "up/~UP.TXT", PATH_AS_WRITTEN},
      {"~user stays", "~me/UP.TXT", false, false, "~me/UP.TXT", PATH_AS_WRITTEN},
  };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathSpelling how;
    std::string got = resolve_path_value(c.value, c.written_utf8, c.pattern, &how);
    std::string want = c.expected[0] == '~' && c.expected[1] == '/' ? dir.at("home") + c.expected.substr(1) : c.expected;
    EXPECT_EQ(got, want);
    EXPECT_EQ(how, c.how);
  }
  unsetenv("HOME");
  PathSpelling how;
  EXPECT_EQ(resolve_path_value("~/UP.TXT", false, false, &how), "~/UP.TXT") << "no HOME: as written";
  ASSERT_EQ(chdir(cwd), 0);
  if (!old_home.empty()) setenv("HOME", old_home.c_str(), 1);
}

struct TextCase {
  const char* name;
  std::string bytes;
  std::string text;  // Shift_JIS, LF
  bool from_utf8;
  int nul_line;
};

TEST(ConfigText, EncodingLineEndsAndNul) {
  ScratchDir dir("cfgtext");
  const TextCase cases[] = {
      {"Shift_JIS stays", "NETNAME = そよかぜ\r\n", "NETNAME = そよかぜ\n", false, 0},
      {"UTF-8 is converted", reinterpret_cast<const char*>(u8"NETNAME = そよかぜ\r\n"), "NETNAME = そよかぜ\n", true, 0},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" "A = 1\r\n", "A = 1\n", true, 0},
      // そよかぜ本館 in UTF-8 is valid Shift_JIS as well; mixed with a
      // Shift_JIS line the file is Shift_JIS
      {"mixed is Shift_JIS", std::string(reinterpret_cast<const char*>(u8"X = 本館\r\n")) + "Y = 本館\r\n",
       std::string(reinterpret_cast<const char*>(u8"X = 本館\n")) + "Y = 本館\n", false, 0},
      {"ASCII only", "LINE = 25\r\n", "LINE = 25\n", false, 0},
      {"a last CR is a line end", "EDITOR = x\r", "EDITOR = x", false, 0},
      {"a lone CR inside stays", "A = x\ry\r\n", "A = x\ry\n", false, 0},
      {"Ctrl-Z ends it", "A = 1\r\n\x1A" "B = 2\r\n", "A = 1\n", false, 0},
      {"a NUL is found with its line", std::string("A = 1\r\nEDITOR = v\0i\r\n", 20), std::string("A = 1\nEDITOR = v\0i\n", 18), false, 2},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.at("ruko.cfg");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    fclose(f);
    ConfigText text;
    int error = 0;
    ASSERT_EQ(load_configuration_text(path.c_str(), text, &error), CONFIG_LOADED);
    EXPECT_EQ(text.text, c.text);
    EXPECT_EQ(text.from_utf8, c.from_utf8);
    EXPECT_EQ(text.nul_line, c.nul_line);
  }
}

// The pieces are the lines with their line feeds, a line over 511 bytes
// in 511-byte pieces counted as one line.
TEST(ConfigText, PiecesKeepLineNumbers) {
  std::string text = "A\n" + std::string(600, 'x') + "\nB";
  std::vector<std::pair<int, size_t>> got;
  for_each_configuration_piece(text, [&](std::string_view p, int line, bool) { got.push_back({line, p.size()}); });
  const std::vector<std::pair<int, size_t>> want = {{1, 2}, {2, 511}, {2, 90}, {3, 1}};
  EXPECT_EQ(got, want);
}

}  // namespace
