// A file that reads ahead or writes behind on the helper thread gives
// the same lines, positions and stored bytes as one that does not; its
// write failures still reach the caller; a forked child reads and
// writes such a file without the helper.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "support/scratch.h"

namespace {

constexpr size_t READ_BUFFER = 65536;

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Overlap : public ::testing::Test {
 protected:
  ScratchDir scratch{"overlap"};

  std::string file_of(const std::string& name, const std::string& bytes) {
    std::string path = scratch.at(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Every line (with its report and the position after it), read with
  // or without the helper.
  static std::string lines_of(const std::string& path, bool overlap) {
    DosFile* f = dos_open(path.c_str(), "r");
    EXPECT_NE(f, nullptr);
    if (overlap) dos_overlap(f);
    std::string out;
    int length = 0;
    unsigned holds = 0;
    while (const char* line = dos_getline(f, &length, &holds))
      out += std::string(line, length) + "|" + std::to_string(holds) + "@" +
             std::to_string(dos_tell(f)) + "\n";
    EXPECT_EQ(dos_close(f), 0);
    return out;
  }

  // Writes lines of the given lengths, noting the position before each.
  static std::string write_lines(const std::string& path, const std::vector<int>& lengths,
                                 bool overlap) {
    DosFile* f = dos_open(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (overlap) dos_overlap(f);
    std::string positions;
    for (size_t i = 0; i < lengths.size(); i++) {
      positions += std::to_string(dos_tell(f)) + " ";
      std::string line(lengths[i], static_cast<char>('a' + i % 26));
      if (i % 3 == 0) {
        EXPECT_EQ(dos_write_line(line.data(), static_cast<int>(line.size()), f), 0);
      } else {
        line += "\n";
        EXPECT_EQ(dos_write(line.data(), static_cast<int>(line.size()), f), 0);
      }
    }
    positions += std::to_string(dos_tell(f));
    EXPECT_EQ(dos_close(f), 0);
    return positions;
  }
};

// Lines of many lengths over many buffers, across every kind of buffer
// end: the same with the helper as without.
TEST_F(Overlap, ReadsTheSameLines) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string random_lines;
  srandom(7);
  while (random_lines.size() < 6 * READ_BUFFER) {
    int length = static_cast<int>(random() % 700);
    for (int i = 0; i < length; i++) random_lines += static_cast<char>(random() % 5 == 0 ? 0x1b : 'A' + i % 40);
    random_lines += random() % 8 ? "\r\n" : "\n";
  }
  std::string split_crlf;
  while (split_crlf.size() + 102 < 2 * READ_BUFFER - 1) split_crlf += std::string(100, 'x') + "\r\n";
  split_crlf += std::string(2 * READ_BUFFER - 1 - split_crlf.size(), 'y') + "\r\nlast\r\n";
  const Case cases[] = {
      {"random lines", random_lines},
      {"CR LF split at the second buffer end", split_crlf},
      {"exactly two buffers", std::string(2 * READ_BUFFER - 2, 'z') + "\r\n"},
      {"Ctrl-Z in the third buffer", std::string(2 * READ_BUFFER + 5, 'q') + "\r\nend\x1a" "gone\r\n"},
      {"no last line feed", std::string(READ_BUFFER + 700, 'w')},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file_of("in", c.bytes);
    EXPECT_EQ(lines_of(path, true), lines_of(path, false));
  }
}

// The stored bytes and every position are the same with the helper.
TEST_F(Overlap, WritesTheSameBytesAndPositions) {
  std::vector<int> lengths;
  srandom(11);
  for (int i = 0; i < 6000; i++) lengths.push_back(static_cast<int>(random() % 200));
  lengths.push_back(3 * READ_BUFFER);  // a piece longer than both buffers
  for (int i = 0; i < 500; i++) lengths.push_back(i);
  std::string with = scratch.at("with"), without = scratch.at("without");
  EXPECT_EQ(write_lines(with, lengths, true), write_lines(without, lengths, false));
  EXPECT_EQ(bytes_of(with), bytes_of(without));
}

// A full disk found by the helper: later writes fail, the file shows
// the failure and the close reports it.
TEST_F(Overlap, AFailedWriteBehindReachesTheCaller) {
  DosFile* f = dos_open("/dev/full", "w");
  ASSERT_NE(f, nullptr);
  dos_overlap(f);
  std::string line(100, 'x');
  int first_failure = -1;
  for (int i = 0; i < 3000; i++) {
    if (dos_write_line(line.data(), static_cast<int>(line.size()), f) < 0 && first_failure < 0)
      first_failure = i;
  }
  // 3000 lines are four and a half buffers: the failure of the first
  // shows at the third hand-over at the latest.
  EXPECT_GE(first_failure, 0);
  EXPECT_LT(first_failure, 3 * 65536 / 102 + 1);
  EXPECT_TRUE(dos_error(f));
  EXPECT_EQ(dos_close(f), -1);
}

// The injected fault counts the bytes of a file that writes behind as
// of one that does not.
TEST_F(Overlap, TheInjectedFaultStillCounts) {
  std::string path = scratch.at("full");
  DosFile* f = dos_open(path.c_str(), "w");
  dos_overlap(f);
  std::string line(1000, 'x');
  for (int i = 0; i < 70; i++) dos_write_line(line.data(), 1000, f);  // one buffer handed on
  dos_fail_writes_after(10);
  for (int i = 0; i < 70; i++) dos_write_line(line.data(), 1000, f);
  EXPECT_EQ(dos_close(f), -1);
  dos_fail_writes_after(-1);
  EXPECT_EQ(bytes_of(path).size(), 65536u + 10u);
}

// A child forked while the parent reads ahead reads the rest of the
// file itself, and a file it writes behind is written whole; the
// parent goes on reading as before.
TEST_F(Overlap, AForkedChildReadsAndWritesWithoutTheHelper) {
  std::string bytes;
  for (int i = 0; i < 20000; i++) bytes += "line " + std::to_string(i) + "\r\n";
  std::string path = file_of("in", bytes);
  std::string want = lines_of(path, false);
  std::string written = scratch.at("child");

  DosFile* f = dos_open(path.c_str(), "r");
  dos_overlap(f);
  std::string head;
  int length = 0;
  unsigned holds = 0;
  for (int i = 0; i < 7000; i++) {  // into the second buffer: a read ahead is under way
    const char* line = dos_getline(f, &length, &holds);
    ASSERT_NE(line, nullptr);
    head += std::string(line, length) + "|" + std::to_string(holds) + "@" +
            std::to_string(dos_tell(f)) + "\n";
  }
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string rest = head;
    while (const char* line = dos_getline(f, &length, &holds))
      rest += std::string(line, length) + "|" + std::to_string(holds) + "@" +
              std::to_string(dos_tell(f)) + "\n";
    bool ok = rest == want && dos_close(f) == 0;
    DosFile* out = dos_open(written.c_str(), "w");
    dos_overlap(out);
    for (int i = 0; i < 20000 && out; i++) ok &= dos_puts("written by the child\n", out) == 0;
    ok &= out && dos_close(out) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string want_written;
  for (int i = 0; i < 20000; i++) want_written += "written by the child\r\n";
  EXPECT_EQ(bytes_of(written), want_written);
  dos_close(f);
}

}  // namespace
