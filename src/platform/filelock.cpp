// Locks on shared files: an flock on "<final target>.lck", counted per
// file within the program.
#include "platform/filelock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dosreplace.h"

namespace {

struct HeldLock {
  std::string lock_path;
  int fd;     // -1 when no lock file could be made
  int count;
};

std::vector<HeldLock> held;

// The names of the lock files made, in plain buffers for the fatal-signal
// handler (which may not touch the vector); an empty entry is free.
constexpr int MOST_HELD = 16;
char held_names[MOST_HELD][4096];
pid_t held_owner = -1;  // a forked child never removes its parent's locks

void note_held_name(const std::string& path) {
  for (auto& name : held_names) {
    if (name[0] != '\0' || path.size() >= sizeof name) continue;
    memcpy(name, path.c_str(), path.size() + 1);
    held_owner = getpid();
    return;
  }
}

void forget_held_name(const std::string& path) {
  for (auto& name : held_names)
    if (path == name) name[0] = '\0';
}

// The lock file's absolute name, so that one file named in two ways
// (relative, absolute) is one lock.
std::string lock_path_of(const char* path) {
  std::string target = dos_final_target(path);
  if (!target.empty() && target[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) target = std::string(cwd) + "/" + target;
  }
  return target + ".lck";
}

/* Opens and locks the lock file: the descriptor, -2 when another
 * program holds it, -1 when none can be made.  The holder removes the
 * file when it lets go, so a lock taken on a file that was removed
 * meanwhile is a lock on nothing: the name is checked to still be the
 * locked file, and the open is tried again when it is not. */
int open_locked(const std::string& lock_path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
      // A link (even a dangling one), a directory or a FIFO planted at
      // the lock's name is never followed and never taken for "no lock
      // possible": the file is not touched while it stands there.
      struct stat st;
      if (lstat(lock_path.c_str(), &st) == 0) return -2;
      return -1;
    }
    struct stat made;
    if (fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) {
      close(fd);
      return -2;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      bool busy = errno == EWOULDBLOCK;
      close(fd);
      return busy ? -2 : -1;
    }
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && stat(lock_path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
      return fd;
    close(fd);
  }
  return -1;
}

}  // namespace

FileLock file_lock_acquire(const char* path) {
  std::string lock_path = lock_path_of(path);
  for (HeldLock& h : held) {
    if (h.lock_path == lock_path) {
      h.count++;
      return h.fd >= 0 ? FileLock::TAKEN : FileLock::NONE;
    }
  }
  int fd = open_locked(lock_path);
  if (fd == -2) return FileLock::BUSY;
  held.push_back({lock_path, fd, 1});
  if (fd >= 0) note_held_name(lock_path);
  return fd >= 0 ? FileLock::TAKEN : FileLock::NONE;
}

void file_lock_release(const char* path) {
  std::string lock_path = lock_path_of(path);
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i].lock_path != lock_path) continue;
    if (--held[i].count > 0) return;
    // Removed while still locked, so that no other program can be
    // holding a lock on the name being removed.
    if (held[i].fd >= 0) {
      unlink(lock_path.c_str());
      close(held[i].fd);
      forget_held_name(lock_path);
    }
    held.erase(held.begin() + (long)i);
    return;
  }
}

void file_lock_release_all() {
  for (HeldLock& h : held) {
    if (h.fd < 0) continue;
    if (held_owner == getpid()) unlink(h.lock_path.c_str());
    close(h.fd);
    forget_held_name(h.lock_path);
  }
  held.clear();
}

void file_lock_remove_now() {
  if (held_owner != getpid()) return;
  for (auto& name : held_names)
    if (name[0] != '\0') unlink(name);
}
