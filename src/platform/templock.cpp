// The temporary-directory lock: an flock on a file that stays open, so
// a program that ends in any way (even killed) gives it back at once.
// The file is removed on every way out; a program that takes a lock on
// a file that was removed meanwhile (it opened the old name just before
// its holder ended) notices that the name no longer leads to its file
// and tries again.
#include "platform/templock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int lock_fd = -1;
pid_t lock_owner = -1;  // a forked child never removes its parent's lock
// The path, kept in a plain buffer for the fatal-signal handler.
char lock_path[4096];

// What stands at the lock file's name when it cannot be opened as ours.
TempLockResult classify_refusal(int err) {
  struct stat st;
  if (lstat(lock_path, &st) != 0) return LOCK_UNAVAILABLE;
  if (st.st_uid != geteuid()) return LOCK_OTHER_USER;
  if (!S_ISREG(st.st_mode) || err == ELOOP) return LOCK_NOT_A_FILE;
  return LOCK_UNAVAILABLE;
}

// true while the name still leads to the open file.
bool name_leads_to(int fd) {
  struct stat by_fd, by_name;
  if (fstat(fd, &by_fd) != 0 || lstat(lock_path, &by_name) != 0) return false;
  return by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

}  // namespace

TempLockResult temp_lock_acquire(const char* dir) {
  temp_lock_release();
  size_t length = strlen(dir);
  if (length + sizeof "ruko.lck" > sizeof lock_path) return LOCK_UNAVAILABLE;
  memcpy(lock_path, dir, length);
  memcpy(lock_path + length, "ruko.lck", sizeof "ruko.lck");
  for (int attempt = 0; attempt < 20; attempt++) {
    int fd = open(lock_path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      TempLockResult r = classify_refusal(errno);
      lock_path[0] = '\0';
      return r;
    }
    struct stat st;
    bool stated = fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      close(fd);
      lock_path[0] = '\0';
      return stated && st.st_uid != geteuid() ? LOCK_OTHER_USER : LOCK_NOT_A_FILE;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      bool held = (errno == EWOULDBLOCK);
      close(fd);
      lock_path[0] = '\0';
      return held ? LOCK_HELD : LOCK_UNAVAILABLE;
    }
    if (name_leads_to(fd)) {
      lock_fd = fd;
      lock_owner = getpid();
      return LOCK_TAKEN;
    }
    close(fd);  // the holder removed it as we opened it: take the new one
  }
  lock_path[0] = '\0';
  return LOCK_HELD;
}

// The name is removed while the lock is still held, so that no other
// program can be holding a lock on it in between.
void temp_lock_release() {
  if (lock_fd >= 0) {
    if (lock_path[0] && lock_owner == getpid()) unlink(lock_path);
    close(lock_fd);
  }
  lock_fd = -1;
  lock_path[0] = '\0';
}

void temp_lock_remove_now() {
  if (lock_fd >= 0 && lock_path[0] && lock_owner == getpid()) unlink(lock_path);
}
