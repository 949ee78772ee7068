// One program at a time on a temporary directory: the work files there
// (title index, article files, writings) belong to the program that
// holds the lock.
#pragma once

enum TempLockResult {
  LOCK_TAKEN,        // ours until temp_lock_release or the end
  LOCK_HELD,         // another running program of ours holds it
  LOCK_OTHER_USER,   // the lock file belongs to another user
  LOCK_NOT_A_FILE,   // a link, directory or device stands at its name
  LOCK_UNAVAILABLE,  // it cannot be made at all (read-only directory):
                     // the program goes on, and the first work file
                     // that cannot be written says so
};

// Takes the lock file "ruko.lck" in dir (ending in '/') for the rest of
// the process.  The file is private (0600), never opened through a
// symlink, and must be a regular file of our own.
TempLockResult temp_lock_acquire(const char* dir);
// Removes the lock file and gives the lock back.  Safe to call more than
// once; the program calls it on every way out.
void temp_lock_release();
// The last step of a fatal signal: only removes the lock file
// (async-signal-safe).
void temp_lock_remove_now();
