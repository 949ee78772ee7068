// Putting a new version of a file in place: the one way any file of the
// program is replaced.
//
// The upload file and the member data file are read by the terminal
// program, perhaps through a symbolic link, perhaps with permission bits
// the member chose.  A new version is written completely under a side
// name of this process beside the real file, flushed to the disk, given
// the old file's permission bits and renamed over it in one step, and
// the directory is flushed after the rename, so that a crash or a power
// cut at any instant leaves either the old or the new version whole,
// never a mixture and never an empty file, and a link stays a link.
//
// Side names are "<name>.new.<process id>": made exclusively, private
// (0600) and never through a link, so nothing planted under such a name
// is written through.  A side file left by a process that is gone is
// removed the next time that file is replaced.
//
// Only a regular file is ever replaced: where a FIFO, a device, a socket
// or a directory stands, nothing is made and the replace fails.
#pragma once
#include <string>
#include <vector>

struct DosFile;

// How the name given is taken.  A link the member made at one of the
// member's own files (the upload file, the cut file, the member data
// file) is followed to its final target, which is replaced; any other
// name (work files, the backup copy) is replaced as it stands, a link
// there replaced by the file rather than written through.
enum class LinkRule { REPLACE_NAME, FOLLOW_LINK };

enum : int {
  REPLACE_DONE = 0,
  REPLACE_FAILED = -1,      // a write, flush or rename failed; nothing changed
  REPLACE_NOT_A_FILE = -2,  // a special file or directory stands there
};

// The file a path finally names: symbolic links are followed to their
// target (also a dangling one); the path itself when it is no link.
std::string dos_final_target(const char* path);

// The name replaced for path under the rule.
std::string dos_replace_target(const char* path, LinkRule rule);

// true when something other than a regular file (a FIFO, a device, a
// socket, a directory) stands at the name replaced for path.
bool dos_special_file(const char* path, LinkRule rule);

// true when path (its final target) exists and is read-only (no write
// bit) or not writable by this program: a read-only file is the
// member's wish and is not replaced.
bool dos_write_protected(const char* path);

// Opens a fresh side file for a new version of path; its name goes to
// side.  nullptr when a special file stands at the name replaced
// (errno EINVAL) or the side file cannot be made.
DosFile* dos_open_side(const char* path, LinkRule rule, std::string& side);

// Closes the side file opened by dos_open_side and moves it over the
// name replaced for path: its data is flushed, it takes the permission
// bits of the file it replaces, and the directory is flushed after the
// rename.  On any failure the side file is removed and the old file
// stays as it was.  One of the REPLACE_ values.
int dos_replace_file(DosFile* side_file, const std::string& side, const char* path,
                     LinkRule rule);

// A new version made of bytes as they stand (already in stored form).
int dos_replace_whole(const char* path, const std::string& bytes, LinkRule rule);

// Flushes a file that is already closed (data and size) to the disk.
int dos_sync_file(const char* path);

// Flushes the directory that holds path, so that a rename or a deletion
// there survives a power loss.
void dos_sync_directory_of(const char* path);

// Removes a file and flushes its directory; -1 when it could not be
// removed (a file that is not there counts as removed).
int dos_remove_synced(const char* path);

// Reads a whole file as stored; false when it cannot be read (absent).
bool dos_read_whole(const char* path, std::string& bytes);

// Writes bytes as they stand into a new file (created or truncated),
// flushed to the disk; -1 on any failure.  For files that are written
// only once (markers); anything that replaces a file uses
// dos_replace_whole.
int dos_write_whole(const char* path, const std::string& bytes);

// ---- many files replaced together --------------------------------------------
//
// Flushing each new version on its own costs a trip to the disk per
// file, which dominates when hundreds of small files are written in a
// row (the archive index).  A batch keeps the same guarantee and pays
// the trips once: its side files are written and closed one by one,
// then all flushed, then each renamed over its file (none before every
// flush is done), then each directory touched flushed once.  A crash at
// any instant leaves every file of the batch old or new, each whole; a
// side file left behind is removed like any other.
struct DosReplaceBatch {
  struct Item {
    std::string side;    // the side file (dos_open_side)
    std::string target;  // the name it replaces
    int fd;              // the side file, kept open for its flush
  };
  std::vector<Item> items;
  long long bytes = 0;  // the side files' bytes, to bound a batch
};

// Closes a side file opened by dos_open_side and adds it to the batch;
// nothing is in place yet.  REPLACE_FAILED (the side file removed) when
// writing it failed; REPLACE_NOT_A_FILE when a special file stands at
// the name replaced.
int dos_batch_add(DosReplaceBatch& batch, DosFile* side_file, const std::string& side,
                  const char* path, LinkRule rule);

// Puts the batch's files in place: every side file flushed, then each
// renamed over its name (taking the permission bits of the file it
// replaces), then the directories flushed.  results gets one REPLACE_
// value per item, in the order they were added; a file whose flush or
// rename failed keeps its old version and its side file goes.  The batch
// is empty afterwards.
void dos_batch_commit(DosReplaceBatch& batch, std::vector<int>& results);

// Drops a batch without putting anything in place (the side files go).
void dos_batch_discard(DosReplaceBatch& batch);
