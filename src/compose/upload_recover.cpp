// Writings left behind.
//
// When the upload file cannot be written (a full disk, an unwritable
// directory, a terminal that went away), the writing files stay in the
// temporary directory together with the title index that names them.
// The next import would make new work files over them, so it first
// tries again to send them into the upload file.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "compose/compose.h"
#include "core/settings.h"
#include "core/text.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"

namespace {

// true when the title index holds at least one own writing (type 4 to
// 19 in its first two columns, withdrawn ones included).
bool index_names_writings() {
  DosFile* f = dos_open(title_index_path, "r");
  if (!f) return false;
  DosFileGuard guard(f);
  char line[512];
  bool piece_start = true;
  while (dos_gets(line, sizeof line, f)) {
    bool starts_line = piece_start;
    piece_start = strchr(line, '\n') != nullptr;
    if (!starts_line || strlen(line) < 3) continue;
    long type = read_decimal(text_field(line, 0, 2), 99, true);
    if (type >= TITLE_NEW_POST && type <= TITLE_DELETE_REQUEST) return true;
  }
  return false;
}

bool exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

}  // namespace

bool send_left_writings(NetDefinition* net) {
  if (!index_names_writings()) return true;
  load_titles();
  uint16_t saved = writing_counter;
  writing_counter = 2;  // there is something to send
  write_upload_file(net);
  writing_counter = saved;
  free_title_list();
  return !exists(title_index_path);
}
