// The temporary-directory lock: an flock on a file that stays open, so
// a program that ends in any way (even killed) gives it back at once.
#include "platform/templock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {
int lock_fd = -1;
}

bool temp_lock_acquire(const char* dir) {
  temp_lock_release();
  std::string path = std::string(dir) + "ruko.lck";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool held = (errno == EWOULDBLOCK);
    close(fd);
    return !held;
  }
  lock_fd = fd;
  return true;
}

void temp_lock_release() {
  if (lock_fd >= 0) close(lock_fd);
  lock_fd = -1;
}
