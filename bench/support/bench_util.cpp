// Clocks, scratch directories and child processes for the benchmarks.
#include "support/bench_util.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"

/* clock_gettime rather than <chrono>: the standard header does not
 * compile with Shift_JIS as the execution character set. */
double now_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The monotonic clock's zero point is arbitrary, so only the difference of two calls means
  // anything; in return, setting the system clock does not disturb a timing.
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

ProcessRun timed_process(const std::vector<std::string>& args, bool quiet_stderr) {
  std::vector<char*> argv;
  // The pointers borrow the strings in args, which stay alive until the child has been reaped;
  // execv wants the null entry that ends the list.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  double start = now_seconds();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);  // a program's screen goes nowhere
      if (quiet_stderr) dup2(null, 2);
    }
    execv(argv[0], argv.data());
    // Reached only when execv fails. The parent sees a nonzero status and ends the benchmark.
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this one child, whereas getrusage(RUSAGE_CHILDREN) would give the
  // largest peak of all children reaped so far.
  wait4(pid, &status, 0, &usage);
  double elapsed = now_seconds() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s ... (status %d)\n", args[0].c_str(), status);
    std::exit(1);
  }
  return ProcessRun{elapsed, usage.ru_maxrss};
}

std::string self_program() {
  char buf[4096];
  // readlink adds no terminator, so one byte of buf is held back for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = '\0';
  return buf;
}

double median_of(std::vector<double> timings) {
  if (timings.empty()) return 0;
  // Sorts the by-value copy, so the caller's timings keep their round order.
  std::sort(timings.begin(), timings.end());
  return timings[timings.size() / 2];
}

double Timings::minimum() const { return s.empty() ? 0 : *std::min_element(s.begin(), s.end()); }

void shell_or_exit(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

std::string fresh_output_dir(const std::string& root, std::string& previous, const char* tag,
                             int round) {
  // On the first call previous is empty and nothing is removed. The path stands in single quotes
  // for the shell, so it must not contain one itself.
  if (!previous.empty()) shell_or_exit("rm -rf '" + previous + "'");
  std::string dir = root + tag + std::to_string(round) + "/";
  shell_or_exit("mkdir -p '" + dir + "'");
  sync();
  previous = dir;
  return dir;
}

bool copy_file(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  FILE* out = std::fopen(to.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  static char buffer[1 << 16];
  bool ok = true;
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    if (std::fwrite(buffer, 1, n, out) != n) ok = false;
  std::fclose(in);
  // fclose writes out the last buffered bytes, so a full disk may show only here.
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

/* mkdtemp under TMPDIR; aborts when the directory cannot be made, since
 * no figure would mean anything without it. */
std::string make_scratch_dir(const char* tag) {
  const char* base = std::getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  std::string pattern = std::string(base) + "/rkb-" + tag + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, which takes a writable, terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return std::string(buf.data()) + "/";
}

void remove_scratch_dir(const std::string& dir) {
  // Only a path with the "/rkb-" that make_scratch_dir puts in reaches rm -rf; an empty string or
  // a bare "/tmp/" is ignored.
  if (dir.size() < 8 || dir.find("/rkb-") == std::string::npos) return;
  std::string command = "rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

long peak_rss_kb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(f);
  return kb;
}

/* The child writes its figures as raw doubles and leaves with _exit, so
 * that no exit handler of the parent's state runs twice. */
bool run_in_child(const std::function<void(std::vector<double>& figures)>& work,
                  std::vector<double>& figures, long& child_peak_kb) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  // Text still buffered at the fork would exist in both processes and could be printed twice if
  // work() flushes.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    std::vector<double> out;
    work(out);
    size_t bytes = out.size() * sizeof(double);
    const char* p = reinterpret_cast<const char*>(out.data());
    // A pipe may accept only part of the data, so the rest is offered again.
    while (bytes > 0) {
      ssize_t w = write(fds[1], p, bytes);
      if (w <= 0) _exit(2);
      p += w;
      bytes -= static_cast<size_t>(w);
    }
    close(fds[1]);
    _exit(0);
  }
  // While the parent holds a write end, read would never report the end of the data and the loop
  // below would hang.
  close(fds[1]);
  figures.clear();
  double value;
  size_t have = 0;
  char* dst = reinterpret_cast<char*>(&value);
  // Reads to the end before wait4: a child with more figures than the pipe holds blocks until they
  // are read, so waiting first would deadlock.
  for (;;) {
    // A double can arrive in pieces: after 5 bytes, have is 5 and the next read asks for the other
    // 3.
    ssize_t r = read(fds[0], dst + have, sizeof value - have);
    if (r <= 0) break;
    have += static_cast<size_t>(r);
    if (have == sizeof value) {
      figures.push_back(value);
      have = 0;
    }
  }
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  child_peak_kb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !figures.empty();
}

double time_shell(const std::string& command) {
  double start = now_seconds();
  int status = std::system(command.c_str());
  double elapsed = now_seconds() - start;
  if (status != 0) return -1;
  return elapsed;
}

long file_size(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fclose(f);
  return n;
}

void reset_bench_state(int lines) {
  reset_configuration();
  settings.LINE = static_cast<int16_t>(lines);
  if (lines < 25 || lines > 50) lines = 25;
  // The cursor position one row above the last, column 80: 25 lines give row 24, and so does a
  // count outside 25 to 50, although LINE keeps the number asked for.
  std::snprintf(park_sequence, sizeof park_sequence, "\x1b[%d;80H", lines - 1);
  screen_reset();
  while (term_script_pending() > 0) get_key(0);
  term_set_fake_time(1998, 1, 2, 3, 4, 5);
}

std::string for_verdict(double figure, int decimals, const std::function<int(double)>& verdicts) {
  char text[64];
  // With a target of at most 2.0, 2.04 to one place reads "2.0" and would count as met, so the
  // loop goes on to "2.04", which misses as the figure does. After six extra places the last text
  // stands.
  for (int d = decimals; d <= decimals + 6; d++) {
    std::snprintf(text, sizeof text, "%.*f", d, figure);
    if (verdicts(std::strtod(text, nullptr)) == verdicts(figure)) break;
  }
  return text;
}

double best_of(int runs, const std::function<void()>& fn) {
  double best = 1e30;
  for (int i = 0; i < runs; i++) {
    double start = now_seconds();
    fn();
    double t = now_seconds() - start;
    // Other load on the machine only adds time, so the smallest run is the closest to fn's own
    // cost. With no runs the result stays 1e30.
    if (t < best) best = t;
  }
  return best;
}

void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  // The line end is added here, so formats carry none.
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
