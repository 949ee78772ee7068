// Pieces the member-data submissions share: writing files that appear
// only when complete, and reading back the article on screen.
#include <cstdio>
#include <cstring>

#include "compose/compose.h"
#include "compose/editor.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "startup/startup.h"

// Opens the side file of a writing.  The side file lives beside the
// writing file (same directory, so that putting it in place is a rename)
// and carries the extension "new".
bool open_writing_draft(WritingDraft& draft, int number) {
  draft.file = nullptr;
  draft.number = number;
  int n = snprintf(draft.path, sizeof draft.path, "%sruko%03d.rkd",
                   temp_directory, number);
  int m = snprintf(draft.side_path, sizeof draft.side_path, "%sruko%03d.new",
                   temp_directory, number);
  if (n < 0 || m < 0 || n >= (int)sizeof draft.path ||
      m >= (int)sizeof draft.side_path) {
    report_temp_unwritable();
    return false;
  }
  draft.file = dos_open(draft.side_path, "w");
  if (!draft.file) {
    report_temp_unwritable();
    return false;
  }
  return true;
}

// Closes the side file and renames it over the writing file.  Any failed
// write, a failed close or a failed rename removes the side file and
// leaves the writing file as it was.
bool commit_writing_draft(WritingDraft& draft) {
  if (!draft.file) return false;
  bool failed = dos_error(draft.file);
  if (dos_close(draft.file) != 0) failed = true;
  draft.file = nullptr;
  if (!failed && dos_rename(draft.side_path, draft.path) != 0) failed = true;
  if (failed) {
    dos_remove(draft.side_path);
    report_temp_unwritable();
    return false;
  }
  return true;
}

// Gives up a writing that turned out to be empty.
void discard_writing_draft(WritingDraft& draft) {
  if (draft.file) dos_close(draft.file);
  draft.file = nullptr;
  dos_remove(draft.side_path);
}

// The decimal number in text[from .. from + width), leading blanks
// skipped; 0 when there is no digit there.
static int decimal_in(const char* text, int size, int from, int width) {
  int length = (int)strnlen(text, size);
  int i = from, end = from + width;
  if (end > length) end = length;
  while (i < end && text[i] == ' ') ++i;
  int value = 0;
  for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

// An edit rewrites the writing whose number its header carries (line 2,
// bytes 32 to 35).  A header spoilt by hand falls back to the number in
// the current title's file name (ruko%03d.rkd), which names the same
// writing.
int shown_writing_number(RecordNode* lines, RecordNode* current) {
  int number = writing_number_of(lines);
  if (number <= 0 && current) {
    const TitleRecord* t = title_of(current);
    number = decimal_in(t->file_name, sizeof t->file_name, 4, 4);
  }
  return number;
}

// The page that run_editor maps back after the editor.
int title_page(RecordNode* current) { return current ? current->page : -1; }
