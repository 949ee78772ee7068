// Running the member's editor, the header templates, and the shared
// bookkeeping of every writing (edit text path, writing numbers, the
// title record a new writing gets).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "compose/editor.h"
#include "compose/outbox.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/dosreplace.h"
#include "platform/process.h"
#include "store/store.h"

// Highest writing number: the file names ruko%03d.rkd have room for
// three digits only.
constexpr int MAX_WRITING_NUMBER = 999;

/* The time stamp of the writing being saved.  The header's Date line
 * and the clock macros of the signature share it, so both show the same
 * moment. */
DateTime& compose_time() {
  static DateTime stamp{};
  return stamp;
}

/* temp_directory + "rukotmp.rkd", rebuilt on every call because the
 * temporary directory is settled only at start-up. */
const char* edit_text_path() {
  static char path[PATH_BUFFER + 16];
  std::snprintf(path, sizeof path, "%srukotmp.rkd", temp_directory);
  return path;
}

/* Closes the edit text (when open) and removes it, together with the
 * backup copy rukotmp.bak that many editors leave beside it (only when
 * that is a plain file). */
void finish_edit_text(DosFile* edit) {
  if (edit) dos_close(edit);
  dos_remove(prepared_aside_path().c_str());
  // A text that could not be saved stays for the next composition.
  if (edit_text_kept()) return;
  std::string path = edit_text_path();
  // Gone for good, also after a power cut: the writing is saved.
  dos_remove_synced(path.c_str());
  if (path.size() >= 3) {
    path.replace(path.size() - 3, 3, "bak");
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      dos_remove(path.c_str());
  }
}

/* A new writing needs a number that fits its 11-byte file name.  Past
 * 999 the member is told and no writing is started, instead of a name
 * that would no longer fit the title index; the same when the title
 * list could not number one more entry. */
bool writing_number_available() {
  // Numbers whose files still hold writings waiting for another net's
  // upload file are passed over.
  writing_counter = static_cast<uint16_t>(outbox_free_number(writing_counter));
  if (writing_counter >= 1 && writing_counter <= MAX_WRITING_NUMBER &&
      sequence_counter < MAX_TITLE_ENTRIES)
    return true;
  put_text(16, 22, "書き込みは999件までです。これ以上は作成できません",
           ATTR_NORMAL);
  wait_any_key();
  return false;
}

/* Commits a new writing: both counters grow by one and a title record
 * is appended at the tail of the title list with the new sequence,
 * board 500, offset 0, the writing's bare file name, the given type and
 * title text (at most 79 bytes kept). */
RecordNode* append_writing_title(int type_code, const char* title_text,
                                 int number) {
  RecordNode* node = new_title_node(title_list.tail);
  if (!node) return nullptr;
  if (!title_list.head) title_list.head = node;
  title_list.tail = node;
  sequence_counter++;
  writing_counter++;
  node->sequence = sequence_counter;
  node->board = BOARD_WRITING;
  node->article_number = 0;
  TitleRecord* t = title_of(node);
  std::memset(t, 0, sizeof *t);
  if (number < 0) number = 0;
  if (number > MAX_WRITING_NUMBER) number = MAX_WRITING_NUMBER;
  std::snprintf(t->file_name, sizeof t->file_name, "ruko%03d.rkd", number);
  std::strncpy(t->title_text, title_text ? title_text : "",
               sizeof t->title_text - 1);
  t->type_code = static_cast<int16_t>(type_code);
  t->offset = 0;
  t->end_offset = 0;
  // The writing is the member's from now on: it joins the outbox on the
  // disk before the edit text that held it is deleted.  When the
  // temporary directory refuses even that, the member is told and the
  // edit text stays as a second copy.
  if (!outbox_sync()) report_temp_unwritable();
  return node;
}

/* The report for a work file that the temporary directory refuses. */
void report_temp_unwritable() {
  keep_edit_text_after_failure();
  put_text(18, 22, "テンポラリファイルが書き込み禁止になってます", ATTR_NORMAL);
  wait_any_key();
}

