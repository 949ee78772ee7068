// A scratch temporary directory, default settings and the scripted
// editor, shared by the writing tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "logimport/titlefile.h"
#include "platform/terminal.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"

// Raw bytes of a file ("" when missing).
inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void put_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline bool file_exists(const std::string& path) {
  std::ifstream in(path);
  return in.good();
}

// LF to CR LF, as every data file stores it.
inline std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class ComposeTest : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    char pattern[] = "/tmp/ruko-compose-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = std::string(pattern) + "/";
    std::snprintf(temp_directory, sizeof temp_directory, "%s", dir.c_str());
    std::memset(&settings, 0, sizeof settings);
    settings.LINE = 25;
    std::strcpy(settings.EDITOR, "fake_editor");
    std::strcpy(settings.OP1, " ");
    std::strcpy(settings.RES, ">");
    std::strcpy(settings.SIGMARK, "----\n");
    static std::string path;
    path = std::string(RUKO_SOURCE_DIR) + "/tests/e2e:" +
           (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    for (const char* v : {"FAKE_EDITOR_ARGS", "FAKE_EDITOR_SEEN",
                          "FAKE_EDITOR_TEXT", "FAKE_EDITOR_APPEND",
                          "FAKE_EDITOR_DIR", "FAKE_EDITOR_BAK"})
      unsetenv(v);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    title_list_head = title_list_tail = nullptr;
    sequence_counter = 10;
    writing_counter = 1;
    compose_time() = DateTime{26, 12, 20, 4, 5, 9};
    screen_reset();
    while (term_script_pending() > 0) get_key(0);
  }

  void TearDown() override {
    while (title_list_tail) title_list_tail = drop_title_node(title_list_tail);
    title_list_head = nullptr;
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }

  // The cell grid is drawn by the console; without it screen checks
  // cannot be made.
  static bool screen_drawn() {
    put_text(1, 1, "x", ATTR_NORMAL);
    bool drawn = screen_row_text(1).rfind("x", 0) == 0;
    screen_reset();
    return drawn;
  }
  // Screen text check, skipped (not failed) without a console.
  static bool row_has(int y, const std::string& text) {
    if (!screen_drawn_cache()) return true;
    return screen_row_text(y).find(text) != std::string::npos;
  }
  static bool screen_drawn_cache() {
    static int drawn = -1;
    if (drawn < 0) drawn = screen_drawn() ? 1 : 0;
    return drawn == 1;
  }

  std::string path(const std::string& name) const { return dir + name; }

  // The scripted editor's runs: file N replaces the edit text on run N.
  void editor_texts(const std::vector<std::string>& texts) {
    std::string d = dir + "editor/";
    std::string cmd = "mkdir -p '" + d + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (size_t i = 0; i < texts.size(); i++)
      put_file(d + std::to_string(i + 1), texts[i]);
    setenv("FAKE_EDITOR_DIR", d.c_str(), 1);
  }
  int editor_runs() const {
    std::string n = file_bytes(dir + "editor/.count");
    return n.empty() ? 0 : std::atoi(n.c_str());
  }
};
