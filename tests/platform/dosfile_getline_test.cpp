// The in-place line reader hands out exactly the lines (and positions)
// that dos_gets through a 512-byte buffer gives, whatever lies where in
// the 64 KB read buffer, and reports the zero, ESC and BEL bytes of each.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"
#include "support/scratch.h"

namespace {

constexpr size_t READ_BUFFER = 65536;  // what one read of the file layer takes
static_assert(READ_BUFFER == DOS_BUFFER_SIZE);

// Lines of every length and ending (long ones when the seed is even),
// with zero, ESC, BEL and stray CR bytes, over five read buffers.
std::string random_lines(unsigned seed) {
  srandom(seed);
  std::string bytes;
  while (bytes.size() < 5 * READ_BUFFER) {
    int length = static_cast<int>(random() % (seed % 2 ? 90 : 700));
    for (int i = 0; i < length; i++) {
      long r = random() % 200;
      bytes += r == 0 ? '\x1b' : r == 1 ? '\x07' : r == 2 ? '\0' : r == 3 ? '\r'
                                                         : static_cast<char>(0x40 + r % 0x7f);
    }
    long end = random() % 10;
    bytes += end < 7 ? "\r\n" : end < 9 ? "\n" : "\r";
  }
  return bytes;
}

// Lines of 55 to 75 and of 120 to 135 bytes one after the other, a
// zero, ESC or BEL byte just before, at and after each multiple of 64.
std::string lines_around_every_64th_byte() {
  std::string bytes;
  const char specials[] = {'\x1b', '\x07', '\0'};
  int turn = 0;
  while (bytes.size() < 3 * READ_BUFFER) {
    for (int length = 55; length <= 135; length = length == 75 ? 120 : length + 1) {
      std::string line(length, 'q');
      size_t start = bytes.size();
      for (int i = 0; i < length; i++) {
        size_t at = (start + i) % 64;
        if ((at == 63 || at == 0 || at == 1) && (turn++ % 7) == 0) line[i] = specials[turn % 3];
      }
      bytes += line + "\r\n";
    }
  }
  return bytes;
}

struct Line {
  std::string text;
  long position;  // dos_tell after the line
  bool operator==(const Line& o) const { return text == o.text && position == o.position; }
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << l.text.size() << " bytes, then at " << l.position;
}

class GetLine : public ::testing::Test {
 protected:
  ScratchDir scratch{"getline"};
  std::string dir = scratch.path();

