// An edit text that was never saved.
//
// The text the member typed lives in rukotmp.rkd until it is saved as a
// writing or the member says no.  When the program ends in between (the
// window closed at the save question, a crash, a kill while the editor
// was open) or the writing cannot be saved (a full temporary directory),
// the file stays; the next start says so and the next composition offers
// it back instead of preparing a new text over it.
//
// While the editor has the text it may be in the editor's character set
// (see editor_locale.cpp); rukotmp.cs names that set for as long as it
// is, so that a text left in it is taken back to Shift_JIS first.
#include <cstdio>
#include <string>

#include "compose/compose.h"
#include "compose/editor.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "platform/dosfile.h"
#include "platform/dosreplace.h"

namespace {

bool editor_ran = false;
bool keep_text = false;

std::string codeset_marker_path() { return std::string(temp_directory) + "rukotmp.cs"; }

// A text left in the editor's character set goes back to Shift_JIS
// (only when it converts cleanly: a text already taken back stays).
void restore_left_text_encoding() {
  std::string marker = codeset_marker_path();
  std::string codeset;
  if (!dos_read_whole(marker.c_str(), codeset)) return;
  while (!codeset.empty() && (codeset.back() == '\n' || codeset.back() == '\r'))
    codeset.pop_back();
  std::string text;
  if (!codeset.empty() && dos_read_whole(edit_text_path(), text)) {
    int replaced = 0;
    std::string sjis = codeset_to_sjis(text, codeset.c_str(), &replaced);
    if (replaced == 0 && sjis != text) {
      if (dos_replace_whole(edit_text_path(), sjis, LinkRule::REPLACE_NAME) != REPLACE_DONE)
        return;  // the marker stays for the next try
    }
  }
  dos_remove(marker.c_str());
}

}  // namespace

void note_edit_text_codeset(const std::string& codeset) {
  editor_ran = true;
  if (codeset.empty()) return;
  dos_write_whole(codeset_marker_path().c_str(), codeset + "\n");
}

void clear_edit_text_codeset() { dos_remove(codeset_marker_path().c_str()); }

std::string prepared_aside_path() { return std::string(temp_directory) + "rukoprp.rkd"; }

bool edit_text_left() {
  std::string text;
  return dos_read_whole(edit_text_path(), text) && !text.empty();
}

void tell_edit_text_left() {
  if (!edit_text_left()) return;
  put_text(12, 12, "前回保存されなかった書き込みがあります", ATTR_NORMAL);
  put_text(12, 13, "次に書き込む時にエディタで呼び戻せます", ATTR_NORMAL);
  wait_any_key();
  clear_span(12, 79, 12);
  clear_span(12, 79, 13);
}

void keep_edit_text_after_failure() {
  if (editor_ran) keep_text = true;
}

bool edit_text_kept() {
  bool kept = keep_text;
  keep_text = false;
  return kept;
}

/* Creates the edit text anew, unless a text of an earlier composition
 * is still there and the member takes it back: then the editor gets
 * that text, and what the caller prepares goes nowhere.  A refusing
 * temporary directory is reported. */
DosFile* create_edit_text() {
  editor_ran = false;
  keep_text = false;
  if (edit_text_left()) {
    Answer answer = ask_yes_no_text(
        "前回保存されなかった書き込みがあります。編集しますか？", Answer::YES);
    if (answer == Answer::YES) {
      restore_left_text_encoding();
      // The prepared text is written aside and thrown away.
      DosFile* aside = dos_open(prepared_aside_path().c_str(), "w");
      if (!aside) report_temp_unwritable();
      return aside;
    }
    clear_edit_text_codeset();
  }
  DosFile* f = dos_open(edit_text_path(), "w");
  if (!f) report_temp_unwritable();
  return f;
}
