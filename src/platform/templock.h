// One program at a time on a temporary directory: the work files there
// (title index, article files, writings) belong to the program that
// holds the lock.
#pragma once

// Takes the lock file "ruko.lck" in dir (ending in '/') for the rest of
// the process.  false when another running program holds it; true also
// when the lock file cannot be made at all (a read-only directory will
// fail later, with the message of the file that cannot be written).
bool temp_lock_acquire(const char* dir);
void temp_lock_release();
