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
    for (RecordNode* n = board_list.head; n; n = n->next)
      out.emplace_back(board_of(n)->number, board_of(n)->name);
    return out;
  }

  static void learn(const std::string& line) {
    learn_board(line.c_str(), static_cast<int>(line.size()));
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
  EXPECT_EQ(board_list.head, nullptr);
  append_board(0, " メール");
  append_board(5, " x");
  sort_board_list();
  EXPECT_EQ(list().size(), 2u);
}

TEST_F(Boards, LearningCutsAtTheLeaders) {
  learn(tour("7", " 雑談 \xA5 \xA5 \xA5"));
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
  learn(line);
  ASSERT_EQ(list().size(), 2u);
  EXPECT_EQ(list()[1].second, field.substr(0, 33));
}

TEST_F(Boards, TheMailBoardIsNeverMatched) {
  learn(tour("0", " ゼロ"));
  // Without leaders the whole 34-byte field is the name.
  std::vector<std::pair<int, std::string>> want = {{0, " メール"},
                                                    {0, " ゼロ" + std::string(29, ' ')}};
  EXPECT_EQ(list(), want);
}

// The name as a byte-by-byte walk takes it: up to 34 bytes from byte
// 13, before the first " ･" and before a zero byte, never ending on half
// a character.  Dots without a blank, a blank without a dot, a dot as
// the 35th byte, kana that are themselves dots, a zero inside.
TEST_F(Boards, LearnedNamesAsTheWalkTakesThem) {
  struct Case {
    const char* name;
    std::string field;  // the 34-byte field (blank-filled by tour)
    std::string learned;
  };
  const Case cases[] = {
      {"first_leader", " 雑談 \xA5 \xA5", " 雑談"},
      {"dot_without_blank", " ｱ\xA5ｲ \xA5 \xA5", " ｱ\xA5ｲ"},
      {"blank_without_dot", " a b c", " a b c" + std::string(28, ' ')},
      {"leader_at_the_start", " \xA5 \xA5", ""},
      {"dot_after_the_field", std::string(" ") + std::string(32, 'n') + " ", " " + std::string(32, 'n') + " "},
      {"zero_inside", std::string(" ab\0cd \xA5", 9), " ab"},
      {"no_blank", std::string(34, 'x'), std::string(34, 'x')},
  };
  for (const Case& c : cases) {
    free_board_list();
    learn(tour("3", c.field));
    ASSERT_EQ(list().size(), 2u) << c.name;
    EXPECT_EQ(list()[1].second, c.learned) << c.name;
  }
  // A dot as the byte right after the field cuts a name ending in a blank.
  free_board_list();
  std::string line = tour("4", " " + std::string(32, 'n') + " ");
  line[13 + 34] = '\xA5';
  learn(line);
  EXPECT_EQ(list()[1].second, " " + std::string(32, 'n'));
}

TEST_F(Boards, FreeEmptiesTheList) {
  append_board(0, " メール");
  append_board(1, " a");
  free_board_list();
  EXPECT_EQ(board_list.head, nullptr);
  EXPECT_EQ(board_list.tail, nullptr);
}

}  // namespace
