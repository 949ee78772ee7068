// The one place the screens call the writings, the two menus and the
// help pages from.
#include "reader/starts.h"

// Dispatches on the callee and casts the plain mode number back to that callee's own enum; the
// casts hold because to() stored the number from the matching enum.
MenuResult start(const Target& target, const StartContext& c) {
  // The board is reported for the two callees that take one.
  bool with_board =
      target.callee == Callee::BOARD_WRITING || target.callee == Callee::DELETION_REQUEST;
  // Must come before the switch: when the seam returns true, no callee runs. A MAIL target reports
  // board -1 even if c.board is 3.
  if (call_recorded(target.callee, target.mode, with_board ? c.board : -1))
    return MenuResult::BACK;
  // The help key passes an empty context, so c.current itself can be null here.
  RecordNode* current = c.current ? *c.current : nullptr;
  switch (target.callee) {
    case Callee::BOARD_WRITING:
      compose_board_writing(c.net, current, c.lines, c.board, c.board_name,
                            static_cast<BoardWritingMode>(target.mode));
      break;
    case Callee::MAIL:
      compose_mail(c.net, current, c.lines, static_cast<MailMode>(target.mode));
      break;
    case Callee::PLAZA_ENTRY:
      submit_plaza_entry(current, c.lines, static_cast<PlazaMode>(target.mode));
      break;
    case Callee::HANDLE_OR_MEMO:
      submit_handle_or_memo(current, c.lines, static_cast<HandleMemoMode>(target.mode));
      break;
    case Callee::PROFILE:
      submit_profile(current, c.lines, static_cast<ProfileMode>(target.mode));
      break;
    case Callee::DELETION_REQUEST:
      request_article_deletion(c.lines, c.board);
      break;
    case Callee::BOARD_MENU:
      // Gets the pointer's address, unlike the writings above, so callers resync their cursor
      // afterwards.
      select_board(c.net, c.current, c.lines, static_cast<BoardMenuMode>(target.mode));
      break;
    case Callee::MEMBER_MENU:
      // Returns directly, since falling through would replace the menu's result with BACK.
      return select_members(c.net, c.current, c.lines, static_cast<MemberMenuMode>(target.mode));
    case Callee::HELP:
      show_help(static_cast<HelpPage>(target.mode));
      break;
    case Callee::NONE:
      break;
  }
  return MenuResult::BACK;
}
