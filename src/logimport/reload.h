// Reloading an upload file that was not sent yet.
#pragma once

struct NetDefinition;
struct DosFile;

// Called by the import with the title index still open for writing.
void reload_upload_file(NetDefinition* net, DosFile* title_index);
