// One program at a time on a shared file (the upload file, the member
// data file), whatever temporary directory each program uses.
//
// The lock is an flock on a lock file beside the file's final target
// (symbolic links followed), "<name>.lck"; it stays open while held, so
// a program that ends in any way, even killed, gives it back at once.
// The last release removes the lock file, and so does every way out of
// the program (its end, a hang-up, a fatal signal); one left by a killed
// program is simply taken again.
// Within one program the same file may be locked several times; it is
// given back with the last release.
#pragma once

enum class FileLock {
  TAKEN,  // held by this program now
  BUSY,   // another running program holds it
  NONE,   // no lock file can be made there (missing or read-only
          // directory): the file itself will fail later
};

// Takes the lock of path; see the values above.  Every call that did
// not return FileLock::BUSY is matched by one file_lock_release.
// A link, directory or FIFO at the lock file's name is never followed:
// the lock counts as held by another program while it stands there.
FileLock file_lock_acquire(const char* path);
void file_lock_release(const char* path);
// Gives back every lock and removes the lock files: on every way out.
void file_lock_release_all();
// The last step of a fatal signal: only removes the lock files
// (async-signal-safe).
void file_lock_remove_now();
