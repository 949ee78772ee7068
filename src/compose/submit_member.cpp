// Handle changes, memos and profiles: member data typed in the editor
// and sent to the host as one writing each.
#include <cstdio>
#include <cstring>

#include "compose/compose.h"
#include "compose/editor.h"
#include "console/keyboard.h"
#include "console/widgets.h"
#include "logimport/titlefile.h"
#include "logimport/writing_format.h"
#include "platform/dosfile.h"

namespace {

constexpr char HANDLE_RULER[] = "----:---(半角８文字以内)\n";
constexpr char MEMO_RULER[] = "----:----1----:----2----:----3--(半角３２文字以内)\n";
constexpr int RULER_PREFIX = 8;

// Each kind's header and title come with the writing file format.
using MemberKind = FixedWritingKind;
const MemberKind& HANDLE_KIND = *fixed_writing_kind(TITLE_HANDLE_ENTRY);
const MemberKind& MEMO_KIND = *fixed_writing_kind(TITLE_MEMO_ENTRY);
const MemberKind& PROFILE_KIND = *fixed_writing_kind(TITLE_PROFILE_ENTRY);

void write_member_header(DosFile* f, const MemberKind& kind, int number) {
  DateTime& t = compose_time();
  read_date_time(t);
  write_fixed_header(f, kind, number, &t);
}

// Creates the edit text and writes the prepared text into it: the
// ruler (when given), then for an edit the shown writing's body, whole
// or only its first line.  false (after telling the member) when the
// temporary directory refuses it.
enum ShownBody { NO_BODY, FIRST_BODY_LINE, WHOLE_BODY };
bool prepare_edit_text(const char* ruler, RecordNode* lines, ShownBody body) {
  DosFile* edit = create_edit_text();
  if (!edit) return false;
  if (ruler) dos_puts(ruler, edit);
  if (body == WHOLE_BODY) write_copied_body(edit, lines);
  if (body == FIRST_BODY_LINE) dos_puts(article_line(lines, 6).c_str(), edit);
  bool failed = dos_error(edit);
  if (dos_close(edit) != 0 || failed) {
    report_temp_unwritable();
    finish_edit_text(nullptr);
    return false;
  }
  return true;
}

// Runs the editor on the prepared text and opens what it left; nullptr
// when the editor did not start or the text is gone.
DosFile* edit_and_reopen(RecordNode* current) {
  if (run_editor(edit_text_path(), " ", title_page(current)) == -1)
    return nullptr;
  return dos_open(edit_text_path(), "r");
}

// Saves one member-data writing: a new one (number 0 asks for the next
// writing number) or the edit of writing `number`.  `first` is the first
// body line, already read; `rest`, when given, supplies the further
// lines.
void save_member_writing(const MemberKind& kind, int number, const char* first,
                         DosFile* rest) {
  bool is_new = number == 0;
  if (is_new) {
    if (!writing_number_available()) return;
    number = writing_counter;
  }
  WritingDraft draft;
  if (!open_writing_draft(draft, number)) return;
  write_member_header(draft.file, kind, number);
  if (first) {
    write_article_line(draft.file, first);
    char line[512];
    while (rest && dos_gets(line, sizeof line, rest))
      write_article_line(draft.file, line);
  }
  if (!commit_writing_draft(draft)) return;
  if (is_new) append_writing_title(kind.type_code, kind.title_text, number);
}

}  // namespace

// A new handle or memo, or an edit of an own one.  The value is the first line that does not begin with the ruler; the
// rest of the text is ignored.
void submit_handle_or_memo(RecordNode* current, RecordNode* lines, HandleMemoMode mode) {
  bool memo = mode == HandleMemoMode::NEW_MEMO || mode == HandleMemoMode::EDIT_MEMO;
  bool edit = mode == HandleMemoMode::EDIT_HANDLE || mode == HandleMemoMode::EDIT_MEMO;
  const MemberKind& kind = memo ? MEMO_KIND : HANDLE_KIND;
  if (!prepare_edit_text(memo ? MEMO_RULER : HANDLE_RULER, lines,
                         edit ? FIRST_BODY_LINE : NO_BODY))
    return;
  DosFile* text = edit_and_reopen(current);
  if (!text) return;
  if (edit || ask_yes_no(Question::SAVE_WRITING) == Answer::YES) {
    char line[512];
    bool found = false;
    while (dos_gets(line, sizeof line, text)) {
      if (strncmp(line, HANDLE_RULER, RULER_PREFIX) != 0) {
        found = true;
        break;
      }
    }
    if (found) {
      int number = edit ? shown_writing_number(lines, current) : 0;
      if (!edit || number > 0) save_member_writing(kind, number, line, nullptr);
    } else if (edit) {
      tell_edit_kept();
    }
  }
  finish_edit_text(text);
}

// A new profile (the editor starts on an empty text) or an edit of an
// own profile.  Every line typed is taken, empty ones too.
void submit_profile(RecordNode* current, RecordNode* lines, ProfileMode mode) {
  if (mode != ProfileMode::NEW && mode != ProfileMode::EDIT) return;
  bool edit = mode == ProfileMode::EDIT;
  if (!prepare_edit_text(nullptr, lines, edit ? WHOLE_BODY : NO_BODY)) return;
  DosFile* text = edit_and_reopen(current);
  if (!text) return;
  if (edit || ask_yes_no(Question::SAVE_WRITING) == Answer::YES) {
    char line[512];
    bool have = dos_gets(line, sizeof line, text) != nullptr;
    if (edit && !have) {
      tell_edit_kept();
    } else if (edit) {
      int number = shown_writing_number(lines, current);
      if (number > 0) save_member_writing(PROFILE_KIND, number, line, text);
    } else if (have) {
      save_member_writing(PROFILE_KIND, 0, line, text);
    }
  }
  finish_edit_text(text);
}
