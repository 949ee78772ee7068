// A key in the title list reaches the terminal as one write: the real
// title list runs on a pseudo-terminal in a child process, every write
// it makes to the terminal passes a counting seam, and the parent types
// keys and reads what the terminal received.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "console/screen.h"
#include "platform/dosfile.h"
#include "platform/term_internal.h"
#include "platform/terminal.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "support/scratch.h"

namespace {

int report_fd = -1;  // child: where each terminal write is reported

// The seam: the write goes to the terminal, its length to the parent.
ssize_t counting_write(int fd, const void* bytes, size_t n) {
  ssize_t w = ::write(fd, bytes, n);
  if (w > 0) {
    long length = w;
    ssize_t r = ::write(report_fd, &length, sizeof length);
    (void)r;
  }
  return w;
}

// Child: the title list of a 300-entry index on the pseudo-terminal.
[[noreturn]] void run_title_list(int slave, int report, const std::string& dir) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  report_fd = report;
  setenv("TERM", "xterm", 1);
  reset_configuration();
  settings.LINE = 25;
  screen_reset();
  term_set_fake_time(1998, 1, 2, 3, 4, 5);  // the clock stamp never changes
  std::snprintf(temp_directory, PATH_BUFFER, "%s", dir.c_str());
  std::snprintf(title_index_path, PATH_BUFFER, "%srukottl.rkd", dir.c_str());
  DosFile* f = dos_open(title_index_path, "w");
  dos_puts(" 0     1   0 rukohdl.rkd 0000000000  ハンドル変更者及び新規会員一覧\n", f);
  for (int seq = 2; seq <= 300; seq++)
    dos_printf(f, " 1 %5d %3d rukoart.rkd %010d  %4d %-14s %-20s subject %d\n", seq, seq % 7 + 1,
               seq * 100, seq, "hanako", "board", seq);
  dos_close(f);
  static NetDefinition net;
  std::memset(&net, 0, sizeof net);
  set_net_defaults(&net);
  std::snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", dir.c_str());
  term_set_screen_writer(counting_write);
  term_start();
  char log_name[16] = "SOYO0101.LOG";
  browse_titles(&net, log_name, 2);
  _exit(0);
}

// Reads what the terminal received until it has been quiet for quiet_ms.
std::string read_until_quiet(int master, int quiet_ms) {
  std::string got;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0) return got;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
}

// The lengths of the writes reported so far.
std::vector<long> reported_writes(int report) {
  std::vector<long> lengths;
  long length;
  while (read(report, &length, sizeof length) == static_cast<ssize_t>(sizeof length))
    lengths.push_back(length);
  return lengths;
}

TEST(TitleListWrites, OneTerminalWritePerKey) {
  ScratchDir scratch("writes");
  std::string dir = scratch.path();
  int master = -1, slave = -1;
  struct winsize size = {25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    close(report[0]);
    run_title_list(slave, report[1], dir);
  }
  close(slave);
  close(report[1]);
  fcntl(report[0], F_SETFL, O_NONBLOCK);

  // The first screen (start-up and the list) may take several writes.
  std::string first = read_until_quiet(master, 1500);
  EXPECT_NE(first.find("subject 2"), std::string::npos);
  reported_writes(report[0]);

  struct Key {
    const char* what;
    const char* bytes;
  } keys[] = {
      {"cursor down", "\x1b[B"}, {"cursor down", "\x1b[B"}, {"page down", "3"},
      {"page down", "3"},        {"cursor up", "\x1b[A"},   {"page up", "9"},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(write(master, k.bytes, std::strlen(k.bytes)),
              static_cast<ssize_t>(std::strlen(k.bytes)));
    std::string got = read_until_quiet(master, 400);
    std::vector<long> writes = reported_writes(report[0]);
    EXPECT_EQ(writes.size(), 1u) << got.size() << " bytes arrived";
    long total = 0;
    for (long n : writes) total += n;
    // Everything the terminal received came through the counted write.
    EXPECT_EQ(static_cast<long>(got.size()), total);
    EXPECT_GT(total, 0);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(master);
  close(report[0]);
}

}  // namespace
