// Putting a new version of a shared file in place.
//
// The upload file and the member data file are read by the terminal
// program, perhaps through a symbolic link, perhaps with permission bits
// the member chose.  A new version is written completely under a side
// name beside the real file (the link's target), flushed to the disk,
// given the old file's permission bits and renamed over it in one step,
// so that a crash at any instant leaves either the old or the new
// version whole, never a mixture, and the link stays a link.
#pragma once
#include <string>

// The file a path finally names: symbolic links are followed to their
// target (also a dangling one); the path itself when it is no link.
std::string dos_final_target(const char* path);

// The side name for a new version of path: beside its final target,
// with suffix appended.
std::string dos_side_path(const char* path, const char* suffix);

// true when path (its final target) exists and is read-only (no write
// bit) or not writable by this program: a read-only file is the
// member's wish and is not replaced.
bool dos_write_protected(const char* path);

// Moves the complete side file over path's final target: its data is
// flushed, it takes the permission bits of the file it replaces, and
// the directory entry is flushed after the rename.  -1 (side file left
// for the caller to remove) when any step failed.
int dos_replace_file(const char* side, const char* path);

// Flushes a file that is already closed (data and size) to the disk.
int dos_sync_file(const char* path);

// Flushes the directory that holds path, so that a rename or a deletion
// there survives a power loss.
void dos_sync_directory_of(const char* path);

// Reads a whole file as stored; false when it cannot be read (absent).
bool dos_read_whole(const char* path, std::string& bytes);

// Writes bytes as they stand into a new file (created or truncated),
// flushed to the disk; -1 on any failure.  Used for side files whose
// content is already in its stored form.
int dos_write_whole(const char* path, const std::string& bytes);
