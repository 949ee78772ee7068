// Work files and screen state for the reader's screen tests.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/terminal.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "support/scratch.h"

// A temporary directory holding rukottl.rkd and rukoart.rkd, written
// entry by entry with the offsets the reader will look for.
struct WorkFiles {
  ScratchDir scratch{"reader"};
  std::string dir;
  DosFile* index = nullptr;
  DosFile* articles = nullptr;
  int sequence = 0;

  void open() {
    scratch = ScratchDir("reader");
    dir = scratch.path();
    std::snprintf(temp_directory, PATH_BUFFER, "%s", dir.c_str());
    std::snprintf(title_index_path, PATH_BUFFER, "%srukottl.rkd", dir.c_str());
    index = dos_open(title_index_path, "w");
    articles = dos_open((dir + "rukoart.rkd").c_str(), "w");
  }

  // One entry of a log type (0 to 3): its title line and its text.
  void add(int type, int board, const std::string& title,
           const std::vector<std::string>& lines) {
    long offset = dos_tell(articles);
    dos_printf(index, "%2d %5d %3d rukoart.rkd %010ld  %s\n", type, ++sequence,
               board, offset, title.c_str());
    for (const std::string& l : lines) dos_printf(articles, "%s\n", l.c_str());
  }

  // A board article with the host's header block and n body lines
  // "line 6", "line 7" ... (counted as display lines).
  void add_board_article(int number, const std::string& subject, int body_lines,
                         const std::string& sender = "ABC123   [たろう]") {
    std::vector<std::string> lines = {
        "ｾｸｼｮﾝ名 : 雑談 (#003)", "送信者  : " + sender,
        "Date    : 98/01/02 03:04:05", "Subject : " + subject, ""};
    for (int i = 0; i < body_lines; i++) lines.push_back("line " + std::to_string(i + 6));
    char title[96];
    std::snprintf(title, sizeof title, " %4d %-14s %-20s %s", number, "たろう", "雑談",
                  subject.c_str());
    add(1, 3, title, lines);
  }

  void finish() {
    if (index) dos_close(index);
    if (articles) dos_close(articles);
    index = articles = nullptr;
  }

  void remove() {
    finish();
    scratch.remove();
  }
};

// The screen settings every reader screen needs.
inline void reset_reader_screen(int lines = 25) {
  reset_configuration();
  settings.LINE = static_cast<int16_t>(lines);
  std::memset(settings.Q_MARK, 0, sizeof settings.Q_MARK);
  std::strcpy(settings.Q_MARK[0], ">");
  std::strcpy(settings.Q_MARK[1], "＞");
  std::snprintf(park_sequence, sizeof park_sequence, "\x1b[%d;80H", lines - 1);
  screen_reset();
  while (term_script_pending() > 0) get_key(0);
}

// Text of a screen row from a column on (1-based), as Shift_JIS bytes.
inline std::string row_from(int y, int x, size_t length) {
  std::string row = screen_row_text(y);
  if (row.size() < static_cast<size_t>(x - 1)) return "";
  return row.substr(x - 1, length);
}
