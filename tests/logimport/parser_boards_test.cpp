// The board list: learning from tour lines, sorting, freeing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "logimport/parser.h"
#include "logimport/parser_state.h"

namespace {

class Boards : public ::testing::Test {
 protected:
  void SetUp() override { free_board_list(); }
  void TearDown() override { free_board_list(); }

  static std::vector<std::pair<int, std::string>> list() {
    std::vector<std::pair<int, std::string>> out;
    for (RecordNode* n = board_list_head; n; n = n->next)
      out.emplace_back(board_of(n)->number, board_of(n)->name);
    return out;
  }

  // A tour line: number at byte 1, the 34-byte name field from byte 13.
  static std::string tour(const std::string& number, const std::string& field) {
    std::string line = "#" + number;
    line += std::string(13 - line.size(), ' ');
    line += field + std::string(34 - field.size(), ' ');
    return line + " 検索中 ...\n";
  }
};

TEST_F(Boards, SortKeepsTheMailBoardFirstAndEqualNumbersInOrder) {
  for (auto [n, name] : std::vector<std::pair<int, const char*>>{
           {0, " メール"}, {12, " a"}, {3, " b"}, {-1, " c"}, {12, " d"}, {3, " e"}, {1, " f"}})
    append_board(n, name);
  sort_board_list();
  std::vector<std::pair<int, std::string>> want = {
      {0, " メール"}, {-1, " c"}, {1, " f"}, {3, " b"}, {3, " e"}, {12, " a"}, {12, " d"}};
  EXPECT_EQ(list(), want);
}

TEST_F(Boards, SortOfShortLists) {
  sort_board_list();
  EXPECT_EQ(board_list_head, nullptr);
  append_board(0, " メール");
  append_board(5, " x");
  sort_board_list();
  EXPECT_EQ(list().size(), 2u);
}

TEST_F(Boards, LearningCutsAtTheLeaders) {
  learn_board(tour("7", " 雑談 \xA5 \xA5 \xA5").c_str());
  std::vector<std::pair<int, std::string>> want = {{0, " メール"}, {7, " 雑談"}};
  EXPECT_EQ(list(), want);
}

TEST_F(Boards, LearningNeverEndsOnHalfACharacter) {
  // 1 + 32 bytes of double-byte text, then the lead byte of one more.
  std::string field = " ";
  for (int i = 0; i < 16; ++i) field += "漢";
  field += "\x8A";
  std::string line = tour("8", field);
  line[13 + 34] = '\x9A';  // its trail byte stands where the blank was
  learn_board(line.c_str());
  ASSERT_EQ(list().size(), 2u);
  EXPECT_EQ(list()[1].second, field.substr(0, 33));
}

TEST_F(Boards, TheMailBoardIsNeverMatched) {
  learn_board(tour("0", " ゼロ").c_str());
  // Without leaders the whole 34-byte field is the name.
  std::vector<std::pair<int, std::string>> want = {{0, " メール"},
                                                    {0, " ゼロ" + std::string(29, ' ')}};
  EXPECT_EQ(list(), want);
}

TEST_F(Boards, FreeEmptiesTheList) {
  append_board(0, " メール");
  append_board(1, " a");
  free_board_list();
  EXPECT_EQ(board_list_head, nullptr);
  EXPECT_EQ(board_list_tail, nullptr);
}

}  // namespace
