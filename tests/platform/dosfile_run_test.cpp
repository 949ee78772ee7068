// Lines written as dos_getline handed them out go out in runs copied
// from the read buffer.  Whatever comes between them (a refill, a tell,
// other text, a line that is not in place, a close, a failing disk), the
// files get exactly the bytes, positions and failures that writing each
// line from a copy of its own gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

constexpr size_t READ_BUFFER = 65536;

class LineRuns : public ::testing::Test {
 protected:
  ScratchDir scratch{"runs"};

  std::string file_of(const std::string& name, const std::string& bytes) {
    std::string path = scratch.at(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  DosFile* open_out(const std::string& name) { return dos_open(scratch.at(name).c_str(), "w"); }
  std::string bytes_of(const std::string& name) { return file_bytes(scratch.at(name)); }

  void TearDown() override { dos_fail_writes_after(-1); }
};

// CR LF lines of 1 to 120 bytes until the text passes `size` bytes.
std::string crlf_lines(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes;
  for (int n = 0; bytes.size() < size; n++) {
    std::string line = "line " + std::to_string(n) + " ";
    line += std::string(rng() % 110, static_cast<char>('a' + n % 26));
    bytes += line + "\r\n";
  }
  return bytes;
}

// A file copied line by line through dos_getline and dos_write_line is
// the file itself: the runs cross every refill of the read buffer.
TEST_F(LineRuns, ACopyOfCrLfLinesIsTheFileAcrossRefills) {
  std::string bytes = crlf_lines(5 * READ_BUFFER + 77, 1);
  DosFile* in = dos_open(file_of("in", bytes).c_str(), "r");
  DosFile* out = open_out("out");
  int length = 0;
  long lines = 0;
  while (const char* line = dos_getline(in, &length)) {
    dos_write_line(line, length, out);
    lines++;
  }
  EXPECT_GT(lines, 4000);
  EXPECT_EQ(dos_tell(out), static_cast<long>(bytes.size()));
  EXPECT_EQ(dos_close(in), 0);
  EXPECT_EQ(dos_close(out), 0);
  EXPECT_EQ(bytes_of("out"), bytes);
}

// The line handed out stays as it was handed out after it was written:
// a caller may go on reading it.
TEST_F(LineRuns, TheLineWrittenStaysReadable) {
  DosFile* in = dos_open(file_of("in", "one\r\ntwo\r\nthree\r\n").c_str(), "r");
  DosFile* out = open_out("out");
  int length = 0;
  while (const char* line = dos_getline(in, &length)) {
    std::string before(line, static_cast<size_t>(length) + 1);
    dos_write_line(line, length, out);
    EXPECT_EQ(std::string(line, static_cast<size_t>(length) + 1), before);
  }
  dos_close(in);
  dos_close(out);
  EXPECT_EQ(bytes_of("out"), "one\r\ntwo\r\nthree\r\n");
}

// Every way a run ends, one at a time: the position asked, other text,
// a line that is not the one read last, a line read through the side
// buffer (bare LF, a piece of a long line), a line cut at a zero byte,
// the end of a line, the same line again.
TEST_F(LineRuns, WhatEndsARunComesAfterIt) {
  std::string long_line(1200, 'L');
  std::string bytes = "a1\r\na2\r\nb\n" + long_line + "\r\nc1\r\n" + std::string("z\0ero\r\n", 7) +
                      "d1\r\nxxxxe1\r\nf1\r\ng1\r\n";
  DosFile* in = dos_open(file_of("in", bytes).c_str(), "r");
  DosFile* out = open_out("out");
  int n = 0;
  std::vector<long> tells;
  const char* line;
  auto next = [&] { return line = dos_getline(in, &n); };
  next();
  dos_write_line(line, n, out);  // a1
  next();
  dos_write_line(line, n, out);  // a2
  tells.push_back(dos_tell(out));
  next();
  dos_write_line(line, n, out);  // b, bare LF: from the side buffer
  for (int piece = 0; piece < 3; piece++) {
    next();
    dos_write_line(line, n, out);  // the long line, in pieces
  }
  next();
  dos_write_line(line, n, out);  // c1
  dos_puts("other\n", out);
  next();
  dos_write_line(line, static_cast<int>(strlen(line)), out);  // "z": cut at its zero
  next();
  dos_write_line(line, n, out);  // d1
  tells.push_back(dos_tell(out));
  next();
  dos_write_line(line + 4, n - 4, out);  // "e1": the end of the line
  next();
  dos_write_line(line, n, out);  // f1
  dos_write_line(line, n, out);  // f1 again
  next();
  char copy[8];
  std::memcpy(copy, line, static_cast<size_t>(n) + 1);
  dos_write_line(copy, n, out);  // g1 from a copy
  EXPECT_EQ(dos_getline(in, &n), nullptr);
  dos_close(in);
  EXPECT_EQ(dos_close(out), 0);
  std::string want = "a1\r\na2\r\nb\r\n" + long_line.substr(0, 511) + "\r\n" +
                     long_line.substr(511, 511) + "\r\n" + long_line.substr(1022) + "\r\n" +
                     "c1\r\nother\r\nz\r\nd1\r\ne1\r\nf1\r\nf1\r\ng1\r\n";
  EXPECT_EQ(bytes_of("out"), want);
  ASSERT_EQ(tells.size(), 2u);
  EXPECT_EQ(tells[0], 8);
  EXPECT_EQ(tells[1], static_cast<long>(want.find("d1") + 4));
}

// A line holding a zero byte, an ESC and a BEL, written whole, is copied
// with them, as a line of its own would be.
TEST_F(LineRuns, SpecialBytesGoAlong) {
  std::string bytes = std::string("p\r\nq\0r\x1b[1m\x07s\r\nt\r\n", 17);
  DosFile* in = dos_open(file_of("in", bytes).c_str(), "r");
  DosFile* out = open_out("out");
  int n = 0;
  unsigned holds = 0;
  while (const char* line = dos_getline(in, &n, &holds)) dos_write_line(line, n, out);
  dos_close(in);
  dos_close(out);
  EXPECT_EQ(bytes_of("out"), bytes);
}

// A run still pending when its file is closed, when the file it was read
// from is closed or positioned, or when another file's lines start one.
// (The first line of a file arrives through the side buffer, as the
// read buffer is filled for it.)
TEST_F(LineRuns, APendingRunIsNeverLost) {
  std::string path = file_of("in", "r0\r\nr1\r\nr2\r\nr3\r\n");
  DosFile* in = dos_open(path.c_str(), "r");
  int n = 0;
  const char* line = dos_getline(in, &n);  // r0
  DosFile* out = open_out("closed");
  line = dos_getline(in, &n);
  dos_write_line(line, n, out);  // r1
  EXPECT_EQ(dos_line_run.out, out);
  EXPECT_EQ(dos_close(out), 0);
  EXPECT_EQ(bytes_of("closed"), "r1\r\n");

  out = open_out("source");
  line = dos_getline(in, &n);
  dos_write_line(line, n, out);  // r2
  EXPECT_EQ(dos_line_run.out, out);
  dos_seek(in, 0);  // the read buffer goes
  EXPECT_EQ(dos_line_run.out, nullptr);
  line = dos_getline(in, &n);
  dos_write_line(line, n, out);  // r0
  line = dos_getline(in, &n);
  dos_write_line(line, n, out);  // r1
  EXPECT_EQ(dos_line_run.out, out);
  dos_close(in);  // and again
  EXPECT_EQ(dos_line_run.out, nullptr);
  EXPECT_EQ(dos_close(out), 0);
  EXPECT_EQ(bytes_of("source"), "r2\r\nr0\r\nr1\r\n");

  // Two readers by turns, their lines to one file and to two.
  DosFile* a = dos_open(file_of("a", "a1\r\na2\r\na3\r\n").c_str(), "r");
  DosFile* b = dos_open(file_of("b", "b1\r\nb2\r\nb3\r\n").c_str(), "r");
  DosFile* both = open_out("both");
  DosFile* only_b = open_out("only_b");
  for (int i = 0; i < 3; i++) {
    line = dos_getline(a, &n);
    dos_write_line(line, n, both);
    line = dos_getline(b, &n);
    dos_write_line(line, n, both);
    dos_write_line(line, n, only_b);
  }
  dos_close(a);
  dos_close(b);
  EXPECT_EQ(dos_close(both), 0);
  EXPECT_EQ(dos_close(only_b), 0);
  EXPECT_EQ(bytes_of("both"), "a1\r\nb1\r\na2\r\nb2\r\na3\r\nb3\r\n");
  EXPECT_EQ(bytes_of("only_b"), "b1\r\nb2\r\nb3\r\n");
}

// The write buffer of one file fills while a run for it is pending, and
// another file's buffer goes to the disk: the first file's bytes reach
// the disk first, as when its lines were written one by one.  A check of
// the error state meets a failure of the pending run.
TEST_F(LineRuns, FilesReachTheDiskInTheOrderOfTheirLines) {
  constexpr long WRITE_BUFFER = 262144;
  std::string bytes = crlf_lines(300000, 3);
  std::string path = file_of("in", bytes);
  for (bool ask_error : {false, true}) {
    SCOPED_TRACE(ask_error);
    DosFile* in = dos_open(path.c_str(), "r");
    DosFile* first = open_out("first");
    DosFile* second = open_out("second");
    // Lines from 1000 bytes in (so that the run does not end at a
    // refill), until the first file's buffer is over full.
    int n = 0;
    long skipped = 0, written = 0;
    while (skipped < 1000 && dos_getline(in, &n)) skipped += n + 1;
    while (written <= WRITE_BUFFER + 50) {
      const char* line = dos_getline(in, &n);
      ASSERT_NE(line, nullptr);
      dos_write_line(line, n, first);
      written += n + 1;
    }
    ASSERT_EQ(dos_line_run.out, first);
    if (ask_error) {
      dos_fail_writes_after(0);
      EXPECT_TRUE(dos_error(first));
    } else {
      dos_fail_writes_after(WRITE_BUFFER);
      dos_puts(std::string(WRITE_BUFFER / 2 + 10, '\n').c_str(), second);
    }
    dos_close(first);
    dos_close(second);
    dos_close(in);
    dos_fail_writes_after(-1);
    EXPECT_EQ(bytes_of("first").size(), static_cast<size_t>(ask_error ? 0 : WRITE_BUFFER));
    EXPECT_EQ(bytes_of("second").size(), 0u);
  }
}

// dos_gets_text moves the unread bytes to the front of the read buffer
// when a piece ends just before its end: the run pending in it goes
// out first.
TEST_F(LineRuns, AMoveOfTheReadBufferEndsTheRun) {
  std::string bytes;
  for (int i = 0; i < 650; i++) bytes += std::string(98, 'x') + "\r\n";
  bytes += std::string(19, 'x') + "\r\n";  // "ok" begins at 65021
  bytes += "ok\r\n" + std::string(600, 'y') + "\r\nafter\r\n";
  DosFile* in = dos_open(file_of("in", bytes).c_str(), "r");
  DosFile* out = open_out("out");
  int n = 0;
  for (int i = 0; i < 651; i++) dos_getline(in, &n);
  const char* line = dos_getline(in, &n);
  dos_write_line(line, n, out);  // "ok", pending
  ASSERT_EQ(dos_line_run.out, out);
  char piece[DOS_LINE_BUFFER];
  ASSERT_NE(dos_gets_text(piece, sizeof piece, in), nullptr);  // 510 bytes, to 65535
  EXPECT_EQ(strlen(piece), 510u);
  EXPECT_EQ(dos_line_run.out, nullptr);
  dos_write_line(piece, static_cast<int>(strlen(piece)), out);
  while ((line = dos_getline(in, &n))) dos_write_line(line, n, out);
  dos_close(in);
  EXPECT_EQ(dos_close(out), 0);
  EXPECT_EQ(bytes_of("out"), "ok\r\n" + std::string(510, 'y') + "\r\n" + std::string(90, 'y') +
                                 "\r\nafter\r\n");
}

// A disk that fills while a run is pending: the failure shows in
// dos_error (the run filled the write buffer, which went to the disk)
// and at the close, and the file holds what reached the disk.
TEST_F(LineRuns, AFullDiskWhileARunIsPending) {
  std::string bytes = crlf_lines(300000, 2);
  DosFile* in = dos_open(file_of("in", bytes).c_str(), "r");
  DosFile* out = open_out("out");
  dos_fail_writes_after(5);
  int n = 0;
  while (const char* line = dos_getline(in, &n)) dos_write_line(line, n, out);
  EXPECT_TRUE(dos_error(out));
  EXPECT_EQ(dos_close(out), -1);
  dos_fail_writes_after(-1);
  dos_close(in);
  EXPECT_EQ(bytes_of("out"), bytes.substr(0, 5));
}

// --- Lines that join the run where they lie --------------------------

// The first byte that stops dos_run_on in these tests.
struct Stops {
  uint8_t at[256] = {};
  Stops(std::initializer_list<unsigned char> bytes) {
    for (unsigned char b : bytes) at[b] = 1;
  }
};

// What copying every line of the file through dos_getline and
// dos_write_line (from a copy of its own) writes.
std::string copied_line_by_line(const std::string& path, const std::string& out_path) {
  DosFile* in = dos_open(path.c_str(), "r");
  DosFile* out = dos_open(out_path.c_str(), "w");
  int n = 0;
  std::string copy;
  while (const char* line = dos_getline(in, &n)) {
    copy.assign(line, static_cast<size_t>(n));
    dos_write_line(copy.data(), n, out);
  }
  dos_close(in);
  dos_close(out);
  return file_bytes(out_path);
}

// After the line "first" was written into the run, dos_run_on takes the
// lines that follow it up to the first one that is not a plain CR LF
// line in place or begins with a byte it is told to stop at; the rest
// is read and written line by line.  The file written is always the
// file copied line by line.
TEST_F(LineRuns, LinesJoinTheRunUpToTheFirstThatNeedsALook) {
  const std::string long_510(510, 'x'), long_511(511, 'y');
  struct Case {
    const char* name;
    std::string rest;  // after the lines "zero" and "first"
    Stops stops;
    int most;
    int joined;
  } cases[] = {
      {"up to a stop byte", "b\r\nc\r\n#d\r\ne\r\n", {'#'}, 100, 2},
      {"a stop byte inside a line is text", "b#\r\nc\r\n", {'#'}, 100, 2},
      {"at most", "b\r\nc\r\nd\r\n", {}, 2, 2},
      {"to the end of the file", "b\r\nc\r\n", {}, 100, 2},
      {"an ESC", "b\r\n\x1b[31mred\r\nc\r\n", {}, 100, 1},
      {"a BEL", "b\x07\r\nc\r\n", {}, 100, 0},
      {"a zero", std::string("b\r\nc\0d\r\ne\r\n", 11), {}, 100, 1},
      {"a bare line feed", "b\r\nc\nd\r\n", {}, 100, 1},
      {"a CR alone", "b\r\nc\rd\r\n", {}, 100, 2},
      {"an empty line joins", "\r\n\r\nb\r\n", {}, 100, 3},
      {"an empty line begins with its line feed", "b\r\n\r\nc\r\n", {'\n'}, 100, 1},
      {"an empty line is not a CR", "\r\nb\r\n", {'\r'}, 100, 2},
      {"a line of 510 bytes", long_510 + "\r\nb\r\n", {}, 100, 2},
      {"a line of 511 bytes comes in pieces", "b\r\n" + long_511 + "\r\nc\r\n", {}, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file_of("in", "zero\r\nfirst\r\n" + c.rest);
    DosFile* in = dos_open(path.c_str(), "r");
    DosFile* out = open_out("out");
    int n = 0;
    const char* line = dos_getline(in, &n);  // the side buffer's: before the buffer fills
    dos_write_line(line, n, out);
    line = dos_getline(in, &n);
    ASSERT_TRUE(line);
    dos_write_line(line, n, out);
    EXPECT_EQ(dos_run_on(in, out, c.stops.at, c.most), c.joined);
    while ((line = dos_getline(in, &n))) dos_write_line(line, n, out);
    dos_close(in);
    EXPECT_EQ(dos_close(out), 0);
    EXPECT_EQ(bytes_of("out"), copied_line_by_line(path, scratch.at("want")));
  }
}

// Whatever happened to the line read last (not written, written to
// another file, written from a copy, followed by other text, or written
// into the run), the lines after it go into a run of their own or join
// it, and both files are what writing each line in turn makes.  A file
// that failed or that is read takes none.
TEST_F(LineRuns, LinesStartARunOrJoinTheOneThatEndsHere) {
  const Stops none{};
  std::string path = file_of("in", "0\r\na\r\nb\r\nc\r\n");
  for (int how = 0; how < 7; how++) {
    SCOPED_TRACE(how);
    std::string got_out, got_other;
    for (bool take : {true, false}) {
      DosFile* in = dos_open(path.c_str(), "r");
      DosFile* out = open_out("out");
      DosFile* other = open_out("other");
      int n = 0;
      dos_getline(in, &n);
      const char* line = dos_getline(in, &n);
      std::string copy(line, static_cast<size_t>(n));
      if (how == 1) dos_write_line(line, n, other);
      if (how == 2) dos_write_line(copy.data(), n, out);
      if (how == 3) {
        dos_write_line(line, n, out);
        dos_puts("more\n", out);
      }
      if (how == 4) dos_write_line(line, n, out);
      if (how == 5) {  // the disk is full: more than a write buffer fails
        dos_fail_writes_after(0);
        std::string big(300000, 'x');
        dos_write(big.data(), static_cast<int>(big.size()), out);
        EXPECT_TRUE(dos_error(out));
      }
      if (take) {
        int want = how == 5 ? 0 : 2;
        EXPECT_EQ(dos_run_on(in, how == 6 ? in : out, none.at, 100), how == 6 ? 0 : want);
      }
      while ((line = dos_getline(in, &n))) dos_write_line(line, n, out);
      dos_close(in);
      dos_close(out);
      dos_close(other);
      dos_fail_writes_after(-1);
      if (take) {
        got_out = bytes_of("out");
        got_other = bytes_of("other");
      } else {
        EXPECT_EQ(got_out, bytes_of("out"));
        EXPECT_EQ(got_other, bytes_of("other"));
      }
    }
  }
}

// --- Against writing every line from a copy of its own ----------------

// Lines of every length (long ones arrive in pieces) and ending, with
// zero, ESC, BEL and stray CR bytes, over `buffers` read buffers.
std::string random_lines(unsigned seed, size_t buffers) {
  std::mt19937 rng(seed);
  std::string bytes;
  while (bytes.size() < buffers * READ_BUFFER) {
    int length = static_cast<int>(rng() % (rng() % 8 == 0 ? 1100 : 90));
    for (int i = 0; i < length; i++) {
      unsigned r = rng() % 300;
      bytes += r == 0 ? '\x1b' : r == 1 ? '\x07' : r == 2 ? '\0' : r == 3 ? '\r'
                                                         : static_cast<char>(0x40 + r % 0x7f);
    }
    unsigned end = rng() % 20;
    bytes += end < 17 ? "\r\n" : end < 19 ? "\n" : "\r";
  }
  return bytes;
}

struct Outcome {
  std::string out, other;
  std::vector<long> seen;  // positions and error states asked on the way
  int close_out = 0, close_other = 0;
};

// Reads the file and writes what it read by a random script: whole
// lines, their ends and starts, lines twice, lines to a second file,
// other text, positions, error states, lines read with dos_gets and
// dos_gets_text, the reader positioned where it is.  With `from_copies`
// every text is copied first, so no line is written from the read
// buffer.
// With `joins`, a whole line written to `out` or a line not written is
// now and then followed by dos_run_on; the lines it took are noted in
// `joins` (playing on runs) or read and written one by one there
// (playing on copies).
Outcome play(const std::string& in_path, unsigned seed, long fail_after, bool from_copies,
             std::vector<int>* joins = nullptr) {
  std::mt19937 rng(seed * 7919 + 1);
  std::string prefix = in_path + (from_copies ? ".copies" : ".runs");
  DosFile* in = dos_open(in_path.c_str(), "r");
  DosFile* out = dos_open((prefix + ".out").c_str(), "w");
  DosFile* other = dos_open((prefix + ".other").c_str(), "w");
  dos_fail_writes_after(fail_after);
  Outcome o;
  std::string copy;
  auto write = [&](const char* s, int n, DosFile* f) {
    if (!from_copies) {
      dos_write_line(s, n, f);
      return;
    }
    copy.assign(s, static_cast<size_t>(n));
    dos_write_line(copy.data(), n, f);
  };
  char buf[DOS_LINE_BUFFER];
  const Stops stops{'A', 'q', '\n'};  // lines begin with 0x40 to 0xBE
  size_t next_join = 0;
  auto join_lines = [&] {
    int most = 1 + static_cast<int>(rng() % 40);
    if (!from_copies) {
      joins->push_back(dos_run_on(in, out, stops.at, most));
      return;
    }
    int taken = next_join < joins->size() ? (*joins)[next_join++] : -1;
    ASSERT_GE(taken, 0);
    ASSERT_LE(taken, most);
    for (int i = 0; i < taken; i++) {
      unsigned holds = 0;
      int n = 0;
      const char* line = dos_getline(in, &n, &holds);
      ASSERT_TRUE(line);
      EXPECT_EQ(holds, 0u);
      EXPECT_FALSE(stops.at[static_cast<unsigned char>(line[0])]);
      EXPECT_EQ(line[n - 1], '\n');
      write(line, n, out);
    }
  };
  for (;;) {
    unsigned how = rng() % 100;
    int n = 0;
    const char* line;
    if (how < 90) {
      line = dos_getline(in, &n);
    } else if (how < 94) {
      line = dos_gets(buf, sizeof buf, in);
      n = line ? static_cast<int>(strlen(line)) : 0;
    } else if (how < 97) {
      line = dos_gets_text(buf, sizeof buf, in);
      n = line ? static_cast<int>(strlen(line)) : 0;
    } else {
      dos_seek(in, dos_tell(in));
      line = dos_getline(in, &n);
    }
    if (!line) break;
    unsigned what = rng() % 100;
    int k = n > 1 ? 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1)) : 0;
    if (what < 50) {
      write(line, n, out);
      if (joins && rng() % 2) join_lines();
    } else if (what < 58) {
      write(line + k, n - k, out);
    } else if (what < 64) {
      write(line, n, out);
      write(line, n, out);
    } else if (what < 70) {
      write(line, n, other);
    } else if (what < 74) {
      dos_puts("other text\n", out);
      write(line, n, out);
    } else if (what < 78) {
      dos_puts("to the other file\n", other);
      write(line, n, out);
    } else if (what < 82) {
      o.seen.push_back(dos_tell(out));
      write(line, n, out);
    } else if (what < 84) {
      o.seen.push_back(dos_error(out) ? -1 : -2);
      write(line, n, out);
    } else if (what < 87) {
      write(line, k, out);
    } else if (what < 89) {
      dos_write(line, n, out);
    } else if (joins && what < 94) {
      join_lines();  // after a line not written: the lines start a run
    }
  }
  o.seen.push_back(dos_error(out) ? -1 : -2);
  o.seen.push_back(dos_error(other) ? -1 : -2);
  dos_close(in);
  o.close_out = dos_close(out);
  o.close_other = dos_close(other);
  dos_fail_writes_after(-1);
  o.out = file_bytes(prefix + ".out");
  o.other = file_bytes(prefix + ".other");
  return o;
}

void expect_same(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.out.size(), want.out.size());
  EXPECT_TRUE(got.out == want.out);
  EXPECT_TRUE(got.other == want.other);
  EXPECT_EQ(got.seen, want.seen);
  EXPECT_EQ(got.close_out, want.close_out);
  EXPECT_EQ(got.close_other, want.close_other);
}

