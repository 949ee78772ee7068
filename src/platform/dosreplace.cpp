// Putting a new version of a file in place: side file of this process,
// flush, permission bits, rename, directory flush.
#include "platform/dosreplace.h"
#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Side files of the target left by processes that are gone (a crash, a
// power cut) are removed; those of running processes are theirs.
void remove_stale_sides(const std::string& target) {
  std::string dir = directory_of(target);
  std::string prefix = base_of(target) + ".new.";
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    const char* digits = name + prefix.size();
    char* end = nullptr;
    long pid = strtol(digits, &end, 10);
    if (end == digits || *end != '\0' || pid <= 0 || pid == (long)getpid()) continue;
    if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
    unlinkat(dirfd(d), name, 0);
  }
  closedir(d);
}

std::string side_name_of(const std::string& target) {
  return target + ".new." + std::to_string((long)getpid());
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

std::string dos_replace_target(const char* path, LinkRule rule) {
  return rule == LinkRule::FOLLOW_LINK ? dos_final_target(path) : std::string(path ? path : "");
}

bool dos_special_file(const char* path, LinkRule rule) {
  std::string target = dos_replace_target(path, rule);
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return false;
  // A link left at a name that is replaced as it stands is replaced by
  // the file; it is not followed.
  return !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}

bool dos_write_protected(const char* path) {
  std::string target = dos_final_target(path);
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return false;
  // No write bit at all is the read-only attribute, which even a
  // program with every right respects.
  return (st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0;
}

DosFile* dos_open_side(const char* path, LinkRule rule, std::string& side) {
  side.clear();
  if (!path || !*path) return nullptr;
  if (dos_special_file(path, rule)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string target = dos_replace_target(path, rule);
  remove_stale_sides(target);
  std::string name = side_name_of(target);
  // Our own process id: a file of ours under this name is a leftover of
  // a gone process that had the same id, and goes.  Anything else there
  // (a planted link, another user's file) is left alone, and the
  // exclusive create below refuses it.
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
    unlink(name.c_str());
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  DosFile* f = dos_file_of_descriptor(fd, true);
  if (!f) {
    unlink(name.c_str());
    return nullptr;
  }
  side = name;
  return f;
}

int dos_sync_file(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  int r = dos_sys_sync(fd, DosOp::SYNC_FILE, path);
  close(fd);
  return r;
}

void dos_sync_directory_of(const char* path) {
  std::string dir = directory_of(path);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  dos_sys_sync(fd, DosOp::SYNC_DIRECTORY, dir.c_str());
  close(fd);
}

int dos_remove_synced(const char* path) {
  if (unlink(path) != 0 && errno != ENOENT) return -1;
  dos_sync_directory_of(path);
  return 0;
}

int dos_replace_file(DosFile* side_file, const std::string& side, const char* path,
                     LinkRule rule) {
  bool ok = side_file != nullptr && !dos_error(side_file);
  if (side_file) {
    if (ok && dos_flush_to_disk(side_file) != 0) ok = false;
    if (dos_close(side_file) != 0) ok = false;
  }
  std::string target = dos_replace_target(path, rule);
  int result = ok ? REPLACE_DONE : REPLACE_FAILED;
  struct stat old;
  if (ok && lstat(target.c_str(), &old) == 0) {
    if (S_ISREG(old.st_mode)) {
      if (chmod(side.c_str(), old.st_mode & 07777) != 0) result = REPLACE_FAILED;
    } else if (!S_ISLNK(old.st_mode)) {
      result = REPLACE_NOT_A_FILE;  // it came while the side file was written
    }
  }
  if (result == REPLACE_DONE && dos_sys_rename(side.c_str(), target.c_str()) != 0)
    result = REPLACE_FAILED;
  if (result != REPLACE_DONE) {
    unlink(side.c_str());
    return result;
  }
  dos_sync_directory_of(target.c_str());
  return REPLACE_DONE;
}

int dos_replace_whole(const char* path, const std::string& bytes, LinkRule rule) {
  std::string side;
  DosFile* f = dos_open_side(path, rule, side);
  if (!f) return dos_special_file(path, rule) ? REPLACE_NOT_A_FILE : REPLACE_FAILED;
  // As stored: no line-feed conversion on the way.
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    ssize_t n = dos_sys_write(f->fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += (size_t)n;
  }
  if (!ok) f->error = true;
  return dos_replace_file(f, side, path, rule);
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
    ssize_t n = dos_sys_write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += (size_t)n;
  }
  int r = dos_sys_sync(fd, DosOp::SYNC_FILE, path);
  if (close(fd) != 0) r = -1;
  return r;
}

// ---- many files replaced together --------------------------------------------

int dos_batch_add(DosReplaceBatch& batch, DosFile* side_file, const std::string& side,
                  const char* path, LinkRule rule) {
  bool ok = side_file != nullptr && !dos_error(side_file);
  int fd = -1;
  long long size = 0;
  if (side_file) {
    // The descriptor outlives the file layer's handle: the flush comes
    // later, with the others of the batch.
    if (ok) {
      fd = fcntl(side_file->fd, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) ok = false;
    }
    if (dos_close(side_file) != 0) ok = false;
  }
  struct stat st;
  if (ok && fstat(fd, &st) == 0) size = st.st_size;
  // The disk starts on the data now, while the next files are made; the
  // batch's flush then waits only for what is still on its way.  A hint,
  // not a flush: the flush of the commit is what the rename waits for.
  if (ok) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  std::string target = dos_replace_target(path, rule);
  int result = ok ? REPLACE_DONE : REPLACE_FAILED;
  if (ok && dos_special_file(path, rule)) result = REPLACE_NOT_A_FILE;
  if (result != REPLACE_DONE) {
    if (fd >= 0) close(fd);
    unlink(side.c_str());
    return result;
  }
  batch.items.push_back({side, target, fd});
  batch.bytes += size;
  return REPLACE_DONE;
}

void dos_batch_commit(DosReplaceBatch& batch, std::vector<int>& results) {
  std::vector<DosReplaceBatch::Item> items;
  items.swap(batch.items);
  batch.bytes = 0;
  results.assign(items.size(), REPLACE_DONE);
  // Every flush before any rename: a name never points at data that may
  // not be on the disk.
  for (size_t i = 0; i < items.size(); i++) {
    if (dos_sys_sync(items[i].fd, DosOp::SYNC_FILE, items[i].side.c_str()) != 0)
      results[i] = REPLACE_FAILED;
    close(items[i].fd);
  }
  std::vector<std::string> directories;
  for (size_t i = 0; i < items.size(); i++) {
    const DosReplaceBatch::Item& item = items[i];
    struct stat old;
    if (results[i] == REPLACE_DONE && lstat(item.target.c_str(), &old) == 0) {
      if (S_ISREG(old.st_mode)) {
        if (chmod(item.side.c_str(), old.st_mode & 07777) != 0) results[i] = REPLACE_FAILED;
      } else if (!S_ISLNK(old.st_mode)) {
        results[i] = REPLACE_NOT_A_FILE;  // it came while the batch was written
      }
    }
    if (results[i] == REPLACE_DONE &&
        dos_sys_rename(item.side.c_str(), item.target.c_str()) != 0)
      results[i] = REPLACE_FAILED;
    if (results[i] != REPLACE_DONE) {
      unlink(item.side.c_str());
      continue;
    }
    std::string dir = directory_of(item.target);
    if (std::find(directories.begin(), directories.end(), dir) == directories.end())
      directories.push_back(dir);
  }
  for (const std::string& dir : directories) dos_sync_directory_of((dir + "/.").c_str());
}

void dos_batch_discard(DosReplaceBatch& batch) {
  for (const DosReplaceBatch::Item& item : batch.items) {
    close(item.fd);
    unlink(item.side.c_str());
  }
  batch.items.clear();
  batch.bytes = 0;
}
