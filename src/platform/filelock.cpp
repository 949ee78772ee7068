// Locks on shared files: an flock on "<final target>.lck", counted per
// file within the program.
#include "platform/filelock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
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

}  // namespace

int file_lock_acquire(const char* path) {
  std::string lock_path = lock_path_of(path);
  for (HeldLock& h : held) {
    if (h.lock_path == lock_path) {
      h.count++;
      return h.fd >= 0 ? FILE_LOCK_TAKEN : FILE_LOCK_NONE;
    }
  }
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool busy = errno == EWOULDBLOCK;
    close(fd);
    if (busy) return FILE_LOCK_BUSY;
    fd = -1;
  }
  held.push_back({lock_path, fd, 1});
  return fd >= 0 ? FILE_LOCK_TAKEN : FILE_LOCK_NONE;
}

void file_lock_release(const char* path) {
  std::string lock_path = lock_path_of(path);
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i].lock_path != lock_path) continue;
    if (--held[i].count > 0) return;
    if (held[i].fd >= 0) close(held[i].fd);
    held.erase(held.begin() + (long)i);
    return;
  }
}