namespace {

/* Splits text on blanks into args. */
void split_blanks(const char* text, std::vector<std::string>& args) {
  std::string word;
  for (const char* p = text; *p; p++) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty()) args.push_back(word);
      word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) args.push_back(word);
}

/* true when text holds nothing but blanks. */
bool is_blank(const char* text) {
  for (const char* p = text; *p; p++)
    if (*p != ' ' && *p != '\t') return false;
  return true;
}

}  // namespace

/* The editor's arguments, in the order EDITOR, OP1, second argument,
 * edit text path, OP2.  The settings are split on blanks as a command
 * tail would be; the two paths are kept whole so that a temporary
 * directory with a blank in its name still reaches the editor. */
std::string editor_command(const char** from) {
  if (from) *from = "EDITOR";
  if (!is_blank(settings.EDITOR)) return settings.EDITOR;
  for (const char* var : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(var);
    if (value && !is_blank(value)) {
      if (from) *from = var[0] == 'V' ? "VISUAL" : "$EDITOR";
      return value;
    }
  }
  if (from) *from = "";
  return "";
}

std::vector<std::string> editor_arguments(const char* edit_path,
                                          const char* second_argument) {
  std::vector<std::string> args;
  split_blanks(editor_command().c_str(), args);
  if (args.empty()) return args;
  split_blanks(settings.OP1, args);
  if (second_argument && !is_blank(second_argument))
    args.push_back(second_argument);
  args.push_back(edit_path);
  split_blanks(settings.OP2, args);
  return args;
}


// The texts handed to the editor, as they were: the edit text and the
// file named in front of it.
struct EditorHandover {
  std::string codeset;
  EditOrigin text;
  EditOrigin other;
  bool has_other = false;
};

// How one run of the editor ended.
enum class EditorOutcome {
  DONE,         // the edit text is Shift_JIS again
  NOT_STARTED,  // the program could not be run
  UNWRITABLE,   // a conversion could not be stored
  BROKEN,       // the edited text reads in no set
};

