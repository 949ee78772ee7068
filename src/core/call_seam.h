// A seam for the tests of how the screens are wired: every call the
// screens make of a writing, the board or member menu or a help page
// (through start(), reader/starts.h) is offered here first.  When a test
// has set call_recorder and it answers true, the call is not made, so
// that a test can see which callee a key reached and in which mode.
// Unset (always, outside tests) nothing changes.
#pragma once

enum class Callee {
  BOARD_WRITING,
  MAIL,
  PLAZA_ENTRY,
  HANDLE_OR_MEMO,
  PROFILE,
  DELETION_REQUEST,
  BOARD_MENU,
  MEMBER_MENU,
  HELP,  // the mode is the HelpPage
  NONE,  // a key that starts nothing
};

struct RecordedCall {
  Callee callee;
  int mode;   // the callee's mode enum as its number; -1 when it has none
  int board;  // the board passed, -1 when none is
};

extern bool (*call_recorder)(const RecordedCall& call);

// true when the call was taken by the recorder (the callee returns).
inline bool call_recorded(Callee callee, int mode, int board = -1) {
  return call_recorder && call_recorder(RecordedCall{callee, mode, board});
}
