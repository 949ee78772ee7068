// The title list load_titles builds, record by record and byte by byte,
// against a plain reading of the same index: lines read with dos_gets
// into a 512-byte buffer, every column read with read_decimal, every
// record zero-filled first.  The index is full of odd lines (pieces of
// long lines, zero bytes, bad fields, other file names, bare line
// feeds, a missing last line feed) and long enough to cross the read
// buffer and several expanded-memory windows; the list is read with
// expanded memory, without it, and with expanded memory that runs out.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/sjis.h"
#include "core/text.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/emm.h"
#include "startup/startup.h"
#include "support/scratch.h"

namespace {

// What one title node holds: its record's bytes and the node's words,
// and where the record was placed.
struct Snapshot {
  std::array<uint8_t, TITLE_RECORD_SIZE> bytes{};
  uint16_t sequence = 0;
  int16_t article_number = 0;
  int16_t board = 0;
  int16_t page = -1;
  long frame_offset = -1;  // offset in the page frame, -1 on the heap
};

long field(std::string_view line, size_t column, size_t width) {
  return read_decimal(text_field(line, column, width), LONG_MAX, true);
}

int16_t clamp16(long v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : (int16_t)v; }

// The reading the list must equal.  Placement is not part of it: the
// caller checks pages and offsets against the placement rule.
std::vector<Snapshot> plain_reading(const char* path) {
  std::vector<Snapshot> out;
  DosFile* f = dos_open(path, "r");
  if (!f) return out;
  char buf[DOS_LINE_BUFFER];
  while (dos_gets(buf, sizeof buf, f)) {
    std::string_view line(buf, std::strlen(buf));
    long type = field(line, 0, 2);
    if (type < 0 || type > TITLE_DELETE_REQUEST) type = TITLE_HOST_LISTING;
    long offset = field(line, 25, 10);
    if (offset < 0 || offset > 0x7FFFFFFFL) offset = 0;
    if (!out.empty() && type <= TITLE_PLAZA_LISTING) {
      int32_t end = (int32_t)offset;
      std::memcpy(out.back().bytes.data() + offsetof(TitleRecord, end_offset), &end, 4);
    }
    TitleRecord r;
    std::memset(&r, 0, sizeof r);
    r.type_code = (int16_t)type;
    r.offset = (int32_t)offset;
    // The file name: 11 bytes at column 13 up to a line feed; one that
    // could leave the directory loses its first byte.
    bool leaves = false;
    int n = 0;
    for (size_t i = 13; i < 24 && i < line.size() && line[i] != '\n'; i++) {
      char c = line[i];
      if (c == '/' || c == '\\' || (c == '.' && n > 0 && r.file_name[n - 1] == '.')) leaves = true;
      r.file_name[n++] = c;
    }
    if (leaves) r.file_name[0] = '\0';
    // The title text: column 36 to the line feed, at most 79 bytes, a
    // double-byte character at the cut left out whole.
    size_t end = line.size();
    if (end > 0 && line[end - 1] == '\n') end--;
    n = 0;
    for (size_t i = 36; i < end;) {
      bool pair = sjis_is_lead((unsigned char)line[i]) && i + 1 < end;
      int w = pair ? 2 : 1;
      if (n + w > 79) break;
      for (int k = 0; k < w; k++) r.title_text[n++] = line[i++];
    }
    if (n == 0) r.title_text[0] = ' ';
    Snapshot s;
    std::memcpy(s.bytes.data(), &r, sizeof r);
    s.sequence = (uint16_t)(out.size() + 1);
    s.article_number = clamp16(read_decimal(r.title_text, 32767));
    s.board = clamp16(field(line, 9, 3));
    out.push_back(s);
    if (out.size() >= (size_t)MAX_TITLE_ENTRIES) break;
  }
  dos_close(f);
  return out;
}

std::vector<Snapshot> loaded_list() {
  std::vector<Snapshot> out;
  for (RecordNode* n = title_list.head; n; n = n->next) {
    Snapshot s;
    std::memcpy(s.bytes.data(), title_of(n), TITLE_RECORD_SIZE);
    s.sequence = n->sequence;
    s.article_number = n->article_number;
    s.board = n->board;
    s.page = n->page;
    if (n->page != -1) s.frame_offset = static_cast<uint8_t*>(n->record) - ems_frame;
    out.push_back(s);
  }
  return out;
}

// A small fixed generator, so that every run reads the same index.
struct Rng {
  uint64_t s;
  unsigned below(unsigned n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return (unsigned)((s >> 33) % n);
  }
};

std::string pad(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// One title line (without its line end), sound or odd.
std::string index_line(Rng& rng, int seq) {
  static const char* const names[] = {"rukoart.rkd", "rukoart.rkd", "rukoart.rkd", "rukohdl.rkd",
                                      "ruko001.rkd", "../etc/pass", "a\\b.rkd    ", "ruko..rkd  ",
                                      "RUKOART.RKD", "rukoart.rk ", "rukoart.rkdX"};
  static const char* const texts[] = {
      "  12 たろう         雑談ボード           はじめまして",
      "       はなこ         メール               こんにちは",
      "BOARD< 3> #  12 へのレスです",
      "ハンドル変更者及び新規会員一覧",
      " 99999 saturates",
      "\t7 a tab first",
      " -5 a sign is no number",
      "",
      " ",
      "1234567890123456789012345678901234567890123456789012345678901234567890123456789AB",
      "全角文字だけで七十九バイトを越えるように長く長く長く長く長く書いた題名です。まだ続く",
      "x全角文字だけで七十九バイトを越えるように長く長く長く長く長く書いた題名です。まだ続く",
  };
  unsigned kind = rng.below(44);
  std::string type = pad(std::to_string(rng.below(4)), 2);
  std::string board = pad(std::to_string(1 + rng.below(30)), 3);
  std::string offset = std::to_string(rng.below(2000000000));
  offset.insert(0, 10 - offset.size(), '0');
  std::string name = names[rng.below(4) == 0 ? rng.below(std::size(names)) : 0];
  std::string text = texts[rng.below(std::size(texts))];
  switch (kind) {
    case 0: type = pad(std::to_string(4 + rng.below(30)), 2); break;  // writings, unused codes
    case 1: type = "-1"; break;
    case 2: type = "x1"; break;
    case 3: board = "-5 "; break;
    case 4: board = "1 2"; break;
    case 5: board = "  x"; break;
    case 6: offset = "9999999999"; break;
    case 7: offset = "-000000012"; break;
    case 8: offset = "  12 34   "; break;
    case 9: offset = "0000:00012"; break;
    case 10: offset = "          "; break;
    case 11: text = std::string(300 + rng.below(900), 'L') + "長い行"; break;  // pieces
    default: break;
  }
  std::string line = type + " " + pad(std::to_string(seq), 5) + " " + board + " " +
                     name.substr(0, 11) + " " + offset + " " + " " + text;
  if (name.size() > 11) line[24] = name[11];
  switch (kind) {
    case 12: line.resize(rng.below(40)); break;  // cut anywhere in the columns
    case 13: line[rng.below((unsigned)line.size())] = '\0'; break;
    case 14: line.insert(36, "\x1b[7m\x07"); break;
    case 15: line[rng.below((unsigned)line.size())] = '\r'; break;
    // Around the end of a 511-byte piece: the CR LF after 510 bytes, or
    // after 511, or a CR at the piece's end that no LF follows.
    case 16: line.resize(510, 'p'); break;
    case 17: line.resize(511, 'p'); break;
    case 18: line.resize(510, 'p'); line += "\rmore"; break;
    case 19: line.resize(700, 'p'); line[511 + rng.below(100)] = '\0'; break;
    default: break;
  }
  return line;
}

class TitleListSameRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    free_title_list();
    std::snprintf(temp_directory, PATH_BUFFER, "%s", scratch.path().c_str());
    std::snprintf(title_index_path, PATH_BUFFER, "%srukottl.rkd", scratch.path().c_str());
  }
  void TearDown() override {
    free_title_list();
    ems_close();
  }