  std::string file_of(const std::string& bytes) {
    std::string path = dir + "log";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The old way: dos_gets into a 512-byte buffer; a piece ends at its
  // zero byte, as the callers took it with strlen.
  std::vector<Line> with_gets(const std::string& path) {
    std::vector<Line> lines;
    DosFile* f = dos_open(path.c_str(), "r");
    char buf[DOS_LINE_BUFFER];
    while (dos_gets(buf, sizeof buf, f)) lines.push_back({buf, dos_tell(f)});
    dos_close(f);
    return lines;
  }

  // The new way, cut at a zero byte the same way; every report checked
  // against the line's own bytes.
  std::vector<Line> with_getline(const std::string& path) {
    std::vector<Line> lines;
    DosFile* f = dos_open(path.c_str(), "r");
    int length = 0;
    unsigned holds = 0;
    while (const char* line = dos_getline(f, &length, &holds)) {
      std::string whole(line, static_cast<size_t>(length));
      EXPECT_EQ(line[length], '\0');
      std::string before_lf = whole.substr(0, whole.find('\n'));
      unsigned want = 0;
      if (before_lf.find('\0') != std::string::npos) want |= LINE_HOLDS_ZERO;
      if (before_lf.find('\x1b') != std::string::npos) want |= LINE_HOLDS_ESC;
      if (before_lf.find('\x07') != std::string::npos) want |= LINE_HOLDS_BEL;
      EXPECT_EQ(holds, want) << "line " << lines.size();
      lines.push_back({std::string(line), dos_tell(f)});
    }
    dos_close(f);
    return lines;
  }

  void expect_same(const std::string& bytes) {
    std::string path = file_of(bytes);
    std::vector<Line> want = with_gets(path);
    std::vector<Line> got = with_getline(path);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(got[i], want[i]) << "line " << i;
  }
};

// Lines of every length and ending, many of them crossing the ends of
// the read buffer.
TEST_F(GetLine, MatchesTheCopyingReaderOverRandomLines) {
  for (unsigned seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(seed);
    expect_same(random_lines(seed));
  }
}

// A CR LF pair split between two reads, and every position around the
// end of the buffer for a line's CR and LF.
TEST_F(GetLine, CrLfAcrossTheEndOfTheBuffer) {
  for (int shift = -3; shift <= 3; shift++) {
    SCOPED_TRACE(shift);
    std::string bytes;
    size_t cr_at = READ_BUFFER - 1 + shift;
    while (bytes.size() + 100 + 2 < cr_at) bytes += std::string(100, 'x') + "\r\n";
    bytes += std::string(cr_at - bytes.size(), 'y');  // the line up to its CR
    bytes += "\r\nnext line\r\n";
    expect_same(bytes);
  }
}

// Long lines: 510 bytes and CR LF is one line; 511 and more arrive in
// pieces of at most 511 bytes; a CR that is byte 511 of a piece.
TEST_F(GetLine, LongLinesArriveInTheSamePieces) {
  for (int length : {509, 510, 511, 512, 1021, 1022, 1023, 3000}) {
    SCOPED_TRACE(length);
    expect_same(std::string(length, 'a') + "\r\n" + "short\r\n" + std::string(length, 'b') +
                "\n" + std::string(length, 'c') + "\r");
  }
}

// A Ctrl-Z ends the file, also right after a CR, and a last line
// without a line feed is still a line.
TEST_F(GetLine, CtrlZAndAMissingLastLineFeed) {
  const std::string cases[] = {"one\r\ntwo\r\n\x1arest\r\n",
                               "one\r\ntwo\r\x1a\nrest",
                               "one\r\ntwo",
                               "one\r\ntwo\r",
                               "\x1a",
                               "",
                               "\r\n\r\n\n\r\n",
                               std::string("a\0b\r\nc\x1b[m\x07\r\n", 12)};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    expect_same(bytes);
  }
  // The Ctrl-Z found in the second fill of the buffer.
  expect_same(std::string(READ_BUFFER + 10, 'z') + "\r\nafter\x1a" + "gone\r\n");
}

// Line ends and reported bytes on every side of a 64-byte step of the
// reader's marks.
TEST_F(GetLine, LineEndsAroundEverySixtyFourthByte) { expect_same(lines_around_every_64th_byte()); }

// The marks made a byte at a time and with every vector width the
// processor has lead to the same lines.
TEST_F(GetLine, EveryWayOfMarkingGivesTheSameLines) {
  const int widest = dos_marks_widest;
  for (int width = widest; width >= DOS_MARKS_BYTES; width--) {
    SCOPED_TRACE(width);
    dos_marks_width = width;
    expect_same(random_lines(1));
    expect_same(random_lines(2));
    expect_same(lines_around_every_64th_byte());
    expect_same(std::string(READ_BUFFER - 1, 'e') + "\r\n" + std::string(63, 'f') + "\r\n");
  }
  dos_marks_width = widest;
}

// Going back with dos_seek reads the lines again as they are stored,
// not as the in-place reader left them in its buffer.
TEST_F(GetLine, ReadingAgainAfterASeek) {
  std::string bytes;
  for (int i = 0; i < 3000; i++) bytes += "line " + std::to_string(i) + (i % 5 ? "\r\n" : "\x1b\r\n");
  std::string path = file_of(bytes);
  std::vector<Line> want = with_gets(path);
  DosFile* f = dos_open(path.c_str(), "r");
  for (long restart : {0L, 7L, want[1500].position, want[2999].position}) {
    SCOPED_TRACE(restart);
    ASSERT_EQ(dos_seek(f, restart), 0);
    size_t first = 0;
    while (first < want.size() && (first == 0 ? 0 : want[first - 1].position) < restart) first++;
    if (restart == 7) {  // inside line 0: its rest comes first
      int length = 0;
      unsigned holds = 0;
      ASSERT_NE(dos_getline(f, &length, &holds), nullptr);
      first = 1;
    }
    int length = 0;
    unsigned holds = 0;
    for (size_t i = first; i < want.size(); i++) {
      const char* line = dos_getline(f, &length, &holds);
      ASSERT_NE(line, nullptr) << i;
      ASSERT_EQ(Line({line, dos_tell(f)}), want[i]) << i;
      ASSERT_EQ(holds, i % 5 ? 0u : (unsigned)LINE_HOLDS_ESC) << i;
    }
    EXPECT_EQ(dos_getline(f, &length, &holds), nullptr);
  }
  dos_close(f);
}

}  // namespace
