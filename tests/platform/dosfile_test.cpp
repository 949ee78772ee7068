#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dosfile.h"
#include "support/scratch.h"

namespace {

// One directory for the whole program, removed when it ends.
std::string scratch_dir() {
  static ScratchDir dir("dosfile");
  return dir.bare();
}

std::string write_raw(const std::string& name, const std::string& bytes) {
  std::string path = scratch_dir() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string read_raw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads a whole file with dos_gets and records each piece with the
// offset after it.
std::string read_pieces(const std::string& path, int size) {
  DosFile* f = dos_open(path.c_str(), "r");
  EXPECT_NE(f, nullptr);
  std::string out;
  std::vector<char> buf(size);
  while (dos_gets(buf.data(), size, f)) {
    out += "[" + std::string(buf.data()) + "]@" + std::to_string(dos_tell(f));
  }
  dos_close(f);
  return out;
}

}  // namespace

TEST(DosFile, ReadingTurnsCrLfIntoLfAndCountsStoredBytes) {
  struct Case {
    std::string bytes;
    int buffer;
    const char* pieces;
  } cases[] = {
      {"ab\r\ncd\r\n", 512, "[ab\n]@4[cd\n]@8"},
      {"ab\r\ncd", 512, "[ab\n]@4[cd]@6"},                 // last line without LF
      {"ab\rcd\n", 512, "[ab\rcd\n]@6"},                   // a lone CR stays
      {"ab\r\n\x1a" "cd\r\n", 512, "[ab\n]@4"},            // Ctrl-Z ends the file
      {"ab\x1a", 512, "[ab]@2"},
      {"abcdef\r\n", 4, "[abc]@3[def]@6[\n]@8"},          // long line in pieces
      {"abc\r\n", 4, "[abc]@3[\n]@5"},                     // CR LF right at the cut
      {"", 512, ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string path = write_raw("read" + std::to_string(i++), c.bytes);
    EXPECT_EQ(read_pieces(path, c.buffer), c.pieces) << "case " << i;
  }
}

TEST(DosFile, CrLfAcrossTheInternalBuffer) {
  // 65535 bytes, then CR LF: the CR is the last byte of the first fill.
  std::string line(65535, 'x');
  std::string path = write_raw("boundary", line + "\r\nnext\r\n");
  DosFile* f = dos_open(path.c_str(), "r");
  std::vector<char> buf(70000);
  ASSERT_NE(dos_gets(buf.data(), (int)buf.size(), f), nullptr);
  EXPECT_EQ(std::string(buf.data()), line + "\n");
  EXPECT_EQ(dos_tell(f), 65537);
  ASSERT_NE(dos_gets(buf.data(), (int)buf.size(), f), nullptr);
  EXPECT_STREQ(buf.data(), "next\n");
  dos_close(f);
}

TEST(DosFile, WritingStoresCrLfAndTellCountsThem) {
  std::string path = scratch_dir() + "/written";
  DosFile* f = dos_open(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  dos_puts("one\n", f);
  EXPECT_EQ(dos_tell(f), 5);
  dos_printf(f, "%s %03d\n", "two", 7);
  dos_putc('\n', f);
  dos_write("x\ny", 3, f);
  EXPECT_EQ(dos_close(f), 0);
  EXPECT_EQ(read_raw(path), "one\r\ntwo 007\r\n\r\nx\r\ny");

  f = dos_open(path.c_str(), "a");
  EXPECT_EQ(dos_tell(f), 20);
  dos_puts("\n", f);
  EXPECT_EQ(dos_close(f), 0);
  EXPECT_EQ(read_raw(path), "one\r\ntwo 007\r\n\r\nx\r\ny\r\n");
}

TEST(DosFile, SeekGoesToAStoredOffset) {
  std::string path = write_raw("seek", "aaa\r\nbbb\r\nccc\r\n");
  DosFile* f = dos_open(path.c_str(), "r");
  char buf[512];
  ASSERT_EQ(dos_seek(f, 5), 0);
  ASSERT_NE(dos_gets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "bbb\n");
  EXPECT_EQ(dos_tell(f), 10);
  dos_close(f);
}

TEST(DosFile, AFullDiskIsReportedAtTheClose) {
  std::string path = scratch_dir() + "/full";
  DosFile* f = dos_open(path.c_str(), "w");
  dos_fail_writes_after(10);
  dos_puts("0123456789abcdef\n", f);
  EXPECT_EQ(dos_close(f), -1);
  dos_fail_writes_after(-1);
  EXPECT_EQ(read_raw(path).size(), 10u);
}

TEST(DosFile, OpeningFailures) {
  EXPECT_EQ(dos_open((scratch_dir() + "/missing/x").c_str(), "w"), nullptr);
  EXPECT_EQ(dos_open((scratch_dir() + "/nothing").c_str(), "r"), nullptr);
  EXPECT_EQ(dos_open("", "r"), nullptr);
}
