// Member selection (mail recipients).
#pragma once
#include "compose/compose.h"
#include "console/widgets.h"

struct RecordNode;
struct NetDefinition;

// What the recipients chosen in the menu are for.
enum class MemberMenuMode {
  NEW_MAIL = 0,           // a new mail
  REPLY_TO_AUTHOR = 1,    // a mail to the author of the article on screen, no menu
  MAIL_ABOUT_MARKED = 2,  // a mail quoting every marked article
  CHANGE_RECIPIENTS = 3,  // the marks are left for the caller
};

// MenuResult::REDRAW when CHANGE_RECIPIENTS ends with RETURN (the marks
// stay), otherwise MenuResult::BACK with every mark removed.
MenuResult select_members(NetDefinition* net, RecordNode** current,
                          RecordNode* lines, MemberMenuMode mode);

// The member menu for a change of recipients (what the article screen
// hands to change_mail_recipients): true when the member confirmed the
// marks with RETURN.
bool choose_new_recipients(NetDefinition* net, RecordNode* current);
