// Start-up and idle costs of the real program: runs build/ruko in a
// pseudo-terminal of 80x25, with the demo configuration and its logs
// (examples/: two nets, MACHINE = PC98) and with a two-net
// configuration of its own (MACHINE = DOSV), and times how
// long it takes from the start of the process until the banner and the
// net menu are on the terminal, then leaves it waiting for a key for a
// few seconds and reads the processor time it used from /proc.
// A reference run (echo printing the banner text in the same kind of
// pseudo-terminal) shows what the measuring itself costs.
//
// Run: build/bench/startup_bench [path/to/ruko] [idle seconds]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "support/bench_util.h"

namespace {

// The banner and the net menu's prompt as the terminal receives them
// (UTF-8: the program converts its Shift_JIS text for the terminal).
const char BANNER_UTF8[] =
    "\xe3\x81\x9d\xe3\x82\x88\xe3\x81\x8b\xe3\x81\x9c\xe9\x80\x9a\xe4\xbf\xa1\xe7\xb6\xb2\xe5\xb0"
    "\x82\xe7\x94\xa8";
const char MENU_UTF8[] =
    "\xe3\x83\x8d\xe3\x83\x83\xe3\x83\x88\xe3\x82\x92\xe9\x81\xb8\xe6\x8a\x9e\xe3\x81\x97\xe3\x81"
    "\xa6\xe3\x81\x8f\xe3\x81\xa0\xe3\x81\x95\xe3\x81\x84";

struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string output;
};

// Starts argv in a new pseudo-terminal of 80x25 inside dir.
Child start_in_pty(const std::string& dir, const std::vector<std::string>& argv) {
  Child c;
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  c.pid = forkpty(&c.master, nullptr, nullptr, &size);
  if (c.pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (c.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    setenv("TERM", "xterm-256color", 1);
    setenv("TMP", (dir + "tmp/").c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return c;
}

// Reads what the child writes for up to timeout seconds; returns the
// time at which `text` first appeared, or a negative value.
double read_until(Child& c, const char* text, double timeout) {
  double end = now_seconds() + timeout;
  for (;;) {
    if (c.output.find(text) != std::string::npos) return now_seconds();
    double left = end - now_seconds();
    if (left <= 0) return -1;
    struct pollfd p = {c.master, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (r < 0) return -1;
    if (r == 0) continue;
    char buf[4096];
    ssize_t n = read(c.master, buf, sizeof buf);
    if (n <= 0) return c.output.find(text) != std::string::npos ? now_seconds() : -1;
    c.output.append(buf, static_cast<size_t>(n));
  }
}

// Keeps reading (so the child never blocks on a full terminal) for
// `seconds`; returns the bytes read.
long drain_for(Child& c, double seconds) {
  long bytes = 0;
  double end = now_seconds() + seconds;
  for (;;) {
    double left = end - now_seconds();
    if (left <= 0) return bytes;
    struct pollfd p = {c.master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) > 0) {
      char buf[4096];
      ssize_t n = read(c.master, buf, sizeof buf);
      if (n <= 0) return bytes;
      bytes += n;
    }
  }
}

// utime + stime of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[1024];
  long ticks = -1;
  if (std::fgets(line, sizeof line, f)) {
    // Fields after the command name, which is in parentheses.
    char* p = std::strrchr(line, ')');
    unsigned long utime = 0, stime = 0;
    if (p && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                         &stime) == 2)
      ticks = static_cast<long>(utime + stime);
  }
  std::fclose(f);
  return ticks;
}

void stop(Child& c) {
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);
    drain_for(c, 0.05);
    int status;
    if (waitpid(c.pid, &status, WNOHANG) == 0) {
      drain_for(c, 0.5);
      if (waitpid(c.pid, &status, WNOHANG) == 0) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, &status, 0);
      }
    }
  }
  if (c.master >= 0) close(c.master);
  c = Child();
}

