// The top of the main loop: the net menu, a capture log named on the
// command line, entering a net (its member table and logs) and the log
// menu that starts the import and the title list.
#include "core/text.h"
#include "reader/netmenu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/sjis.h"
#include "logimport/logfind.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "compose/outbox.h"
#include "platform/filelock.h"
#include "platform/dosfind.h"
#include "reader/actions.h"
#include "reader/hitlist.h"
#include "reader/starts.h"
#include "reader/titlelist.h"
#include "store/store.h"

// Entries per menu column, on rows 5 to 15.
constexpr int MENU_ROWS = 11;

// A menu of fixed columns: where entry i (from 0) stands.
struct MenuLayout {
  int first_column;
  int column_step;
  int bar_width;
  int columns;
};
constexpr MenuLayout NET_LAYOUT{14, 32, 22, 2};
constexpr MenuLayout LOG_LAYOUT{11, 22, 15, 3};

namespace {

// Column and row of entry i (from 0): 11 entries a column.
int entry_column(const MenuLayout& m, int i) {
  return m.first_column + m.column_step * (i / MENU_ROWS);
}
int entry_row(int i) { return 5 + i % MENU_ROWS; }

}  // namespace

// Moves the highlight for the cursor keys shared by both menus; returns
// false for any other key.  Up and down wrap between columns, left and
// right jump a whole column, only onto existing entries.
bool move_menu_highlight(uint16_t key, int& at, int count) {
  switch (key) {
    case KEY_UP: case '8':
      if (at > 0) at--;
      return true;
    case KEY_DOWN: case '2':
      if (at + 1 < count) at++;
      return true;
    case KEY_RIGHT: case '6':
      if (at + MENU_ROWS < count) at += MENU_ROWS;
      return true;
    case KEY_LEFT: case '4':
      if (at - MENU_ROWS >= 0) at -= MENU_ROWS;
      return true;
    default:
      return false;
  }
}

// ---- Log menu ----------------------------------------------------------

namespace {

// The visible text of log entry i: mark and name, kept within the
// column even for a long name.
void log_entry_text(char* out, RecordNode* log) {
  sjis_clip(out, &log_of(log)->mark, 21);
}

// The i-th log of the log list (from 0), none past its end.
RecordNode* log_at(int i) {
  RecordNode* n = log_list.head;
  while (n && i-- > 0) n = n->next;
  return n;
}

// Redraws one log entry as a bar, reverse for the highlight.
void draw_log_entry(int i, int attr) {
  RecordNode* log = log_at(i);
  if (!log) return;
  char text[32];
  log_entry_text(text, log);
  show_bar(entry_column(LOG_LAYOUT, i) - 1, entry_row(i), LOG_LAYOUT.bar_width,
           text, attr);
}

}  // namespace

// The whole log menu: net name, box, title and every entry.
void draw_log_menu(NetDefinition* net, int count) {
  clear_screen();
  draw_status_lines();
  char head[64];
  std::snprintf(head, sizeof head, "【%-20s】", net->NETNAME);
  put_text(28, 3, head, ATTR_NORMAL);
  draw_box(4, 16);
  put_text(24, 4, " ログファイルを選択してください ", ATTR_NORMAL);
  int i = 0;
  for (RecordNode* log = log_list.head; log && i < count; log = log->next, i++) {
    char text[32];
    log_entry_text(text, log);
    put_text(entry_column(LOG_LAYOUT, i), entry_row(i), text, ATTR_NORMAL);
  }
}

namespace {

// Imports the marked logs, unless writings of an earlier title list
// are still waiting for the upload file: a new import would overwrite
// them, so they are sent first, and when that fails nothing is read.
bool import_logs(NetDefinition* net, char* log_name) {
  if (!send_left_writings(net)) return false;
  parse_logs(net, log_name);
  return true;
}

// Imports the marked logs (the highlighted one when none is marked),
// runs the title list and, after a single log, the child program.
MenuResult read_logs(NetDefinition* net, char* log_name, int count, int at,
                     int& selected) {
  if (selected == 0) {
    if (RecordNode* log = log_at(at)) log_of(log)->mark = '*';
    selected = 1;
  }
  if (!import_logs(net, log_name)) return MenuResult::REDRAW;
  MenuResult result = browse_titles(net, log_name, count) == MenuResult::QUIT
                   ? MenuResult::QUIT : MenuResult::REDRAW;
  if (selected == 1 && net->CHILD_P[0] != '\0') run_child_program(net, log_name);
  ems_map(0);
  selected = 0;
  return result;
}

// The log menu of a net with two or more logs.
MenuResult log_menu(NetDefinition* net, char* log_name, int count) {
  if (count > MAX_LOGS) count = MAX_LOGS;
  int at = count - 1;
  int selected = 0;
  draw_log_menu(net, count);
  for (;;) {
    draw_log_entry(at, ATTR_REVERSE);
    uint16_t key = get_key(0);
    draw_log_entry(at, ATTR_NORMAL);
    if (move_menu_highlight(key, at, count)) continue;
    switch (key) {
      case KEY_TAB: {
        LogRecord* log = log_of(log_at(at));
        if (log->mark == '*') {
          log->mark = ' ';
          selected--;
        } else {
          log->mark = '*';
          selected++;
        }
        draw_log_entry(at, ATTR_NORMAL);
        move_menu_highlight(KEY_DOWN, at, count);
        break;
      }
      case KEY_RETURN:
        if (read_logs(net, log_name, count, at, selected) == MenuResult::QUIT)
          return MenuResult::QUIT;
        draw_log_menu(net, count);
        break;
      case '/': {
        MenuResult r = search_archive_from_log_menu(net, log_name, count);
        if (r == MenuResult::QUIT) return MenuResult::QUIT;
        if (r == MenuResult::REDRAW) draw_log_menu(net, count);
        break;
      }
      case KEY_SPACE:
        start(to(HelpPage::LOG_MENU), {});
        break;
      case KEY_ESC: case KEY_BS: case '5':
        if (net_list.head != net_list.tail || ask_yes_no(Question::EXIT) == Answer::YES) return MenuResult::BACK;
        break;
      case 'q':
        if (ask_yes_no(Question::EXIT) == Answer::YES) return MenuResult::QUIT;
        break;
      default:
        break;
    }
  }
}

}  // namespace