namespace {

/* Converts the edit text (and a second-argument file) for the editor:
 * the locale's character set and line ends.  false when a file could
 * not be read or converted; what was converted is put back. */
bool hand_text_to_editor(EditorHandover& h, const char* edit_path,
                         const char* second) {
  h.codeset = editor_codeset();
  h.has_other = second && !is_blank(second);
  if (!hand_file_to_editor(edit_path, h.codeset.c_str(), &h.text))
    return false;
  if (h.has_other && !hand_file_to_editor(second, h.codeset.c_str(), &h.other)) {
    restore_file(edit_path, h.text);
    return false;
  }
  return true;
}

/* Takes the edited text back to Shift_JIS with CR LF.  The file in
 * front of it was only there to be read: it gets its bytes back. */
EditorOutcome take_text_from_editor(const EditorHandover& h,
                          const char* edit_path, const char* second,
                          TakenText* taken) {
  Take r = take_file_from_editor(edit_path, h.codeset.c_str(), &h.text,
                                machine_kind(), taken);
  if (r == Take::BROKEN) return EditorOutcome::BROKEN;
  if (r != Take::DONE) return EditorOutcome::UNWRITABLE;
  if (h.has_other) restore_file(second, h.other);
  return EditorOutcome::DONE;
}

/* Runs the editor program once and waits for it, in the character set
 * the text is handed over in. */
int run_editor_program(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::vector<std::string> env = editor_environment();
  std::vector<const char*> envp;
  for (const std::string& e : env) envp.push_back(e.c_str());
  envp.push_back(nullptr);
  return run_program_with(argv.data(), envp.data());
}

/* The editor could not be started: what the member is to do.  The
 * program that was looked for is named; one that was found but did not
 * start gets the design's three lines (memory, or a wrong EDITOR). */
void report_editor_not_started(const std::vector<std::string>& args) {
  clear_screen();
  if (!args.empty() && find_program(args[0].c_str()).empty()) {
    std::string name = args[0];
    if (is_utf8_text(name)) name = codeset_to_sjis(name, "UTF-8", nullptr);
    if (name.size() > 40) name = name.substr(0, 37) + "...";
    std::string line = "エディタ " + name + " が見つかりません (not found)";
    put_text(static_cast<int>(40 - line.size() / 2), 10, line.c_str(), ATTR_NORMAL);
    put_text(12, 12, "設定ファイルの「EDITOR = 」にあるエディタの名前を確かめて下さい",
             ATTR_NORMAL);
  } else if (args.empty()) {
    put_text(20, 10, "エディタが設定されていません (no editor is set)", ATTR_NORMAL);
    put_text(12, 12, "設定ファイルに「EDITOR = 」でエディタの名前を書いて下さい",
             ATTR_NORMAL);
    put_text(16, 14, "（環境変数 VISUAL と EDITOR も設定されていません）", ATTR_NORMAL);
  } else {
    put_text(21, 10, "エディタの起動に必要なメモリが足りません", ATTR_NORMAL);
    put_text(14, 12, "または【ruko.cfg】内の「EDITOR = 」の記述を誤っている",
             ATTR_NORMAL);
    put_text(21, 14, "もしくは記述されていない可能性があります", ATTR_NORMAL);
  }
  wait_any_key();
}

/* Tells the member what kept the edited text from being read back and
 * asks whether to try again.  The text stays as it is either way.
 * true unless the member answers ESC. */
bool offer_another_try(EditorOutcome outcome, int broken_line) {
  clear_screen();
  if (outcome == EditorOutcome::BROKEN) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "エディタのテキストの%4d行目が読めません", broken_line);
    put_text(20, 10, line, ATTR_NORMAL);
    put_text(13, 12, "（端末の文字コードとしてもシフトJISとしても読めない文字）",
             ATTR_NORMAL);
    put_text(11, 14,
             "テキストはそのまま残っています。直してから保存してください",
             ATTR_NORMAL);
    put_text(16, settings.LINE - 1,
             "《ESC:書き込みを中止  他のキー:エディタで直す》", ATTR_NORMAL);
  } else {
    put_text(18, 10, "テンポラリファイルが書き込み禁止になってます",
             ATTR_NORMAL);
    put_text(15, 12, "エディタのテキストをシフトJISに戻せません", ATTR_NORMAL);
    put_text(17, settings.LINE - 1,
             "《ESC:書き込みを中止  他のキー:もう一度》", ATTR_NORMAL);
  }
  park_cursor();
  return get_key(0) != KEY_ESC;
}

}  // namespace

/* Runs the editor on the edit text and waits for it.  The console is
 * given back in its normal state for the editor and taken over again
 * afterwards: cursor hidden, STOP key off, the caller's expanded-memory
 * page mapped again (the editor may have used expanded memory), the
 * start-up directory current again, the keyboard reset.  Returns -1
 * (after the three-line report) when the editor cannot be started, and
 * -1 as well when the edited text could not be taken back (the member
 * was told; the text stays where it is). */
