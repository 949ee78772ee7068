// The scratch world of the writing tests, with the member at the editor
// (tests/fixtures/upload/member_editor) and an article on screen.
#pragma once
#include <algorithm>
#include "compose/compose.h"
#include "platform/codeset.h"
#include "reader/article.h"
#include "upload_scratch.h"

namespace scratch {

class Writings : public World {
 protected:
  RecordNode* lines_head = nullptr;
  RecordNode* lines_tail = nullptr;

  void SetUp() override {
    World::SetUp();
    memset(&settings, 0, sizeof settings);
    settings.LINE = 25;
    snprintf(settings.EDITOR, sizeof settings.EDITOR, "%s",
             RUKO_FIXTURES "/upload/member_editor");
    strcpy(settings.OP1, " ");
    // Shift_JIS goes to the editor as it is.
    setenv("LANG", "C", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
  }

  void TearDown() override {
    while (lines_tail) lines_tail = drop_line_node(lines_tail);
    lines_head = nullptr;
    setenv("LANG", "C.UTF-8", 1);
    World::TearDown();
  }

  // The article on screen, one display line per text line (LF text).
  RecordNode* show_article(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      RecordNode* node = new_line_node(lines_tail);
      if (!lines_head) lines_head = node;
      lines_tail = node;
      std::string piece = text.substr(start, end - start);
      memcpy(line_of(node)->text, piece.data(),
             std::min(piece.size(), sizeof line_of(node)->text - 1));
      start = end;
    }
    return lines_head;
  }

  // What the editor was handed (LF line ends), in stored form (CR LF).
  // What the editor was handed, back in Shift_JIS with CR LF: it must
  // have been UTF-8 (the screen's encoding), every character readable.
  std::string editor_seen() const { return handed_text(file_bytes(at_tmp("editor.seen"))); }
  static std::string handed_text(const std::string& utf8) {
    int unreadable = 0;
    std::string sjis = codeset_to_sjis(utf8, "UTF-8", &unreadable);
    EXPECT_EQ(unreadable, 0) << "the editor was not handed UTF-8";
    return crlf(sjis);
  }

  // What the member leaves in the editor on its n-th run (LF text).
  void member_types(int run, const std::string& text) {
    put_file(at_tmp("member." + std::to_string(run)), crlf(text));
  }
  void member_types_file(int run, const std::string& fixture) {
    put_file(at_tmp("member." + std::to_string(run)),
                file_bytes(std::string(RUKO_FIXTURES) + "/upload/" + fixture));
  }
  int editor_runs() const {
    std::string n = file_bytes(at_tmp("editor.count"));
    return n.empty() ? 0 : atoi(n.c_str());
  }

  std::string writing_bytes(int number) const {
    char name[16];
    snprintf(name, sizeof name, "ruko%03d.rkd", number);
    return masked(file_bytes(at_tmp(name)));
  }

  // The date and time of saving vary: they become "@@/@@/@@ @@:@@:@@".
  static std::string masked(std::string bytes) {
    const std::string key = "\r\nDate    : ";
    size_t at = bytes.find(key);
    if (at != std::string::npos && at + key.size() + 17 <= bytes.size())
      bytes.replace(at + key.size(), 17, "@@/@@/@@ @@:@@:@@");
    return bytes;
  }

  static std::string fixture(const char* name) {
    return file_bytes(std::string(RUKO_FIXTURES) + "/upload/" + name);
  }

  int title_count() const {
    int n = 0;
    for (RecordNode* node = title_list.head; node; node = node->next) ++n;
    return n;
  }
};

}  // namespace scratch
