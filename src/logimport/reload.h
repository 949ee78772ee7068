// Reloading an upload file that was not sent yet.
#pragma once
#include <string>

struct NetDefinition;
struct DosFile;

// Called by the import with the title index still open for writing.
void reload_upload_file(NetDefinition* net, DosFile* title_index);

// What the last reload found in the upload file, for the outbox, which
// takes its fingerprint of the upload file from these bytes rather than
// reading the file again (a change in between is then seen as one).
struct UploadReadBack {
  bool read = false;        // a reload read the upload file
  std::string upfile;       // its name as configured
  bool present = false;     // it is still there (not deleted on request)
  std::string bytes;        // what it held, as read
  bool keep_as_is = false;  // blocks that could not be read back are
                            // nowhere else: the file must stay as it is
};
extern UploadReadBack upload_read_back;
