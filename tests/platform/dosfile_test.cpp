#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dosfile.h"
#include "support/scratch.h"
#include "support/files.h"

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
  dos_write("\n", 1, f);
  dos_write("x\ny", 3, f);
  EXPECT_EQ(dos_close(f), 0);
  EXPECT_EQ(file_bytes(path), "one\r\ntwo 007\r\n\r\nx\r\ny");

  f = dos_open(path.c_str(), "a");
  EXPECT_EQ(dos_tell(f), 20);
  dos_puts("\n", f);
  EXPECT_EQ(dos_close(f), 0);
  EXPECT_EQ(file_bytes(path), "one\r\ntwo 007\r\n\r\nx\r\ny\r\n");
}

// Many writes of every kind and length, some longer than the write
// buffer, some ending exactly where it is full: every byte is stored
// with its line feeds as CR LF, and every position counts them.
TEST(DosFile, WritesAcrossTheBufferKeepEveryByteAndPosition) {
  std::string path = scratch_dir() + "/many";
  DosFile* f = dos_open(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::string want;
  srandom(5);
  std::vector<size_t> long_pieces = {65535, 65536, 262142, 262143, 262144, 262145, 600000};
  for (int i = 0; i < 40000; i++) {
    ASSERT_EQ(dos_tell(f), static_cast<long>(want.size())) << i;
    size_t length = i % 5000 == 4999 ? long_pieces[(i / 5000) % long_pieces.size()]
                                     : static_cast<size_t>(random() % 120);
    std::string text(length, static_cast<char>('a' + i % 26));
    for (size_t k = 0; k < length; k += 1 + random() % 60) text[k] = '\n';
    switch (i % 3) {
      case 0: {  // a line: no line feed but perhaps a last one
        std::string line = text.substr(0, text.find('\n'));
        if (random() % 2) line += '\n';
        ASSERT_EQ(dos_write_line(line.data(), static_cast<int>(line.size()), f), 0);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        want += line + "\r\n";
        continue;
      }
      case 1:
        ASSERT_EQ(dos_write(text.data(), static_cast<int>(text.size()), f), 0);
        break;
      default:
        ASSERT_EQ(dos_puts(text.c_str(), f), 0);
        break;
    }
    for (char c : text) {
      if (c == '\n') want += '\r';
      want += c;
    }
  }
  EXPECT_EQ(dos_tell(f), static_cast<long>(want.size()));
  EXPECT_EQ(dos_close(f), 0);
  EXPECT_TRUE(file_bytes(path) == want);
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
  EXPECT_EQ(file_bytes(path).size(), 10u);
}

// A write that stops part of the way through the buffer (the file may
// grow no further for now) leaves only the bytes not yet written to be
// written later, and the failed file takes no more: when there is room
// again at the close, the file holds the bytes written before the
// failure once each, in order.  The limit on a file's size stands in
// for the disk that fills up and then has room again.
TEST(DosFile, BytesWrittenBeforeAFailureAreNotWrittenAgain) {
  struct Case {
    long limit;  // bytes the file may hold while writing
    int lines;   // lines written while it is held there (more than a buffer's worth)
  } cases[] = {{0, 12000}, {100, 12000}, {70000, 20000}, {262144 + 5, 30000}, {300000, 40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::string path = scratch_dir() + "/grows-again";
    std::remove(path.c_str());
    std::string want;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit held = old_limit;
    held.rlim_cur = static_cast<rlim_t>(c.limit);
    DosFile* f = dos_open(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    setrlimit(RLIMIT_FSIZE, &held);
    for (int i = 0; i < c.lines; i++) {
      std::string line = "line " + std::to_string(i) + " of the article file";
      dos_write_line(line.c_str(), static_cast<int>(line.size()), f);
      want += line + "\r\n";
    }
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(dos_close(f), -1);  // the failure is still reported
    // What the file took before the failure and what was still in the
    // buffer then is there; nothing written after the failure is, so the
    // file holds no gap either.
    std::string got = file_bytes(path);
    EXPECT_GE(got.size(), static_cast<size_t>(c.limit));
    EXPECT_LT(got.size(), want.size());
    size_t same = 0;
    while (same < got.size() && same < want.size() && got[same] == want[same]) same++;
    EXPECT_EQ(same, got.size()) << "the file differs from what was written from byte " << same;
  }
}

TEST(DosFile, OpeningFailures) {
  EXPECT_EQ(dos_open((scratch_dir() + "/missing/x").c_str(), "w"), nullptr);
  EXPECT_EQ(dos_open((scratch_dir() + "/nothing").c_str(), "r"), nullptr);
  EXPECT_EQ(dos_open("", "r"), nullptr);
}

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool writes_line(const std::string& path, const char* mode, const char* text) {
  DosFile* f = dos_open(path.c_str(), mode);
  if (!f) return false;
  dos_puts(text, f);
  return dos_close(f) == 0;
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Like read_pieces, with dos_gets_text.
std::string read_text_pieces(const std::string& path, int size) {
  DosFile* f = dos_open(path.c_str(), "r");
  EXPECT_NE(f, nullptr);
  std::string out;
  std::vector<char> buf(size);
  while (dos_gets_text(buf.data(), size, f))
    out += "[" + std::string(buf.data()) + "]@" + std::to_string(dos_tell(f));
  dos_close(f);
  return out;
}

}  // namespace

// Files the program makes are the member's alone; a file that exists
// keeps the mode the member gave it.
TEST(DosFile, CreatedFilesArePrivateAndExistingOnesKeepTheirMode) {
  mode_t old_mask = umask(0);
  std::string fresh = scratch_dir() + "/fresh.txt";
  std::string appended = scratch_dir() + "/appended.txt";
  std::string kept = write_raw("kept.txt", "old\r\n");
  chmod(kept.c_str(), 0644);
  EXPECT_TRUE(writes_line(fresh, "w", "a\n"));
  EXPECT_TRUE(writes_line(appended, "a", "a\n"));
  EXPECT_TRUE(writes_line(kept, "w", "new\n"));
  umask(old_mask);
  EXPECT_EQ(mode_of(fresh), 0600u);
  EXPECT_EQ(mode_of(appended), 0600u);
  EXPECT_EQ(mode_of(kept), 0644u);
  EXPECT_EQ(file_bytes(kept), "new\r\n");
}

// A file read must be a file: a directory, a device that never ends and
// a FIFO without a writer are refused at once instead of read or waited
// for.
TEST(DosFile, ReadingRefusesWhatIsNoRegularFile) {
  std::string fifo = scratch_dir() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {scratch_dir(), std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dos_open(path.c_str(), "r"), nullptr);
  }
  EXPECT_EQ(dos_open(scratch_dir().c_str(), "w"), nullptr);
  EXPECT_EQ(dos_open(fifo.c_str(), "w"), nullptr) << "no reader: refused, not waited for";
  unlink(fifo.c_str());
}

// In a shared work directory another user may plant a link under a work
// file's name: writing replaces the link with a fresh private file and
// the link's target stays as it was; reading never follows it.
TEST(DosFile, WorkFilesAreNeverReachedThroughALink) {
  std::string work = scratch_dir() + "/work/";
  ASSERT_EQ(mkdir(work.c_str(), 01777), 0);
  chmod(work.c_str(), 01777);
  std::string target = write_raw("victim.txt", "precious\r\n");
  chmod(target.c_str(), 0644);
  std::string name = work + "rukoart.rkd";
  ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
  dos_set_work_directory(work.c_str());
  EXPECT_EQ(dos_open(name.c_str(), "r"), nullptr) << "a link is not read";
  EXPECT_EQ(dos_open(name.c_str(), "a"), nullptr) << "a link is not appended to";
  EXPECT_TRUE(writes_line(name, "w", "mine\n"));
  struct stat st;
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was replaced by a file";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(file_bytes(name), "mine\r\n");
  EXPECT_EQ(file_bytes(target), "precious\r\n");
  EXPECT_EQ(mode_of(target), 0644u);
  // An existing work file is replaced by a fresh one too, not truncated:
  // a second name for it (a hard link) keeps the old content.
  std::string other = work + "other";
  ASSERT_EQ(link(name.c_str(), other.c_str()), 0);
  EXPECT_TRUE(writes_line(name, "w", "again\n"));
  EXPECT_EQ(file_bytes(other), "mine\r\n");
  EXPECT_EQ(file_bytes(name), "again\r\n");
  // Outside the work directory, and for the member's own files in it, a
  // link is followed as before.
  std::string outside = scratch_dir() + "/outside-link";
  std::string own = work + "UP.TXT";
  ASSERT_EQ(symlink(target.c_str(), outside.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), own.c_str()), 0);
  for (const std::string& path : {outside, own}) {
    DosFile* f = dos_open(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << path;
    if (f) dos_close(f);
  }
  unlink(own.c_str());
  dos_set_work_directory("");
  unlink(outside.c_str());
  unlink(other.c_str());
  unlink(name.c_str());
  rmdir(work.c_str());
}

// A work file that another user made under our name is not ours to read.
TEST(DosFile, AWorkFileOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  std::string work = scratch_dir() + "/work2/";
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  std::string name = work + "rukottl.rkd";
  write_raw("work2/rukottl.rkd", "planted\r\n");
  ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
  dos_set_work_directory(work.c_str());
  EXPECT_EQ(dos_open(name.c_str(), "r"), nullptr);
  EXPECT_TRUE(writes_line(name, "w", "mine\n")) << "replaced by a file of our own";
  struct stat st;
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  dos_set_work_directory("");
  unlink(name.c_str());
  rmdir(work.c_str());
}

// Pieces of text lines never end inside a double-byte character, and a
// line that just fills the buffer keeps its line feed.
TEST(DosFile, TextPiecesEndBetweenCharacters) {
  const std::string cho = "長";    // 0x92 0xB7
  const std::string equal = "＝";  // 0x81 0x81: its trail byte looks like a lead
  ASSERT_EQ(cho, "\x92\xb7");
  ASSERT_EQ(equal, "\x81\x81");
  const std::string a510(510, 'a'), a511(511, 'a');
  struct Case {
    const char* name;
    std::string bytes;
    int buffer;
    std::string pieces;
  } cases[] = {
      {"300 kanji", repeat(cho, 300) + "\r\n", 513,
       "[" + repeat(cho, 255) + "]@510[" + repeat(cho, 45) + "\n]@602"},
      {"ASCII then kanji, cut on a lead byte", "ab" + repeat(cho, 300) + "\r\n", 513,
       "[ab" + repeat(cho, 254) + "]@510[" + repeat(cho, 46) + "\n]@604"},
      {"ASCII then kanji, cut after a trail byte", "a" + repeat(cho, 300) + "\r\n", 513,
       "[a" + repeat(cho, 255) + "]@511[" + repeat(cho, 45) + "\n]@603"},
      {"trail bytes in the lead range", "a" + repeat(equal, 300) + "\r\n", 513,
       "[a" + repeat(equal, 255) + "]@511[" + repeat(equal, 45) + "\n]@603"},
      {"lead-range trail, cut on a lead", repeat(equal, 300) + "\r\n", 513,
       "[" + repeat(equal, 255) + "]@510[" + repeat(equal, 45) + "\n]@602"},
      {"half-width kana are single bytes", std::string(600, '\xb1') + "\r\n", 513,
       "[" + std::string(511, '\xb1') + "]@511[" + std::string(89, '\xb1') + "\n]@602"},
      {"a line that fills the buffer", a511 + "\r\nnext\r\n", 513,
       "[" + a511 + "\n]@513[next\n]@519"},
      {"LF alone after a full line", a511 + "\nx", 513, "[" + a511 + "\n]@512[x]@513"},
      {"a lone lead byte before the line end", a510 + "\x92\r\n", 513,
       "[" + a510 + "\x92\n]@513"},
      {"a lead byte at the end of the file", a510 + "\x92", 513, "[" + a510 + "\x92]@511"},
      {"Ctrl-Z after a full piece", a511 + "\x1a" "b", 513, "[" + a511 + "]@511"},
      {"small buffer", "ab" + cho + "cd\r\n", 5, "[ab]@2[" + cho + "c]@5[d\n]@8"},
      {"short lines as dos_gets", "ab\r\n\r\ncd", 513, "[ab\n]@4[\n]@6[cd]@8"},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string path = write_raw("text" + std::to_string(i++), c.bytes);
    EXPECT_EQ(read_text_pieces(path, c.buffer), c.pieces) << c.name;
  }
}

// The look past a full piece reaches into the next fill of the 64 KB
// buffer: the CR LF that ends the line, or the trail byte of a character
// whose lead byte is the buffer's last byte.
TEST(DosFile, TextPiecesAcrossTheInternalBuffer) {
  const std::string cho = "長";
  struct Case {
    const char* name;
    std::string second;
    size_t shift;  // the second line's 511th byte is byte 65536 - shift
    std::string expected;
  } cases[] = {
      {"line end in the next fill", std::string(511, 'x') + "\r\n", 0,
       "[" + std::string(511, 'x') + "\n]"},
      {"CR in this fill, LF in the next", std::string(511, 'x') + "\r\n", 1,
       "[" + std::string(511, 'x') + "\n]"},
      {"trail byte in the next fill", std::string(510, 'x') + cho + "y\r\n", 0,
       "[" + std::string(510, 'x') + "][" + cho + "y\n]"},
  };
  int i = 0;
  for (const Case& c : cases) {
    // The first line is read in pieces of at most 511 bytes.
    size_t first = 65536 - 511 - c.shift;
    std::string bytes = std::string(first - 2, 'p') + "\r\n" + c.second + "next\r\n";
    std::string path = write_raw("across" + std::to_string(i++), bytes);
    DosFile* f = dos_open(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<char> buf(513);
    std::string got;
    long line_end = (long)first;
    while (dos_gets_text(buf.data(), 513, f)) {
      std::string piece = buf.data();
      if (dos_tell(f) <= line_end) continue;  // the first line
      got += "[" + piece + "]";
    }
    EXPECT_EQ(got, c.expected + "[next\n]") << c.name;
    EXPECT_EQ(dos_tell(f), (long)bytes.size()) << c.name;
    dos_close(f);
  }
}