int run_editor(const char* edit_path, const char* second_argument,
               int page) {
  clear_screen();
  set_cursor_visible(1);
  set_stop_key(1);

  std::vector<std::string> args = editor_arguments(edit_path, second_argument);
  int result = -1;
  EditorOutcome outcome = EditorOutcome::NOT_STARTED;
  TakenText taken;
  EditorHandover handover;
  bool handed = false;
  if (!args.empty() && !find_program(args[0].c_str()).empty()) {
    // While the editor has it, the text may be in the editor's
    // character set; a text left so by a crash is told by this mark.
    note_edit_text_codeset(editor_codeset());
    handed = hand_text_to_editor(handover, edit_path, second_argument);
    if (!handed) {
      outcome = EditorOutcome::UNWRITABLE;
      clear_edit_text_codeset();
    }
  }
  if (handed) {
    result = run_editor_program(args);
    if (result == -1) {
      // Never started after all: the texts get their bytes back.
      restore_file(edit_path, handover.text);
      if (handover.has_other) restore_file(second_argument, handover.other);
      outcome = EditorOutcome::NOT_STARTED;
    } else {
      outcome = take_text_from_editor(handover, edit_path, second_argument,
                                      &taken);
    }
  }

  for (;;) {
    set_stop_key(0);
    set_cursor_visible(0);
    ems_forget_mapping();
    ems_map(page);
    restore_start_directory();
    if (!handed || (outcome != EditorOutcome::BROKEN && outcome != EditorOutcome::UNWRITABLE))
      break;
    if (!offer_another_try(outcome, taken.broken_line)) break;
    if (outcome == EditorOutcome::BROKEN) {
      // The member mends the text in the editor, as the editor left it.
      clear_screen();
      set_cursor_visible(1);
      set_stop_key(1);
      result = run_editor_program(args);
      if (result == -1) {
        outcome = EditorOutcome::NOT_STARTED;
        continue;
      }
    }
    outcome = take_text_from_editor(handover, edit_path, second_argument,
                                    &taken);
  }
  if (outcome == EditorOutcome::DONE || outcome == EditorOutcome::NOT_STARTED)
    clear_edit_text_codeset();

  if (outcome == EditorOutcome::NOT_STARTED) {
    result = -1;
    report_editor_not_started(args);
  } else if (outcome != EditorOutcome::DONE) {
    if (!handed) report_temp_unwritable();
    result = -1;
  } else if (taken.replaced > 0) {
    put_text(12, 22, "シフトJISにない文字を〓に置き換えました", ATTR_NORMAL);
    wait_any_key();
  }
  reset_keyboard();
  return result;
}

/* Appends the expansion of a header template and one line feed.  "$t"
 * and "$n" always expand; with clock flag 0 the article macros "$b",
 * "$a", "$i", "$h" do, with clock flag 1 the clock macros "$d", "$m"
 * (from compose_time()).  Everything else, a lone trailing "$" included,
 * is copied as it stands. */
void expand_template(DosFile* out, const char* tmpl, int board,
                     int article_number, const char* id, const char* handle,
                     int clock_flag) {
  if (!out) return;
  std::string text;
  const DateTime& dt = compose_time();
  char buf[64];
  for (const char* p = tmpl ? tmpl : ""; *p;) {
    if (p[0] == '$' && p[1]) {
      char m = p[1];
      if (m >= 'A' && m <= 'Z') m = static_cast<char>(m - 'A' + 'a');
      bool done = true;
      if (m == 't') {
        text += '\t';
      } else if (m == 'n') {
        text += '\n';
      } else if (clock_flag == 0 && m == 'b') {
        std::snprintf(buf, sizeof buf, "%2d", board);
        text += buf;
      } else if (clock_flag == 0 && m == 'a') {
        std::snprintf(buf, sizeof buf, "%4d", article_number);
        text += buf;
      } else if (clock_flag == 0 && m == 'i') {
        text += id ? id : "";
      } else if (clock_flag == 0 && m == 'h') {
        text += handle ? handle : "";
      } else if (clock_flag == 1 && m == 'd') {
        std::snprintf(buf, sizeof buf, "%02u/%02u/%02u", dt.year, dt.month,
                      dt.day);
        text += buf;
      } else if (clock_flag == 1 && m == 'm') {
        std::snprintf(buf, sizeof buf, "%2u:%02u:%02u", dt.hour, dt.minute,
                      dt.second);
        text += buf;
      } else {
        done = false;
      }
      if (done) {
        p += 2;
        continue;
      }
    }
    text += *p++;
  }
  text += '\n';
  dos_puts(text.c_str(), out);
}
