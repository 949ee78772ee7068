// The archive search of the log menu and its hit list.
#pragma once
#include "console/widgets.h"

struct NetDefinition;

// "/" in the log menu: asks for a text, searches every log of the net
// through its archive index and shows the hit list.  NONE when nothing
// was searched (the prompt was left), REDRAW when the log menu must be
// drawn again, QUIT when the member quit below.
MenuResult search_archive_from_log_menu(NetDefinition* net, char* log_name, int log_count);
