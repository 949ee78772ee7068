// The copy of the outbox that survives the temporary directory.
//
// TMP may be an in-memory file system (emptied by a reboot), and without
// TMP or TEMP the work files lie in whatever directory the program was
// started from.  So every group of the outbox is also kept in
// $XDG_STATE_HOME/ruko/ (~/.local/state/ruko/ by default, private):
//
//   <group id>.grp           "RUKO-STATE 1", "TMP <hex of its TMP>",
//                            then the group as the manifest has it
//   <group id>.<file name>   a copy of each of its writing and
//                            recipient files
//
// The files are copied (flushed) before the .grp names them, and the
// whole copy goes as soon as the group is in its upload file.  Every
// start delivers what waits there, whatever its TMP and directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compose/outbox.h"
#include "platform/dosfile.h"
#include "platform/dosreplace.h"

namespace {

// Makes one directory level, private when it is the last one.
bool make_directory(const std::string& path, mode_t mode) {
  if (mkdir(path.c_str(), mode) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes path and every folder above it that is missing, each with mode
// (as the base directory rules ask for a state folder that is not there
// yet); true when path is a folder afterwards.
bool make_directories(const std::string& path, mode_t mode) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    if (!make_directory(path.substr(0, at), mode) && errno != EEXIST) return false;
  return make_directory(path, mode);
}

std::string state_base() {
  const char* xdg = getenv("XDG_STATE_HOME");
  if (xdg && xdg[0] == '/') return make_directories(xdg, 0700) ? xdg : "";
  const char* home = getenv("HOME");
  if (!home || home[0] != '/') return "";
  std::string base = std::string(home) + "/.local";
  if (!make_directory(base, 0755)) return "";
  return base + "/state";
}

bool starts_with(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

}  // namespace

std::string outbox_state_directory() {
  // Made again when it went (a cleaned home), so no cache.
  std::string base = state_base();
  if (base.empty() || !make_directory(base, 0700)) return "";
  std::string dir = base + "/ruko";
  if (!make_directory(dir, 0700)) return "";
  struct stat st;
  // Ours and private, or not used at all.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return "";
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return "";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return "";
  return dir + "/";
}

std::vector<std::string> outbox_state_groups() {
  std::vector<std::string> ids;
  std::string dir = outbox_state_directory();
  if (dir.empty()) return ids;
  DIR* d = opendir(dir.c_str());
  if (!d) return ids;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".grp") == 0)
      ids.push_back(name.substr(0, name.size() - 4));
  }
  closedir(d);
  return ids;
}

bool outbox_state_store_file(const std::string& id, const std::string& tmp_path,
                             const std::string& file_name) {
  std::string dir = outbox_state_directory();
  if (dir.empty()) return false;
  std::string bytes;
  std::string copy = dir + id + "." + file_name;
  if (!dos_read_whole(tmp_path.c_str(), bytes)) {
    // Gone from TMP (a recipient file a mail never had): no copy either.
    dos_remove(copy.c_str());
    return true;
  }
  std::string old;
  if (dos_read_whole(copy.c_str(), old) && old == bytes) return true;
  return dos_replace_whole(copy.c_str(), bytes, LinkRule::REPLACE_NAME) == REPLACE_DONE;
}

bool outbox_state_store_group(const std::string& id, const std::string& text,
                              const std::vector<std::string>& keep_files) {
  std::string dir = outbox_state_directory();
  if (dir.empty()) return false;
  std::string path = dir + id + ".grp";
  std::string old;
  if (!(dos_read_whole(path.c_str(), old) && old == text) &&
      dos_replace_whole(path.c_str(), text, LinkRule::REPLACE_NAME) != REPLACE_DONE)
    return false;
  // Copies of files the group no longer names go.
  DIR* d = opendir(dir.c_str());
  if (!d) return true;
  std::string prefix = id + ".";
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!starts_with(name, prefix) || name == id + ".grp") continue;
    bool kept = false;
    for (const std::string& f : keep_files) kept = kept || name == prefix + f;
    if (!kept) unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
  return true;
}

void outbox_state_forget_group(const std::string& id) {
  std::string dir = outbox_state_directory();
  if (dir.empty() || id.empty()) return;
  // The group's entry first: copies without it are only leftovers.
  std::string grp = dir + id + ".grp";
  if (unlink(grp.c_str()) != 0 && errno != ENOENT) return;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::string prefix = id + ".";
  while (dirent* e = readdir(d))
    if (starts_with(e->d_name, prefix)) unlinkat(dirfd(d), e->d_name, 0);
  closedir(d);
  dos_sync_directory_of(grp.c_str());
}

int outbox_state_lock() {
  std::string dir = outbox_state_directory();
  if (dir.empty()) return -1;
  int fd = open((dir + "state.lck").c_str(),
                O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void outbox_state_unlock(int fd) {
  if (fd >= 0) close(fd);
}

bool outbox_temp_directory_in_use(const std::string& tmp) {
  int fd = open((tmp + "ruko.lck").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}
