// The checks start-up makes before it touches anything: a terminal that
// can show the program, a temporary directory no other user can plant
// files in, and the lock that keeps one program per temporary
// directory.  Each refusal says on standard error what is wrong and
// ends with exit code 1.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dosfile.h"
#include "platform/templock.h"
#include "platform/terminal.h"
#include "startup/startup.h"

namespace {

// A path named in a message, as its bytes stand (file names are the
// member's own encoding), on a line of its own.
void report_path_on_stderr(const char* path) {
  std::fprintf(stderr, "  %s\n", path);
  std::fflush(stderr);
}

// true when the directory's group is the member's own private group
// (the group of the member's name with no other member), so that a
// group-writable directory is still the member's alone.
bool group_is_private(gid_t gid) {
  if (gid != getgid()) return false;
  const struct passwd* pw = getpwuid(getuid());
  const struct group* gr = getgrgid(gid);
  if (!pw || !gr || std::strcmp(pw->pw_name, gr->gr_name) != 0) return false;
  for (char** m = gr->gr_mem; m && *m; m++) {
    if (std::strcmp(*m, pw->pw_name) != 0) return false;
  }
  return true;
}

}  // namespace

// Before the screen is taken: without a terminal the program would run
// unseen (and keys would still act), so it does not start at all.
void refuse_unusable_terminal() {
  switch (term_check_usable()) {
    case TERM_USABLE:
      return;
    case TERM_NOT_A_TERMINAL:
      report_on_stderr("ＲＵＫＯは端末の中でしか動きません（標準入力と標準出力が端末ではありません）");
      break;
    case TERM_UNSET:
      report_on_stderr("環境変数 TERM が設定されていません（端末の種類を TERM に設定して下さい）");
      break;
    case TERM_UNUSABLE: {
      char text[160];
      std::snprintf(text, sizeof text, "端末の種類 TERM=%.40s では画面を表示できません（カーソルを動かせる端末の種類を設定して下さい）",
                    std::getenv("TERM"));
      report_on_stderr(text);
      break;
    }
  }
  fatal_exit();
}

// Every work file goes into the temporary directory: without it the
// first import would fail with a message that names no path.
void refuse_missing_temp_directory() {
  struct stat st;
  if (stat(temp_directory, &st) == 0 && S_ISDIR(st.st_mode)) return;
  bool missing = errno == ENOENT || errno == ENOTDIR;
  if (stat(temp_directory, &st) == 0)
    report_on_stderr("一時ディレクトリがディレクトリではありません (the temporary directory is not a directory):");
  else if (missing)
    report_on_stderr("一時ディレクトリがありません (the temporary directory does not exist):");
  else
    report_on_stderr("一時ディレクトリを調べられません (the temporary directory cannot be looked at):");
  report_path_on_stderr(temp_directory);
  report_on_stderr("TMP を存在する自分のディレクトリにして起動して下さい (set TMP to a directory of your own)");
  fatal_exit();
}

// A temporary directory that other users can write into, without the
// sticky bit that keeps them from removing or replacing our files, would
// let them plant links under the work files' names or swap the files
// while we use them; so would a directory that another user owns.  A
// sticky directory such as /tmp is fine: the work files are created
// fresh, private and never through a link.
void refuse_shared_temp_directory() {
  struct stat st;
  if (stat(temp_directory, &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // The directory's owner may remove and replace anything in it, sticky
  // bit or not: it must be the member or the system.
  bool foreign_owner = st.st_uid != geteuid() && st.st_uid != 0;
  bool others_write = !(st.st_mode & S_ISVTX) &&
                      ((st.st_mode & S_IWOTH) ||
                       ((st.st_mode & S_IWGRP) && !group_is_private(st.st_gid)));
  if (!foreign_owner && !others_write) return;
  report_on_stderr(foreign_owner ? "一時ディレクトリは他のユーザーのものです:"
                                 : "一時ディレクトリには他のユーザーも書き込めます（スティッキービットもありません）:");
  report_path_on_stderr(temp_directory);
  report_on_stderr("自分だけが書き込めるディレクトリを TMP に設定して起動して下さい");
  fatal_exit();
}

// The work files in the temporary directory belong to one program at a
// time: a second one would truncate the first one's index and writings.
// From here on every file there is a work file of our own.
void take_temp_lock() {
  switch (temp_lock_acquire(temp_directory)) {
    case LOCK_TAKEN:
    case LOCK_UNAVAILABLE:
      break;
    case LOCK_HELD:
      report_on_stderr("他のＲＵＫＯが同じ一時ディレクトリで動いています（TMP を変えて起動して下さい）");
      fatal_exit();
    case LOCK_OTHER_USER:
      report_on_stderr("一時ディレクトリのロックファイルは他のユーザーのものです（TMP を変えて起動して下さい）:");
      report_path_on_stderr((std::string(temp_directory) + "ruko.lck").c_str());
      fatal_exit();
    case LOCK_NOT_A_FILE:
      report_on_stderr("一時ディレクトリのロックファイルが普通のファイルではありません（取り除くか TMP を変えて下さい）:");
      report_path_on_stderr((std::string(temp_directory) + "ruko.lck").c_str());
      fatal_exit();
  }
  dos_set_work_directory(temp_directory);
}
