// The in-place reader of whole work files hands out the texts of exactly
// the lines dos_gets through a 512-byte buffer gives: CR LF as one line
// end, Ctrl-Z ending the file, long lines in pieces, a zero byte ending
// the text.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"
#include "platform/dosmap.h"
#include "support/scratch.h"

namespace {

class MappedText : public ::testing::Test {
 protected:
  ScratchDir scratch{"dosmap"};
  std::string path = scratch.path() + "rukottl.rkd";

  void write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  // Each line as dos_gets gives it, cut at its zero byte, the line feed
  // (and a CR just before it) left out.
  std::vector<std::string> with_gets() {
    std::vector<std::string> lines;
    DosFileGuard f(dos_open(path.c_str(), "r"));
    char buf[DOS_LINE_BUFFER];
    while (f.f && dos_gets(buf, sizeof buf, f.f)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  std::vector<std::string> mapped(long most = 0) {
    std::vector<std::string> lines;
    DosMappedTextGuard v(dos_map_text(path.c_str(), most));
    int text = 0;
    while (const char* line = dos_mapped_line(v.get(), &text)) lines.emplace_back(line, text);
    return lines;
  }
};

// Lines of every length and ending, with zero, ESC, BEL and stray CR
// bytes, some longer than a piece, across several megabytes so that the
// pages given back and the copied tail are passed.
TEST_F(MappedText, GivesTheLinesOfTheCopyingReader) {
  for (unsigned seed : {1u, 2u, 3u}) {
    srandom(seed);
    std::string bytes;
    size_t size = seed == 3 ? (3u << 20) : 200000 + seed * 777;
    while (bytes.size() < size) {
      int length = static_cast<int>(random() % (seed % 2 ? 120 : 1100));
      for (int i = 0; i < length; i++) {
        long r = random() % 300;
        bytes += r == 0 ? '\x1b' : r == 1 ? '\x07' : r == 2 ? '\0' : r == 3 ? '\r'
                                                           : static_cast<char>(0x20 + r % 0x5f);
      }
      long end = random() % 10;
      bytes += end < 7 ? "\r\n" : end < 9 ? "\n" : "\r";
    }
    write(bytes);
    std::vector<std::string> want = with_gets(), got = mapped();
    ASSERT_EQ(got.size(), want.size()) << "seed " << seed;
    for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(got[i], want[i]) << "seed " << seed << " line " << i;
  }
}

// Small files that end every way: a Ctrl-Z, no last line feed, a CR at
// the end of a piece with its LF after it, a line of exactly 510 and 511
// bytes.
TEST_F(MappedText, EndsAndPieces) {
  const std::string cases[] = {
      "a\r\nb\r\n\x1a" "after\r\n",
      "no line feed at the end",
      std::string(510, 'x') + "\r\n" + "next\r\n",
      std::string(511, 'y') + "\r\n" + "next\r\n",
      std::string(1500, 'z') + "\r\n",
      "\r\n\r\n\n",
      std::string("zero\0inside\r\nsecond\r\n", 21),
  };
  for (const std::string& bytes : cases) {
    write(bytes);
    EXPECT_EQ(mapped(), with_gets()) << bytes.substr(0, 30);
  }
}

// The scan for a line's end made a byte at a time and with every
// vector width the processor has finds the same lines: every byte value
// in the text (the scan takes all bytes up to Ctrl-Z in one comparison,
// unsigned, so Shift_JIS bytes and tabs must pass it), lines of every
// length (up to dozens in 64 bytes), pieces of 511 bytes with a CR at
// their end, line ends on every side of a 64-byte step, zero bytes now
// and then (long stretches hold none); a Ctrl-Z ends the file late.
TEST_F(MappedText, EveryWidthOfTheScanGivesTheSameLines) {
  srandom(7);
  std::string bytes;
  while (bytes.size() < 700000) {
    long kind = random() % 20;
    int length = kind == 0   ? 509 + static_cast<int>(random() % 4)  // about a piece
                 : kind == 1 ? static_cast<int>(random() % 1300)     // in pieces
                 : kind < 8  ? static_cast<int>(random() % 6)        // many to 64 bytes
                             : static_cast<int>(random() % 130);
    for (int i = 0; i < length; i++) {
      char c = static_cast<char>(random() % 256);
      if (c == '\x1a' || c == '\n' || (c == 0 && random() % 150)) c = static_cast<char>(0x81);
      bytes += c;
    }
    long end = random() % 10;
    bytes += end < 7 ? "\r\n" : end < 9 ? "\n" : "\r";
  }
  bytes += "\x1a" "after the end\r\n";
  const int widest = dos_marks_widest;
  for (int width = widest; width >= DOS_MARKS_BYTES; width--) {
    SCOPED_TRACE(width);
    dos_marks_width = width;
    write(bytes);
    std::vector<std::string> want = with_gets(), got = mapped();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(got[i], want[i]) << "line " << i;
    for (int at = 60; at < 200; at++) {
      write(std::string(static_cast<size_t>(at), '\x81') + "\r\n" + std::string(3, '\t') + "\r\nend");
      EXPECT_EQ(mapped(), with_gets()) << at;
    }
  }
  dos_marks_width = widest;
}

// A file the system cannot map (a kernel attribute file: its stated
// size is a page, its text a line or two) is read whole instead, and
// gives the same lines.
TEST_F(MappedText, AFileThatCannotBeMappedIsReadWhole) {
  for (const char* attribute :
       {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    SCOPED_TRACE(attribute);
    if (access(attribute, R_OK) != 0) continue;
    path = attribute;
    std::vector<std::string> want = with_gets();
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(mapped(), want);
    return;
  }
  GTEST_SKIP() << "no kernel attribute file to read";
}

// A missing or empty file gives no reader; `most` bounds what is read.
TEST_F(MappedText, MissingEmptyAndBounded) {
  EXPECT_EQ(dos_map_text(path.c_str(), 0), nullptr);
  write("");
  EXPECT_EQ(dos_map_text(path.c_str(), 0), nullptr);
  write("first\r\nsecond\r\nthird\r\n");
  EXPECT_EQ(mapped(7), (std::vector<std::string>{"first"}));
  EXPECT_EQ(mapped(0).size(), 3u);
}

}  // namespace
