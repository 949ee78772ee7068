// The process-wide values (see settings.h) and the defaults of a net.
#include "core/settings.h"

#include <cstring>

#include "core/text.h"

GlobalSettings settings;

RecordList net_list;

char config_path[PATH_BUFFER];
int16_t start_drive;
char start_directory[PATH_BUFFER];
char temp_directory[PATH_BUFFER];
const char* command_processor;
char title_index_path[PATH_BUFFER];
bool no_expanded_memory;
bool console_started;

const char BANNER[] = " そよかぜ通信網専用 ＣaptureＬog Ｒeader  Ver1.11 ";

namespace {

// A fixed text into a field of the record.
template <int N>
void store_text(char (&field)[N], const char* text) {
  store_field(field, N, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

// The defaults of a new net block; the record arrives zero-filled.  The
// default log directory is the start-up directory; when that does not
// fit the field it is left empty, which names the same place because
// the start-up directory is made current again after every child.
void set_net_defaults(NetDefinition* net) {
  memset(net, 0, sizeof *net);
  store_text(net->NETNAME, "ネット未定義");
  size_t dir_length = strlen(start_directory);
  if (dir_length + 1 < sizeof net->log_directory) {
    memcpy(net->log_directory, start_directory, dir_length);
    if (dir_length == 0 || start_directory[dir_length - 1] != '/') net->log_directory[dir_length] = '/';
  }
  store_text(net->LOGFILE, "*.log");
  store_text(net->LOGHEAD, "@@@@");
  store_text(net->UPFILE, "UP.TXT");
  store_text(net->CUTFILE, "CUT.TXT");
  store_text(net->MEMBER, "ID.DAT");
}