  // Writes `lines` lines, most ending in CR LF, some in a bare LF, the
  // last one without a line end (or ending in a lone CR).
  void write_odd_index(int lines, uint64_t seed, const char* last_end = "") {
    Rng rng{seed};
    std::string bytes;
    for (int i = 1; i <= lines; i++) {
      bytes += index_line(rng, i);
      if (i == lines) break;
      bytes += rng.below(50) == 0 ? "\n" : "\r\n";
    }
    bytes += last_end;
    FILE* f = std::fopen(title_index_path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // Reads the index and compares the list with the plain reading; with
  // expanded memory, titles fill window after window from page 4 while
  // the manager has pages (`windows` of them), the rest lie on the heap.
  void expect_same_records(bool with_ems, int windows) {
    std::vector<Snapshot> expected = plain_reading(title_index_path);
    load_titles();
    std::vector<Snapshot> got = loaded_list();
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(sequence_counter, (uint16_t)got.size());
    for (size_t i = 0; i < got.size(); i++) {
      SCOPED_TRACE("record " + std::to_string(i + 1));
      ASSERT_EQ(0, std::memcmp(got[i].bytes.data(), expected[i].bytes.data(), TITLE_RECORD_SIZE))
          << "text: " << reinterpret_cast<const char*>(got[i].bytes.data() + offsetof(TitleRecord, title_text)) << "\nwant: "
          << reinterpret_cast<const char*>(expected[i].bytes.data() + offsetof(TitleRecord, title_text));
      EXPECT_EQ(got[i].sequence, expected[i].sequence);
      EXPECT_EQ(got[i].article_number, expected[i].article_number);
      EXPECT_EQ(got[i].board, expected[i].board);
      size_t window = i / 642;
      if (with_ems && window < (size_t)windows) {
        ASSERT_EQ(got[i].page, (int16_t)(4 + 4 * window));
        ASSERT_EQ(got[i].frame_offset, (long)(i % 642 * TITLE_RECORD_SIZE));
      } else {
        ASSERT_EQ(got[i].page, -1);
      }
    }
  }

  ScratchDir scratch{"titlesame"};
};

}  // namespace

TEST_F(TitleListSameRecords, WithExpandedMemory) {
  emm_configure(true, 0x40, 256);
  ASSERT_NE(ems_open(), -1);
  ems_map(0);
  write_odd_index(4000, 17);
  expect_same_records(true, 1000);
  // Read again into the same windows, as when the title list is entered
  // a second time.
  write_odd_index(2500, 18);
  expect_same_records(true, 1000);
}

TEST_F(TitleListSameRecords, WithoutExpandedMemory) {
  ems_close();
  write_odd_index(3000, 19, "\r");
  expect_same_records(false, 0);
}

TEST_F(TitleListSameRecords, ExpandedMemoryRunsOut) {
  emm_configure(true, 0x40, 16);  // window 0 and three title windows
  ASSERT_NE(ems_open(), -1);
  ems_map(0);
  write_odd_index(3000, 20);
  expect_same_records(true, 3);
}

// A sound index as the import writes it, large enough for a hundred
// windows; and a Ctrl-Z that ends the index early.
TEST_F(TitleListSameRecords, SoundIndexAndCtrlZ) {
  emm_configure(true, 0x40, 1024);
  ASSERT_NE(ems_open(), -1);
  ems_map(0);
  std::string bytes;
  char line[160];
  for (int i = 1; i <= 20000; i++) {
    std::snprintf(line, sizeof line,
                  " 1 %5d %3d rukoart.rkd %010d  %4d handle%-8d board%-15d subject %d\r\n", i,
                  i % 24 + 1, i * 700, i % 9999 + 1, i % 600, i % 24, i);
    bytes += line;
  }
  bytes.insert(bytes.size() / 2, "\x1a");
  FILE* f = std::fopen(title_index_path, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  expect_same_records(true, 1000);
}

// Index files of every size around the places where reading changes
// step (the last kilobyte, a page), and one of several megabytes, read
// past its first ones.
TEST_F(TitleListSameRecords, FileSizesAroundTheTailAndPages) {
  emm_configure(true, 0x40, 1024);
  ASSERT_NE(ems_open(), -1);
  ems_map(0);
  const size_t sizes[] = {1, 35, 36, 37, 511, 512, 1023, 1024, 1025, 1535, 4095, 4096, 4097,
                          8191, 8192, 8193, 3 * 1024 * 1024 + 17};
  for (size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::string bytes;
    char line[160];
    for (int i = 1; bytes.size() < size; i++) {
      std::snprintf(line, sizeof line,
                    " 1 %5d %3d rukoart.rkd %010d  %4d handle%-8d subject %d\r\n", i % 100000,
                    i % 24 + 1, i * 700, i % 9999 + 1, i % 600, i);
      bytes += line;
    }
    bytes.resize(size);  // the last line cut anywhere, perhaps inside its CR LF
    FILE* f = std::fopen(title_index_path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    expect_same_records(true, 1000);
    free_title_list();
  }
}

// An index with more lines than a title list can hold: the list stops at
// the most it can number, as before, whatever follows.
TEST_F(TitleListSameRecords, MoreLinesThanTheListHolds) {
  emm_configure(true, 0x40, 1024);
  ASSERT_NE(ems_open(), -1);
  ems_map(0);
  std::string bytes;
  for (int i = 0; i < MAX_TITLE_ENTRIES + 5; i++)
    bytes += i % 7 ? "\r\n" : " 1     1   3 rukoart.rkd 0000000009  x\r\n";
  bytes += std::string(2000, 'z');
  FILE* f = std::fopen(title_index_path, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  expect_same_records(true, 1000);
  EXPECT_EQ(sequence_counter, MAX_TITLE_ENTRIES);
}
