// A scratch world for the tests of writings, cuts and the upload file:
// a private directory with its temporary directory, an empty title list,
// fresh counters and a blank screen.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "compose/outbox.h"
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

namespace scratch {

inline void free_titles() {
  while (title_list.tail) title_list.tail = drop_title_node(title_list.tail);
  title_list.head = nullptr;
}

// Appends a title record as the title list would hold it.
inline RecordNode* add_title(int type_code, const char* title_text,
                             const char* file_name, int32_t offset = 0,
                             int32_t end_offset = 0) {
  RecordNode* node = new_title_node(title_list.tail);
  if (!title_list.head) title_list.head = node;
  title_list.tail = node;
  TitleRecord* t = title_of(node);
  memset(t, 0, sizeof *t);
  snprintf(t->file_name, sizeof t->file_name, "%.11s", file_name);
  snprintf(t->title_text, sizeof t->title_text, "%s", title_text);
  t->offset = offset;
  t->end_offset = end_offset;
  t->type_code = (int16_t)type_code;
  node->sequence = ++sequence_counter;
  node->board = type_code >= TITLE_NEW_POST ? BOARD_WRITING : 1;
  return node;
}

class World : public ::testing::Test {
 protected:
  ScratchDir scratch{"compose2"};
  std::string root = scratch.bare();  // the member's directory (UP.TXT, CUT.TXT)
  std::string tmp = scratch.at("tmp/");  // temp_directory
  NetDefinition net{};

  std::string state = scratch.at("state");  // XDG_STATE_HOME

  void SetUp() override {
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    outbox_wire_numbering();
    snprintf(temp_directory, sizeof temp_directory, "%s", tmp.c_str());
    snprintf(title_index_path, sizeof title_index_path, "%s",
             (tmp + "rukottl.rkd").c_str());
    ems_close();
    free_titles();
    sequence_counter = 0;
    writing_counter = 1;
    set_net_defaults(&net);
    snprintf(net.UPFILE, sizeof net.UPFILE, "%s/UP.TXT", root.c_str());
    snprintf(net.CUTFILE, sizeof net.CUTFILE, "%s/CUT.TXT", root.c_str());
    screen_reset();
    while (term_script_pending() > 0) get_key(0);
  }

  void TearDown() override {
    free_titles();
  }

  std::string at_tmp(const std::string& name) const { return tmp + name; }
  std::string upfile() const { return net.UPFILE; }

  // Any text on the screen rows 1 to 25.
  static bool screen_shows(const std::string& text) {
    for (int y = 1; y <= 25; ++y)
      if (screen_row_text(y).find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace scratch
