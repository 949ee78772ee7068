// Putting a new version of a shared file in place: side file, flush,
// permission bits, rename, directory flush.
#include "platform/dosreplace.h"
#include "platform/dosfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory part of a path ("." when it has none).
std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// A chain of links is followed one link at a time (at most 32), each
// relative target taken from the directory of the link that names it.
std::string dos_final_target(const char* path) {
  std::string current = path ? path : "";
  for (int hops = 0; hops < 32; ++hops) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char target[PATH_MAX];
    ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    target[n] = '\0';
    if (target[0] == '/')
      current = target;
    else
      current = directory_of(current) + "/" + target;
  }
  return current;
}

std::string dos_side_path(const char* path, const char* suffix) {
  return dos_final_target(path) + suffix;
}

bool dos_write_protected(const char* path) {
  std::string target = dos_final_target(path);
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return false;
  // No write bit at all is the read-only attribute, which even a
  // program with every right respects.
  return (st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0;
}

int dos_sync_file(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int r = fsync(fd);
  close(fd);
  return r;
}

void dos_sync_directory_of(const char* path) {
  int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int dos_replace_file(const char* side, const char* path) {
  std::string target = dos_final_target(path);
  struct stat old;
  if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (chmod(side, old.st_mode & 07777) != 0) return -1;
  }
  if (dos_sync_file(side) != 0) return -1;
  if (rename(side, target.c_str()) != 0) return -1;
  dos_sync_directory_of(target.c_str());
  return 0;
}

// Both whole-file operations open as the file layer does: a file read
// must be a regular file (never waited for), a file made is private,
// and a work file is never reached through a link.
bool dos_read_whole(const char* path, std::string& bytes) {
  bytes.clear();
  int fd = dos_open_descriptor(path, "r");
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, (size_t)n);
  }
  close(fd);
  return true;
}

int dos_write_whole(const char* path, const std::string& bytes) {
  int fd = dos_open_descriptor(path, "w");
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += (size_t)n;
  }
  int r = fsync(fd);
  if (close(fd) != 0) r = -1;
  return r;
}