TEST_F(LineRuns, RandomScriptsWriteWhatCopiesWrite) {
  for (unsigned seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(seed);
    std::string path = file_of("in" + std::to_string(seed), random_lines(seed, 5));
    Outcome want = play(path, seed, -1, true);
    Outcome got = play(path, seed, -1, false);
    EXPECT_GT(want.out.size(), 200000u);
    expect_same(got, want);
  }
}

// The same with lines joining runs where they lie: the lines taken are
// the lines a reader would have been handed, and the files the same.
TEST_F(LineRuns, RandomScriptsWithJoinedLinesWriteWhatCopiesWrite) {
  for (unsigned seed = 11; seed <= 16; seed++) {
    SCOPED_TRACE(seed);
    std::string path = file_of("in" + std::to_string(seed), random_lines(seed, 5));
    std::vector<int> joins;
    Outcome got = play(path, seed, -1, false, &joins);
    Outcome want = play(path, seed, -1, true, &joins);
    long joined = 0;
    for (int j : joins) joined += j;
    EXPECT_GT(joined, 200);
    expect_same(got, want);
  }
}

// The disk fills at the first write, inside the first write of the
// buffer, just before and after its end, in the second: every file gets
// the same bytes, every check the same answer.
TEST_F(LineRuns, RandomScriptsFailWhereCopiesFail) {
  std::string path = file_of("in", random_lines(9, 8));
  for (long fail_after : {0L, 1L, 100000L, 262143L, 262144L, 262150L, 300001L}) {
    SCOPED_TRACE(fail_after);
    Outcome want = play(path, 9, fail_after, true);
    Outcome got = play(path, 9, fail_after, false);
    EXPECT_EQ(want.close_out, -1);
    expect_same(got, want);
    std::vector<int> joins;
    Outcome joined = play(path, 9, fail_after, false, &joins);
    Outcome copied = play(path, 9, fail_after, true, &joins);
    EXPECT_EQ(copied.close_out, -1);
    expect_same(joined, copied);
  }
}

}  // namespace
