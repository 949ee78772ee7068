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
#include "compose/editor.h"
#include "reader/article.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "logimport/titlefile.h"
#include "platform/terminal.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/files.h"
#include "support/scratch.h"

// What the member types is in the terminal's encoding (UTF-8 here).
inline std::string U(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

// A host sender line: ID at byte 10, handle at byte 20, the article
// number at bytes 43 to 46.
inline std::string sender_line(const std::string& id, const std::string& handle,
                               int number) {
  std::string line = "送信者  : ";
  line += id;
  line.resize(17, ' ');
  line += "  [";
  line += handle;
  line.resize(28, ' ');
  line += "]";
  line.resize(43, ' ');
  char num[8];
  std::snprintf(num, sizeof num, "%4d", number);
  return line + num;
}

class ComposeTest : public ::testing::Test {
 protected:
  ScratchDir scratch{"compose"};
  std::string dir = scratch.path();
  NetDefinition net{};
  std::vector<RecordNode*> loaded;

  void SetUp() override {
    std::snprintf(temp_directory, sizeof temp_directory, "%s", dir.c_str());
    std::memset(&settings, 0, sizeof settings);
    settings.LINE = 25;
    std::strcpy(settings.EDITOR, "fake_editor");
    std::strcpy(settings.OP1, " ");
    std::strcpy(settings.RES, ">");
    std::strcpy(settings.SIGMARK, "----\n");
    static std::string search_path;
    if (search_path.empty())
      search_path = std::string(RUKO_SOURCE_DIR) + "/tests/e2e:" +
           (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", search_path.c_str(), 1);
    for (const char* v : {"FAKE_EDITOR_ARGS", "FAKE_EDITOR_SEEN",
                          "FAKE_EDITOR_TEXT", "FAKE_EDITOR_APPEND",
                          "FAKE_EDITOR_DIR", "FAKE_EDITOR_BAK",
                          "FAKE_EDITOR_SEEN_OTHER", "FAKE_EDITOR_MKDIR"})
      unsetenv(v);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    title_list.head = title_list.tail = nullptr;
    std::memset(&net, 0, sizeof net);
    std::strcpy(net.NETNAME, "TEST");
    std::strcpy(net.SIGNAME, "--$n$d $m");
    setenv("FAKE_EDITOR_SEEN", path("seen").c_str(), 1);
    sequence_counter = 10;
    writing_counter = 1;
    compose_time() = DateTime{26, 12, 20, 4, 5, 9};
    screen_drawn_cache();
    screen_reset();
    while (term_script_pending() > 0) get_key(0);
  }

  void TearDown() override {
    for (RecordNode* l : loaded) free_article_lines(l);
    loaded.clear();
    while (title_list.tail) title_list.tail = drop_title_node(title_list.tail);
    title_list.head = nullptr;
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
  // Text at column x of row y (byte columns: a double-byte character
  // fills two cells).
  static bool text_at(int x, int y, const std::string& text) {
    if (!screen_drawn_cache()) return true;
    std::string row = screen_row_text(y);
    return row.size() >= x - 1 + text.size() && row.compare(x - 1, text.size(), text) == 0;
  }
  static bool screen_drawn_cache() {
    static int drawn = -1;
    if (drawn < 0) drawn = screen_drawn() ? 1 : 0;
    return drawn == 1;
  }

  // Appends a title for text, which is appended to rukoart.rkd; the
  // title before it then ends where this one starts.
  RecordNode* add_article(int type, int board, const std::string& text) {
    std::string art = path("rukoart.rkd");
    long offset = static_cast<long>(file_bytes(art).size());
    put_file(art, file_bytes(art) + crlf(text));
    if (title_list.tail) title_of(title_list.tail)->end_offset = offset;
    RecordNode* node = new_title_node(title_list.tail);
    if (!title_list.head) title_list.head = node;
    title_list.tail = node;
    node->sequence = ++sequence_counter;
    node->board = static_cast<int16_t>(board);
    TitleRecord* t = title_of(node);
    std::strcpy(t->file_name, "rukoart.rkd");
    t->offset = static_cast<int32_t>(offset);
    t->type_code = static_cast<int16_t>(type);
    std::strcpy(t->title_text, " 123 title");
    return node;
  }

  RecordNode* lines_of(RecordNode* title) {
    RecordNode* l = load_article(title);
    loaded.push_back(l);
    return l;
  }

  // What the editor was handed (UTF-8, LF line ends), back in Shift_JIS
  // and in stored form (CR LF).
  std::string seen() {
    int replaced = 0;
    return crlf(codeset_to_sjis(file_bytes(path("seen")), "UTF-8", &replaced));
  }

  // The Date line and the signature of the writing just saved.
  std::string date_line() {
    const DateTime& d = compose_time();
    char buf[64];
    std::snprintf(buf, sizeof buf, "Date    : %02u/%02u/%02u %2u:%02u:%02u\n",
                  d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
  }
  std::string signature() {
    const DateTime& d = compose_time();
    char buf[64];
    std::snprintf(buf, sizeof buf, "--\n%02u/%02u/%02u %2u:%02u:%02u\n",
                  d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
  }
  std::string title_text(RecordNode* n) { return title_of(n)->title_text; }
  int type_of(RecordNode* n) { return title_of(n)->type_code; }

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
