// What a key starts: a writing, the board or member menu, in one of its
// modes, or a help page.  The screens' key tables name a Target for each key that
// starts something; start() makes the call.  Every such call of the
// screens passes here, so the wiring seam (core/call_seam.h) is offered
// it here and the callees themselves carry no test hook.
#pragma once

#include <cstdint>
#include <vector>

#include "compose/compose.h"
#include "console/widgets.h"
#include "core/call_seam.h"
#include "reader/boardmenu.h"
#include "reader/membermenu.h"

struct RecordNode;
struct NetDefinition;

// A callee and its mode (the mode enum's number: the table rows are
// made with to(), which ties each mode enum to its callee).
struct Target {
  Callee callee;
  int mode;  // -1 for the deletion request, which has none
};

constexpr Target to(BoardWritingMode m) { return {Callee::BOARD_WRITING, static_cast<int>(m)}; }
constexpr Target to(MailMode m) { return {Callee::MAIL, static_cast<int>(m)}; }
constexpr Target to(PlazaMode m) { return {Callee::PLAZA_ENTRY, static_cast<int>(m)}; }
constexpr Target to(HandleMemoMode m) { return {Callee::HANDLE_OR_MEMO, static_cast<int>(m)}; }
constexpr Target to(ProfileMode m) { return {Callee::PROFILE, static_cast<int>(m)}; }
constexpr Target to(BoardMenuMode m) { return {Callee::BOARD_MENU, static_cast<int>(m)}; }
constexpr Target to(MemberMenuMode m) { return {Callee::MEMBER_MENU, static_cast<int>(m)}; }
constexpr Target to(HelpPage p) { return {Callee::HELP, static_cast<int>(p)}; }
constexpr Target DELETION_REQUEST_TARGET{Callee::DELETION_REQUEST, -1};
constexpr Target NO_TARGET{Callee::NONE, -1};

// What the callee is given: the net, the current title (the menus may
// move it), the lines of the article on screen (or none), and for a
// board writing or a deletion request the board (with its name).
struct StartContext {
  NetDefinition* net;
  RecordNode** current;
  RecordNode* lines;
  int board;
  const char* board_name;
};

// The rows of the screens' tables that start something, as the wiring
// test reads them.  A key table's row: the key, the kind of title it is
// for (-1: every kind) and its target.
struct KeyStart {
  uint16_t key;
  int kind;
  Target target;
};
std::vector<KeyStart> article_key_starts();  // reader/article.cpp
std::vector<KeyStart> title_key_starts();    // reader/titlelist.cpp

// A menu's row: the mode the menu was opened with (-1: it has none),
// the board under the bar (BOARD_MAIL, BOARD_PLAZA, or -1 for a host
// board), the kind of the current title (-1: any), the entry chosen on
// the bar (-1: none) and the target.
struct ChoiceStart {
  int menu_mode;
  int board;
  int kind;
  int choice;
  Target target;
};
std::vector<ChoiceStart> board_menu_starts();   // reader/boardmenu.cpp
std::vector<ChoiceStart> member_menu_starts();  // reader/membermenu.cpp
std::vector<ChoiceStart> data_menu_starts();    // reader/actions.cpp

// Calls the target.  The member menu's result is passed on; every other
// callee gives MenuResult::BACK, as does a call the wiring seam took.
MenuResult start(const Target& target, const StartContext& c);
