// Child processes: the editor, the shell and the net's child command.
//
// The terminal is handed back before the child starts and taken again
// (and redrawn) after it has ended.  While the child runs, the keyboard's
// interrupt keys belong to it: we ignore them ourselves, as system()
// does, so that a Ctrl-C meant for the child cannot end us.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/settings.h"
#include "platform/terminal.h"

namespace {

/* Forks and execs argv[0] along PATH, with the "NAME=value" entries of
 * environment (if any) added to the child's environment; a pipe closed
 * on exec tells the parent whether the program could be started. */
int spawn_and_wait(const char* const* argv, const char* const* environment = nullptr) {
  if (!argv || !argv[0] || !argv[0][0]) return -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) < 0) return -1;

  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  term_suspend();
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGTSTP, SIG_DFL);
    signal(SIGTTOU, SIG_DFL);
    signal(SIGTTIN, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    close(report[0]);
    for (const char* const* e = environment; e && *e; e++) putenv(const_cast<char*>(*e));
    execvp(argv[0], const_cast<char* const*>(argv));
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int status = -1;
  bool started = false;
  if (pid > 0) {
    int err = 0;
    ssize_t n;
    do {
      n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    started = (n == 0);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (started) status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  close(report[0]);
  term_resume();
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return started ? status : -1;
}

}  // namespace

int run_program(const char* const* argv) { return spawn_and_wait(argv); }

int run_program_with(const char* const* argv, const char* const* environment) {
  return spawn_and_wait(argv, environment);
}

int run_command_line_with(const char* shell, const char* command,
                          const char* const* environment) {
  const char* argv[] = {shell, "-c", command, nullptr};
  return spawn_and_wait(argv, environment);
}

int run_interactive(const char* shell) {
  const char* argv[] = {shell, nullptr};
  return spawn_and_wait(argv);
}

void restore_start_directory() {
  if (start_directory[0] && chdir(start_directory) != 0) {
    // Nothing better to do: the directory may have been removed meanwhile.
  }
}

std::string find_program(const char* name) {
  auto runnable = [](const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(p.c_str(), X_OK) == 0;
  };
  if (std::strchr(name, '/')) return runnable(name) ? name : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (runnable(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}
