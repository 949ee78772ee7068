// Reading an article's text into display lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "reader/article.h"
#include "reader/titlelist.h"
#include "startup/startup.h"
#include "support/scratch.h"

namespace {

// Checks how load_article turns a stored article into display lines of at most 80 columns. Each
// test writes rukoart.rkd into a scratch folder, points the one title in the global title list at
// it, and compares the lines it gets back. The title's offset and end offset choose the part of
// the file that is read. The title list and temp_directory are globals, so SetUp must run before
// load.
class ArticleLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    free_title_list();
    std::snprintf(temp_directory, PATH_BUFFER, "%s", dir.c_str());
    title = new_title_node(nullptr);
    // The lone node is both head and tail, so free_title_list in TearDown releases it too; title
    // must not be used after that.
    title_list.head = title_list.tail = title;
  }
  void TearDown() override {
    free_title_list();
  }

  // Writes rukoart.rkd as DOS text; returns the stored offset of every
  // line start.
  std::vector<long> write_article_file(const std::vector<std::string>& lines) {
    std::vector<long> starts;
    DosFile* f = dos_open((dir + "rukoart.rkd").c_str(), "w");
    for (const std::string& l : lines) {
      // The position is taken from the file before each write, not summed from string lengths, so
      // it is an offset into the bytes as stored.
      starts.push_back(dos_tell(f));
      dos_puts(l.c_str(), f);
    }
    dos_close(f);
    return starts;
  }

  // Loads the title's text and returns its display lines.
  std::vector<std::string> load(long offset = 0, long end = 0) {
    TitleRecord* t = title_of(title);
    std::strcpy(t->file_name, "rukoart.rkd");
    t->offset = static_cast<int32_t>(offset);
    t->end_offset = static_cast<int32_t>(end);
    RecordNode* head = load_article(title);
    std::vector<std::string> v;
    // The texts are copied out here because the nodes are freed before returning.
    for (RecordNode* l = head; l; l = l->next) v.push_back(line_of(l)->text);
    free_article_lines(head);
    return v;
  }

  ScratchDir scratch{"article"};
  // Initialised from scratch, so it has to stay declared after it.
  std::string dir = scratch.path();
  RecordNode* title = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(ArticleLoadTest, WrapsAtEightyColumns) {
  std::string a80(80, 'a'), a79(79, 'a');
  // A TAB runs to the next multiple of eight: after "abcde" it ends at column 8, leaving room for
  // 72 more. A double-byte character is never split, so with 79 columns used it moves whole to the
  // next line. A lead byte without a valid trail becomes one space, and the byte after it is kept.
  // A line feed that finds 80 columns used gets a line of its own.
  struct Case { const char* what; std::string text; Lines expected; } cases[] = {
      {"exactly 80 columns", a80 + "\n", {a80, "\n"}},
      {"81 columns", a80 + "b\n", {a80, "b\n"}},
      {"lead byte at column 80", a79 + "あい\n", {a79, "あい\n"}},
      {"double-byte ends at 80", std::string(78, 'a') + "あい\n", {std::string(78, 'a') + "あ", "い\n"}},
      {"TAB after five columns", "abcde\t" + std::string(72, 'x') + "\n",
       {"abcde\t" + std::string(72, 'x'), "\n"}},
      {"TAB pushes the 73rd", "abcde\t" + std::string(73, 'x') + "\n",
       {"abcde\t" + std::string(72, 'x'), "x\n"}},
      {"stray lead byte", "ab\x81" "1cd\n", {"ab 1cd\n"}},
      {"lead byte before the line feed", "ab\x81\n", {"ab \n"}},
      {"empty line", "\n", {"\n"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    write_article_file({k.text});
    EXPECT_EQ(load(), k.expected);
  }
}

TEST_F(ArticleLoadTest, LongLineContinuesAcrossItsPieces) {
  // 600 bytes arrive as a 511-byte piece and the rest, with a
  // double-byte character across the cut.
  std::string text = std::string(510, 'a') + "あ" + std::string(88, 'b') + "\n";
  write_article_file({text});
  Lines v = load();
  // Six lines of 80 take 480 bytes; the seventh holds 30 a, the two-byte character and 48 b; the
  // last holds 40 b and the line feed.
  ASSERT_EQ(v.size(), 8u);
  std::string joined;
  for (const std::string& l : v) {
    EXPECT_LE(l.size(), 80u);
    joined += l;
  }
  EXPECT_EQ(joined, text);
}

TEST_F(ArticleLoadTest, StopsAtTheEndOffset) {
  std::vector<long> at = write_article_file(
      {"first\n", "second line\n", "more\n", "third\n", "end\n"});
  // The end is exclusive: the line starting at at[3] is left out. An end of 0, as in the next
  // check, means reading to the end of the file.
  EXPECT_EQ(load(at[1], at[3]), (Lines{"second line\n", "more\n"}));
  EXPECT_EQ(load(at[3], 0), (Lines{"third\n", "end\n"}));
  // An end that no line reaches exactly still ends the text.
  EXPECT_EQ(load(at[0], at[1] + 3), (Lines{"first\n", "second line\n"}));
}

TEST_F(ArticleLoadTest, MissingFileGivesNoLines) {
  // The scratch folder is new and nothing was written to it, so the title names a file that does
  // not exist.
  EXPECT_TRUE(load().empty());
}

TEST_F(ArticleLoadTest, AnyBytesGiveLinesOfAtMostEightyColumns) {
  // Deterministic noise: every byte value, lead bytes without trails,
  // tabs, control bytes and long runs without a line feed.
  uint32_t seed = 12345;
  for (int round = 0; round < 20; round++) {
    std::string noise;
    for (int i = 0; i < 3000; i++) {
      seed = seed * 1103515245u + 12345u;
      // Bits 16 to 23 are used because the low bits of such a generator repeat after short cycles.
      unsigned char c = static_cast<unsigned char>(seed >> 16);
      if (c == 0 || c == 0x1A) c = '\t';  // a zero or Ctrl-Z would end the text early
      noise += static_cast<char>(c);
    }
    write_article_file({noise});
    RecordNode* head = [&] {
      TitleRecord* t = title_of(title);
      std::strcpy(t->file_name, "rukoart.rkd");
      t->offset = 0;
      t->end_offset = 0;
      return load_article(title);
    }();
    for (RecordNode* l = head; l; l = l->next) {
      const char* text = line_of(l)->text;
      // The bounded count keeps a text without a terminator from being read past its array.
      size_t n = strnlen(text, sizeof line_of(l)->text);
      ASSERT_LE(n, 80u);
      // Bytes and columns are checked separately, since a TAB is one byte but up to eight columns:
      // from column 5 it goes to 8, from 8 to 16.
      int columns = 0;
      for (size_t i = 0; i < n; i++)
        columns = text[i] == '\t' ? columns + 8 - columns % 8 : columns + 1;
      EXPECT_LE(columns, 80);
    }
    free_article_lines(head);
  }
}

}  // namespace