// ---- Entering a net -----------------------------------------------------

namespace {

// The net's upload file and member data file belong to one program at a
// time, whatever its temporary directory: a second one would overwrite
// the first one's writings or member changes.  false (after naming the
// file in use) when another program holds one of them.
std::string field_text(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

bool lock_net_files(NetDefinition* net) {
  std::string files[2] = {field_text(net->UPFILE, sizeof net->UPFILE),
                          field_text(net->MEMBER, sizeof net->MEMBER)};
  for (int i = 0; i < 2; i++) {
    if (file_lock_acquire(files[i].c_str()) != FileLock::BUSY) continue;
    if (i == 1) file_lock_release(files[0].c_str());
    tell_file_in_use(files[i].c_str());
    return false;
  }
  return true;
}

void unlock_net_files(NetDefinition* net) {
  file_lock_release(field_text(net->MEMBER, sizeof net->MEMBER).c_str());
  file_lock_release(field_text(net->UPFILE, sizeof net->UPFILE).c_str());
}

}  // namespace

// Enters a net: its member table and logs, the import and the title
// list (through the log menu when it has several logs).  While the net
// is open it works on an ordinary-memory copy of its definition when
// the definitions lie in expanded memory, which the title list remaps.
MenuResult open_net(RecordNode* net_node) {
  void* own_record = net_node->record;
  int16_t own_page = net_node->page;
  NetDefinition* net = net_of(net_node);
  void* copy = nullptr;
  if (ems_handle != -1 && own_page != -1) {
    copy = alloc_net_record();
    std::memcpy(copy, net, sizeof(NetDefinition));
    net_node->record = copy;
    net_node->page = -1;
    net = static_cast<NetDefinition*>(copy);
  }
  if (!lock_net_files(net)) {
    ems_map(0);
    if (copy) {
      net_node->record = own_record;
      net_node->page = own_page;
      std::free(copy);
    }
    return MenuResult::NONE;
  }
  load_member_table(net);
  int count = 0;
  collect_logs(net->LOGFILE, count);
  char log_name[LOG_NAME_BUFFER] = {};
  MenuResult result;
  if (count == 0) {
    char text[96];
    std::snprintf(text, sizeof text, "【%-20s】のログファイルが見つかりません",
                  net->NETNAME);
    put_text(13, 20, text, ATTR_NORMAL);
    wait_any_key();
    clear_span(13, 67, 20);
    result = MenuResult::NONE;
  } else if (count == 1) {
    log_of(log_list.head)->mark = '*';
    if (!import_logs(net, log_name)) {
      result = MenuResult::REDRAW;
    } else {
      result = browse_titles(net, log_name, 1) == MenuResult::QUIT ? MenuResult::QUIT
                                                               : MenuResult::REDRAW;
      if (net->CHILD_P[0] != '\0') run_child_program(net, log_name);
    }
  } else {
    result = log_menu(net, log_name, count);
  }
  ems_map(0);
  unlock_net_files(net);
  if (copy) {
    net_node->record = own_record;
    net_node->page = own_page;
    std::free(copy);
  }
  free_log_list();
  free_member_table();
  return result;
}

// ---- The net menu ---------------------------------------------------------

namespace {

// The i-th net of the net list (from 0), none past its end.
RecordNode* net_at(int i) {
  RecordNode* n = net_list.head;
  while (n && i-- > 0) n = n->next;
  return n;
}

// Nets in the list; the menu has room for MAX_NETS.
int count_nets() {
  int n = 0;
  for (RecordNode* t = net_list.head; t && n < MAX_NETS; t = t->next) n++;
  return n;
}

// Redraws one net entry as a bar, reverse for the highlight.
void draw_net_entry(int i, int attr) {
  RecordNode* node = net_at(i);
  if (!node) return;
  show_bar(entry_column(NET_LAYOUT, i) - 1, entry_row(i), NET_LAYOUT.bar_width,
           net_of(node)->NETNAME, attr);
}

// The whole net menu: status lines, box, title and every net.
void draw_net_menu(int count) {
  clear_screen();
  draw_status_lines();
  draw_box(4, 16);
  put_text(26, 4, "  ネットを選択してください  ", ATTR_NORMAL);
  for (int i = 0; i < count; i++) {
    RecordNode* node = net_at(i);
    put_text(entry_column(NET_LAYOUT, i), entry_row(i), net_of(node)->NETNAME,
             ATTR_NORMAL);
  }
}

// Runs the net menu until the exit question is answered yes or a lower
// level quits.
void net_menu() {
  int count = count_nets();
  int at = 0;
  draw_net_menu(count);
  for (;;) {
    draw_net_entry(at, ATTR_REVERSE);
    uint16_t key = get_key(0);
    draw_net_entry(at, ATTR_NORMAL);
    if (move_menu_highlight(key, at, count)) continue;
    switch (key) {
      case KEY_RETURN: {
        MenuResult result = open_net(net_at(at));
        if (result == MenuResult::QUIT) return;
        if (result != MenuResult::NONE) draw_net_menu(count);
        break;
      }
      case KEY_SPACE:
        start(to(HelpPage::NET_MENU), {});
        break;
      case KEY_ESC: case KEY_BS: case '5': case 'q':
        if (ask_yes_no(Question::EXIT) == Answer::YES) return;
        break;
      default:
        break;
    }
  }
}

// ---- A log named on the command line ---------------------------------

// Appends a net with the default settings and returns its node.
RecordNode* add_default_net() {
  RecordNode* node = new_net_node(net_list.tail);
  if (!net_list.head) net_list.head = node;
  net_list.tail = node;
  return node;
}

// The first net whose LOGHEAD begins the name (letter case ignored; an
// empty LOGHEAD takes any name), none when no net does.
RecordNode* net_for_log(const char* name) {
  for (RecordNode* n = net_list.head; n; n = n->next) {
    const char* head = net_of(n)->LOGHEAD;
    size_t length = strnlen(head, sizeof net_of(n)->LOGHEAD);
    if (length == 0) return n;
    if (std::strlen(name) >= length && strncasecmp(name, head, length) == 0) return n;
  }
  return nullptr;
}

// Makes node's net the one net in play: its definition moves into the
// first record and every record after the first is freed (the list can
// only be shortened from its end).
void keep_only_net(RecordNode* node) {
  if (node != net_list.head) {
    NetDefinition* chosen = net_of(node);
    std::memcpy(net_of(net_list.head), chosen, sizeof(NetDefinition));
  }
  while (net_list.tail && net_list.tail != net_list.head)
    net_list.tail = drop_last_net_node(net_list.tail);
  net_list.tail = net_list.head;
}

// An option begins with "-" or "/" ("/ne").  Paths here use "/" too, so
// an argument with a further "/" is an absolute path, not an option.
bool is_option(const char* argument) {
  if (argument[0] == '-') return true;
  return argument[0] == '/' && std::strchr(argument + 1, '/') == nullptr;
}

}  // namespace

// Applies a capture log named on the command line: the net whose LOGHEAD
// fits the first matching file's name (or, when none does, a default
// net that replaces all configured ones) reads that argument as its
// LOGFILE and is the only net of this run.  An argument too long for the
// net's fields is not used.
void apply_command_line_log(int argc, char** argv) {
  const char* argument = nullptr;
  for (int i = 1; i < argc; i++) {
    if (is_option(argv[i])) continue;
    argument = argv[i];
    break;
  }
  if (!argument) return;
  size_t directory = path_directory_length(argument);
  if (std::strlen(argument) >= sizeof(NetDefinition::LOGFILE) ||
      directory >= sizeof(NetDefinition::log_directory))
    return;

  DosFindRecord found{};
  char name[DOS_NAME_MAX + 1] = "";
  if (dos_find_first(argument, &found)) {
    std::memcpy(name, found.name, strnlen(found.name, DOS_NAME_MAX));
  }
  dos_find_close(&found);

  RecordNode* chosen = net_for_log(name);
  if (!chosen) {
    while (net_list.tail) net_list.tail = drop_last_net_node(net_list.tail);
    net_list.head = nullptr;
    chosen = add_default_net();
  }
  keep_only_net(chosen);
  NetDefinition* net = net_of(net_list.head);
  std::memset(net->LOGFILE, 0, sizeof net->LOGFILE);
  std::memcpy(net->LOGFILE, argument, std::strlen(argument));
  std::memset(net->log_directory, 0, sizeof net->log_directory);
  std::memcpy(net->log_directory, argument, directory);
}

// The main loop: applies a log named on the command line, then runs the
// net menu, or with a single net goes straight into it.  Returns when
// the member has confirmed the exit question or quit below.
void select_net(int argc, char** argv) {
  if (!net_list.head) add_default_net();
  apply_command_line_log(argc, argv);
  if (net_list.head == net_list.tail) {
    draw_box(4, 16);
    open_net(net_list.head);
    return;
  }
  net_menu();
}
