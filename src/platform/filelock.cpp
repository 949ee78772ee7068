// Locks on shared files: an flock on "<final target>.lck", counted per
// file within the program.
#include "platform/filelock.h"

#include <cerrno>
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
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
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
    }
    held.erase(held.begin() + (long)i);
    return;
  }
}
