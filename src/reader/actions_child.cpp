// The shell escape and the net's child command.
//
// Both run as child processes while the reader waits.  Around each the
// console is handed over: cursor shown and the STOP key given back
// before; afterwards the STOP key taken again, the cursor hidden, the
// start-up directory made current and the keyboard reset.  The shell may
// also have used expanded memory, so the remembered mapping is forgotten
// and the caller's window mapped again.
#include "reader/actions.h"

#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "platform/process.h"
#include "store/store.h"

namespace {

/* Appends text to out as one shell word: in single quotes, each quote
 * written as '\'' so that nothing in the text can end the word.
 * Returns false when it does not fit (room counts the bytes left,
 * the terminating zero excluded). */
bool append_quoted(std::string& out, const std::string& text, size_t room) {
  std::string word = "'";
  for (char c : text) {
    if (c == '\'')
      word += "'\\''";
    else
      word += c;
  }
  word += '\'';
  if (out.size() + word.size() > room) return false;
  out += word;
  return true;
}

/* The hand-over after a child: STOP key taken, the caller's window
 * mapped again (page -1: nothing to map), cursor hidden, start-up
 * directory current, keyboard reset. */
void take_console_back(int page, bool remap) {
  set_stop_key(0);
  if (remap) ems_map(page);
  set_cursor_visible(0);
  restore_start_directory();
  reset_keyboard();
}

}  // namespace

/* Expands "$L" (log directory and log name) and "$U" (the upload file)
 * in CHILD_P, either letter case, each inserted as one quoted shell
 * word.  Every other byte, a lone "$" included, is copied unchanged.
 * Returns false, with out empty, when the result would not fit. */
bool build_child_command(const NetDefinition* net, const char* log_name,
                         char* out, int size) {
  if (size <= 0) return false;
  out[0] = '\0';
  const size_t room = static_cast<size_t>(size) - 1;
  std::string command;
  const char* p = net->CHILD_P;
  const char* end = p + strnlen(net->CHILD_P, sizeof net->CHILD_P);
  while (p < end) {
    char macro = (p[0] == '$' && p + 1 < end) ? p[1] : '\0';
    if (macro == 'L' || macro == 'l') {
      std::string path(net->log_directory,
                       strnlen(net->log_directory, sizeof net->log_directory));
      if (log_name) path.append(log_name, strnlen(log_name, 255));
      if (!append_quoted(command, path, room)) return false;
      p += 2;
    } else if (macro == 'U' || macro == 'u') {
      std::string upload(net->UPFILE, strnlen(net->UPFILE, sizeof net->UPFILE));
      if (!append_quoted(command, upload, room)) return false;
      p += 2;
    } else {
      if (command.size() + 1 > room) return false;
      command += *p++;
    }
  }
  std::memcpy(out, command.c_str(), command.size() + 1);
  return true;
}

/* The contract form: the expanded command, or an empty text when it
 * would not fit. */
void expand_child_command(const NetDefinition* net, const char* log_name,
                          char* out, int size) {
  build_child_command(net, log_name, out, size);
}

/* Runs the command processor until the member leaves it (EXIT).  page is
 * the expanded-memory window of the current title, mapped again after. */
void run_shell(int page) {
  // Erases the console and tells how to come back.  The terminal is
  // handed over with the cursor on a fresh line below the picture, which
  // scrolls the top row away; the notice therefore goes one row lower so
  // that it stays in sight at the top while the shell runs.
  console_out("\x1b[2J\x1b[2;1HEXIT と入力すると TAMU に戻ります(^^)");
  set_cursor_visible(1);
  set_stop_key(1);
  ems_forget_mapping();
  if (command_processor && command_processor[0])
    run_interactive(command_processor);
  take_console_back(page, true);
}

/* Runs the net's CHILD_P after a log was read, asking first when CHILD_Y
 * is set.  The child's result is ignored. */
void run_child_program(NetDefinition* net, const char* log_name) {
  if (net->CHILD_Y && ask_yes_no(Question::RUN_CHILD) != Answer::YES) return;
  char command[CHILD_COMMAND_SIZE];
  if (!build_child_command(net, log_name, command, sizeof command)) {
    draw_box(19, 23);
    put_text(18, 21, "子プロセスコマンドが長すぎるため実行できません",
             ATTR_NORMAL);
    wait_any_key();
    return;
  }
  set_cursor_visible(1);
  set_stop_key(1);
  const char* shell =
      command_processor && command_processor[0] ? command_processor : "/bin/sh";
  run_command_line(shell, command);
  take_console_back(-1, false);
}
