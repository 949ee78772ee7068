// The checked-in folding table is what its script makes (nobody edited
// it by hand), and it folds the characters the search relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "reader/search_match.h"
#include "support/files.h"

namespace {

TEST(SearchFoldTable, IsWhatTheScriptMakes) {
  if (std::system("python3 -c 'import unicodedata' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3 to run the script";
  char out[] = "/tmp/ruko-fold-XXXXXX";
  int fd = mkstemp(out);
  ASSERT_GE(fd, 0);
  std::string command = std::string("cd '") + RUKO_SOURCE_DIR +
                        "' && python3 tools/make_fold_table.py '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string made = file_bytes(out);
  std::remove(out);
  EXPECT_FALSE(made.empty());
  EXPECT_TRUE(made == file_bytes(std::string(RUKO_SOURCE_DIR) + "/src/reader/search_fold_table.cpp"));
}

// Folded codes of single characters (Shift_JIS bytes in the literals).
uint16_t fold(const char* s) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  int used = 0;
  uint16_t code = fold_character(p, p + std::char_traits<char>::length(s), &used);
  return static_cast<size_t>(used) == std::char_traits<char>::length(s) ? code : 0;
}

TEST(SearchFoldTable, FoldsEachKindOfVariant) {
  EXPECT_EQ(fold("Q"), fold("q"));
  EXPECT_EQ(fold("Ｑ"), fold("q"));
  EXPECT_EQ(fold("ｑ"), fold("q"));
  EXPECT_EQ(fold("７"), fold("7"));
  EXPECT_EQ(fold("　"), fold(" "));
  EXPECT_EQ(fold("ｱ"), fold("ア"));
  EXPECT_EQ(fold("あ"), fold("ア"));
  EXPECT_EQ(fold("ｰ"), fold("ー"));
  EXPECT_EQ(fold("ｶﾞ"), fold("ガ"));
  EXPECT_EQ(fold("が"), fold("ガ"));
  EXPECT_EQ(fold("ﾎﾟ"), fold("ポ"));
  EXPECT_EQ(fold("ｳﾞ"), fold("ヴ"));
  EXPECT_NE(fold("カ"), fold("ガ"));
  EXPECT_NE(fold("ハ"), fold("パ"));
  EXPECT_NE(fold("漢"), fold("字"));
  EXPECT_EQ(fold("漢"), 0x8ABF);  // kanji stand for themselves
}

}  // namespace
