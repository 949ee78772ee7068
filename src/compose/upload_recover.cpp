// Writings left behind.
//
// When the upload file could not take the writings of a title list (a
// full disk, an unwritable directory, a crash, a terminal that went
// away), they wait in the outbox.  Before an import makes new work
// files, every waiting group is delivered again; the import of a net
// whose own writings still wait does not run, or its reload would show
// them twice.
#include <cstdio>
#include <string>

#include "compose/compose.h"
#include "compose/outbox.h"
#include "core/settings.h"
#include "platform/dosfile.h"

bool send_left_writings(NetDefinition* net) {
  std::string manifest = std::string(temp_directory) + "rukoout.rkd";
  DosFile* f = dos_open(manifest.c_str(), "r");
  if (!f) return true;
  dos_close(f);
  if (!outbox_deliver_all(net)) return false;
  // The work files of the title list that made them are stale now.
  remove_work_files();
  return true;
}