// ruko.cfg beside the program: two nets, so that the program waits in
// the net menu.  Written through the DOS file layer: Shift_JIS, CR LF.
void write_config(const std::string& dir) {
  DosFile* f = dos_open((dir + "ruko.cfg").c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "cannot write the configuration\n");
    std::exit(1);
  }
  dos_puts("MACHINE = DOSV\nLINE = 25\n"
           ".START\nNETNAME = そよかぜ\nLOGFILE = logs1/*.LOG\nLOGHEAD = SOYO\n.END\n"
           ".START\nNETNAME = はるかぜ\nLOGFILE = logs2/*.LOG\n.END\n",
           f);
  dos_close(f);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string program;
  if (argc > 1) {
    program = argv[1];
  } else {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    program = std::string(self);
    program = program.substr(0, program.rfind('/')) + "/../ruko";
  }
  double idle_seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  if (idle_seconds <= 0) idle_seconds = 5.0;
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no program at %s\n", program.c_str());
    return 1;
  }

  // Two worlds: the demo (examples/, as tools/run-demo.sh runs it; its
  // configuration says MACHINE = PC98), and two nets of our own with
  // MACHINE = DOSV.  The machine kind decides the console's start-up
  // steps, so both are timed.
  std::string demo = std::string(RUKO_SOURCE_DIR) + "/examples/";
  std::string scratch = make_scratch_dir("startup");
  std::string dosv = make_scratch_dir("startup");
  for (const std::string& dir : {scratch, dosv})
    if (std::system(("mkdir -p '" + dir + "tmp' && cp '" + program + "' '" + dir + "ruko'")
                        .c_str()) != 0)
      return 1;
  write_config(dosv);
  bool have_demo = access((demo + "ruko.cfg").c_str(), R_OK) == 0 &&
                   std::system(("cp -R '" + demo + ".' '" + scratch + "'").c_str()) == 0;
  if (!have_demo) write_config(scratch);

  const int runs = 15;
  std::vector<double> reference;
  for (int i = 0; i < runs; i++) {
    double t0 = now_seconds();
    Child c = start_in_pty(scratch, {"/bin/echo", BANNER_UTF8});
    double t = read_until(c, BANNER_UTF8, 5);
    if (t > 0) reference.push_back(t - t0);
    stop(c);
  }
  report("== start-up to the first drawn screen (%d runs each, 80x25 pty) ==", runs);
  report("reference (/bin/echo of the banner text):   median %6.2f ms  min %6.2f ms",
         median(reference) * 1e3, *std::min_element(reference.begin(), reference.end()) * 1e3);
  struct World {
    const std::string* dir;
    const char* name;
  } worlds[] = {{&scratch, have_demo ? "demo configuration, MACHINE = PC98" : "own configuration"},
                {&dosv, "two nets, MACHINE = DOSV"}};
  for (const World& w : worlds) {
    std::vector<double> banner, menu;
    for (int i = 0; i < runs; i++) {
      double t0 = now_seconds();
      Child c = start_in_pty(*w.dir, {*w.dir + "ruko"});
      double tb = read_until(c, BANNER_UTF8, 5);
      double tm = read_until(c, MENU_UTF8, 5);
      if (tb > 0) banner.push_back(tb - t0);
      if (tm > 0) menu.push_back(tm - t0);
      stop(c);
    }
    if (banner.empty() || menu.empty()) {
      std::fprintf(stderr, "the program never showed its banner and net menu (%s)\n", w.name);
      continue;
    }
    report("%s:", w.name);
    report("  ruko to the banner:                       median %6.2f ms  min %6.2f ms",
           median(banner) * 1e3, *std::min_element(banner.begin(), banner.end()) * 1e3);
    report("  ruko to the net menu:                     median %6s ms  min %6.2f ms  "
           "(target < 50 ms: %s)",
           for_verdict(median(menu) * 1e3, 2, [](double x) { return x < 50; }).c_str(),
           *std::min_element(menu.begin(), menu.end()) * 1e3,
           median(menu) < 0.050 ? "met" : "MISSED");
    report("  ruko to the net menu / reference = %.1f", median(menu) / median(reference));
  }
  remove_scratch_dir(dosv);

  // Idle: the program waits in the net menu's key wait.
  Child c = start_in_pty(scratch, {scratch + "ruko"});
  if (read_until(c, MENU_UTF8, 5) < 0) {
    std::fprintf(stderr, "no net menu for the idle run\n");
    stop(c);
    remove_scratch_dir(scratch);
    return 1;
  }
  drain_for(c, 0.2);
  long before = cpu_ticks(c.pid);
  double t0 = now_seconds();
  long bytes = drain_for(c, idle_seconds);
  long after = cpu_ticks(c.pid);
  double wall = now_seconds() - t0;
  double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double cpu = (after - before) / tick;
  report("== idle in the net menu for %.1f s (%s) ==", wall, worlds[0].name);
  report("processor time used: %.3f s (utime+stime, %ld ticks of 1/%.0f s) = %.2f %% of one "
         "processor (target < 1 %%); %ld bytes sent to the terminal meanwhile",
         cpu, after - before, tick, 100.0 * cpu / wall, bytes);
  stop(c);
  remove_scratch_dir(scratch);
  return 0;
}
