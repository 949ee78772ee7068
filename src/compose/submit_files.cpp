// Pieces the member-data submissions share: writing files that appear
// only when complete, and the number of the writing being edited.
#include <cstdio>
#include <cstring>

#include "compose/compose.h"
#include "compose/editor.h"
#include "core/settings.h"
#include "core/text.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"

// The writing's own path comes from its number; the text is staged
// under the one stage name every composition uses.
bool open_writing_draft(WritingDraft& draft, int number) {
  draft.number = number;
  snprintf(draft.path, sizeof draft.path, "%s", temp_directory);
  char unused[sizeof draft.path];
  make_outbox_names(draft.path, unused, number, 0);
  draft.file = open_writing_stage();
  return draft.file != nullptr;
}

bool commit_writing_draft(WritingDraft& draft) {
  if (!draft.file) return false;
  bool ok = commit_writing_stage(draft.file, draft.path);
  draft.file = nullptr;
  return ok;
}

// An edit rewrites the writing whose number its header carries (line 2,
// bytes 32 to 35).  A header spoilt by hand falls back to the number in
// the current title's file name (ruko%03d.rkd), which names the same
// writing.
int shown_writing_number(RecordNode* lines, RecordNode* current) {
  int number = writing_number_of(lines);
  if (number <= 0 && current) {
    const TitleRecord* t = title_of(current);
    std::string_view name(t->file_name, strnlen(t->file_name, sizeof t->file_name));
    number = static_cast<int>(read_decimal(text_field(name, 4, 4)));
  }
  return number;
}

// The page that run_editor maps back after the editor.
int title_page(RecordNode* current) { return current ? current->page : -1; }
