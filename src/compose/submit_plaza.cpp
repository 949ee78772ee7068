// Common Plaza roster entries: the member types roster lines in the
// editor; every PLAZA_CHUNK_LINES of them become one writing.
#include <cstdio>
#include <cstring>

#include "compose/compose.h"
#include "compose/editor.h"
#include "console/keyboard.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "logimport/titlefile.h"
#include "logimport/writing_format.h"
#include "platform/dosfile.h"

namespace {

constexpr char PLAZA_RULER[] =
    "----:----1----:----2----:----3----:----4----:----5----:----6----:----7"
    "\n";
constexpr int PLAZA_RULER_PREFIX = 30;
// The title text comes with the writing file format.
const char* const PLAZA_TITLE = fixed_writing_kind(TITLE_PLAZA_ENTRY)->title_text;

// The roster listing's copy handed to the editor beside the edit text.
void roster_copy_path(char* path, int size, const char* extension) {
  snprintf(path, size, "%scp_tmp.%s", temp_directory, extension);
}

// Reads the next line the entry takes: rulers and empty lines are
// skipped.  false at the end of the edit text.
bool next_roster_line(DosFile* edit, char* line, int size) {
  while (dos_gets(line, size, edit)) {
    if (line[0] == '\n' || line[0] == '\0') continue;
    if (strncmp(line, PLAZA_RULER, PLAZA_RULER_PREFIX) == 0) continue;
    return true;
  }
  return false;
}

void write_plaza_header(DosFile* f, int number) {
  DateTime& t = compose_time();
  read_date_time(t);
  write_fixed_header(f, *fixed_writing_kind(TITLE_PLAZA_ENTRY), number, &t);
}

// Turns the edited text into writings of at most PLAZA_CHUNK_LINES
// lines each.  An edit rewrites the shown writing with the
// first chunk, even an empty one; every further chunk is a new writing.
void save_roster_chunks(DosFile* edit, RecordNode* lines, RecordNode* current,
                        PlazaMode mode) {
  char line[512];
  bool first_pass = true;
  for (;;) {
    bool editing = (mode == PlazaMode::EDIT && first_pass);
    bool have = next_roster_line(edit, line, sizeof line);
    if (!have && !editing) return;
    if (!have) {
      tell_edit_kept();
      return;
    }
    int number;
    if (editing) {
      number = shown_writing_number(lines, current);
      if (number <= 0) return;
    } else {
      if (!writing_number_available()) return;
      number = writing_counter;
    }
    WritingDraft draft;
    if (!open_writing_draft(draft, number)) return;
    write_plaza_header(draft.file, number);
    int taken = 0;
    while (have) {
      write_article_line(draft.file, line);
      if (++taken == PLAZA_CHUNK_LINES) break;
      have = next_roster_line(edit, line, sizeof line);
    }
    if (!commit_writing_draft(draft)) return;
    if (!editing) append_writing_title(TITLE_PLAZA_ENTRY, PLAZA_TITLE, number);
    first_pass = false;
    if (!have) return;
  }
}

}  // namespace

// NEW: a new entry typed from nothing; FROM_ROSTER: from the roster
// listing on screen, whose body the editor gets as a second file to copy
// from; EDIT: an edit of an own entry.
void submit_plaza_entry(RecordNode* current, RecordNode* lines, PlazaMode mode) {
  char roster[PATH_BUFFER + 16];
  roster_copy_path(roster, sizeof roster, "rkd");
  DosFile* edit = create_edit_text();
  if (!edit) return;
  if (mode == PlazaMode::FROM_ROSTER) {
    DosFile* copy = dos_open(roster, "w");
    if (!copy) {
      dos_close(edit);
      report_temp_unwritable();
      return;
    }
    write_copied_body(copy, lines);
    bool failed = dos_error(copy);
    if (dos_close(copy) != 0 || failed) {
      dos_close(edit);
      dos_remove(roster);
      report_temp_unwritable();
      return;
    }
  }
  dos_puts(PLAZA_RULER, edit);
  if (mode == PlazaMode::EDIT) write_copied_body(edit, lines);
  bool failed = dos_error(edit);
  if (dos_close(edit) != 0 || failed) {
    report_temp_unwritable();
    finish_edit_text(nullptr);
  } else if (run_editor(edit_text_path(), mode == PlazaMode::FROM_ROSTER ? roster : " ",
                        title_page(current)) != -1) {
    edit = dos_open(edit_text_path(), "r");
    if (edit) {
      if (mode == PlazaMode::EDIT || ask_yes_no(Question::SAVE_WRITING) == Answer::YES)
        save_roster_chunks(edit, lines, current, mode);
      finish_edit_text(edit);
    }
  }
  if (mode == PlazaMode::FROM_ROSTER) {
    char backup[PATH_BUFFER + 16];
    roster_copy_path(backup, sizeof backup, "bak");
    dos_remove(roster);
    dos_remove(backup);
  }
}
