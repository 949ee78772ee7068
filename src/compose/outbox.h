// The outbox: every writing the member saved stays on disk, bound to
// its net's upload file, until its blocks are in that upload file.
//
// The manifest rukoout.rkd in the temporary directory lists the pending
// writings of the open title list and of any earlier program that could
// not deliver them (a crash, a full disk, an unwritable directory), each
// group with the absolute name of its net's upload file and a
// fingerprint of what that file held when the writings were read back
// from it.  Delivery is idempotent: it first looks at what the upload
// file already holds, so a crash at any instant, followed by any number
// of retries, puts every writing into the right upload file once.
#pragma once
#include <string>
#include <vector>

struct NetDefinition;
struct DosFile;

// The title list was entered: its writings (read back from the upload
// file by the import) open the outbox of this net.
void outbox_begin(NetDefinition* net);
// The writings of the title list changed (new, edited, moved,
// withdrawn, restored): the manifest follows, flushed to the disk.
// false when the manifest could not be written.
bool outbox_sync();
// A writing was saved from the edit text: its fingerprint goes into the
// manifest with the writing, so that a start that finds the text still
// there (the program ended before removing it) knows it as saved.
void outbox_note_saved_edit_text();
// The title list was left (after write_upload_file).
void outbox_end();

// Delivers every pending group of writings into its upload file, the
// open title list's first.  Groups whose upload file cannot be written
// stay pending (the member is told).  false when a group for `net`'s
// upload file is still pending afterwards for any reason but damaged
// writings, which the net's title list shows (net may be null).
bool outbox_deliver_all(NetDefinition* net);

// Delivers what waits in the state directory (every start does, after
// outbox_deliver_all): groups whose temporary directory is gone or not
// in use.  The member is told, naming the net, what cannot go.
void outbox_deliver_state();

// ---- the state directory's copy (outbox_state.cpp) ----
// "$XDG_STATE_HOME/ruko/" (or ~/.local/state/ruko/), made private on
// first use; empty when it cannot be made or used.
std::string outbox_state_directory();
// The ids of the groups copied there.
std::vector<std::string> outbox_state_groups();
// Copies one file of group id (gone from TMP: its copy goes too).
bool outbox_state_store_file(const std::string& id, const std::string& tmp_path,
                             const std::string& file_name);
// Replaces the group's entry by text; copies of files not in keep_files go.
bool outbox_state_store_group(const std::string& id, const std::string& text,
                              const std::vector<std::string>& keep_files);
// Removes the group's entry and every copy of its files.
void outbox_state_forget_group(const std::string& id);
// The lock of a start that delivers from it: a descriptor, -1 when
// another start holds it (or there is no state directory).
int outbox_state_lock();
void outbox_state_unlock(int fd);
// true while a running program holds the lock of that temporary
// directory (ending in '/').
bool outbox_temp_directory_in_use(const std::string& tmp);
// Told once when there is no state directory: writings live only in TMP.
void tell_state_unavailable();

// The import asks which writing numbers are free through logimport's
// writing_number_taken_check: start-up puts outbox_free_number there.
void outbox_wire_numbering();

// The first writing number from `from` on whose files do not hold an
// undelivered writing of another group.
int outbox_free_number(int from);

// The absolute name of a net's upload file.
std::string outbox_upfile_of(const NetDefinition* net);

// What a pending writing gives the upload file.
enum class WritingState {
  SOUND,      // its blocks
  WITHDRAWN,  // nothing: the member withdrew it
  DAMAGED,    // nothing: its file is gone or without its header; it
              // stays pending
};

// One writing's blocks into the upload file being written (upload.cpp);
// the files it uses up once delivered go to `consumed`.
// The files are files_prefix + file_name (the temporary directory, or a
// group's copies in the state directory).
WritingState write_writing_blocks(DosFile* up, const char* files_prefix, int type_code,
                                  const char* title_text, const char* file_name,
                                  std::vector<std::string>& consumed);
// "アップファイルが書き込み禁止になってます", after the net's name when
// one is given, and a key press.
void report_upload_unwritable(const char* net_name = nullptr);
// A writing that cannot be sent, named, and a key press.
void tell_damaged_writing(const char* net_name, const char* file_name);

// What one delivery of a group found, for the decision below.
struct DeliveryFacts {
  bool present = false;               // the upload file exists now
  bool matches_base = false;          // it holds what it held when read back
  bool holds_exactly_blocks = false;  // it holds exactly the group's blocks
  bool blocks_empty = false;          // the group gives no block
  bool any_withdrawn = false;         // some writing withdrawn by the member
  bool all_withdrawn = false;         // every writing withdrawn by the member
  bool reloaded_damaged = false;      // a writing read back is damaged
};
enum class DeliveryAction {
  HOLD,           // nothing changes; the whole group stays pending
  ALREADY_THERE,  // an earlier try got that far
  NOTHING,        // nothing to write
  REMOVE,         // the upload file goes (everything withdrawn)
  REPLACE,        // the group's blocks replace the upload file
  APPEND_NEW,     // the writings made since go behind what it holds
};
// The decision alone, without touching a file.
DeliveryAction decide_delivery(const DeliveryFacts& facts);

// How the delivery of one group ended.
enum class GroupProblem { NONE, IN_USE, UNWRITABLE, DAMAGED };
struct GroupOutcome {
  GroupProblem problem = GroupProblem::NONE;
  bool done = false;                  // the group left the manifest
  std::vector<std::string> damaged;   // file names of writings kept pending
  // Writings read back and edited since, added in the member's version
  // behind an upload file that was sent or changed meanwhile.
  std::vector<std::string> edited_added;
};
// "【name】は他のＲＵＫＯが使用中です" on row 22, and a key press.
void tell_file_in_use(const char* path);

// Test seam: the program ends at once (exit code 77) when it reaches
// the step-th fault point of a delivery (1: the side file is written,
// 2: it is renamed into place, 3: the manifest has dropped the group,
// 4 and on: after each deletion of a used-up file).  0 turns it off.
void outbox_crash_at(int step);
