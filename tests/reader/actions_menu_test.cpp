// The member-data menu: which submission RETURN starts.  A stand-in
// editor keeps a copy of the text each submission prepares; the save
// question is then answered no, so nothing is written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "logimport/titlefile.h"
#include "platform/terminal.h"
#include "reader/actions.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/scratch.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// Plays scripted keys into member_data_menu and tells which submission started from the file a
// small shell-script editor leaves behind. SetUp points the global settings, temp directory and
// title list at a scratch setup; run() queues the keys and calls the menu, and seen() reads the
// copy afterwards. The parameterised fixture reuses all this for a table of key sequences.
// TearDown empties the shared list and the key queue so that the next test starts clear.
class MemberDataMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    settings = GlobalSettings{};
    settings.LINE = 25;
    std::snprintf(settings.OP1, sizeof settings.OP1, " ");
    screen_reset();
    while (term_script_pending() > 0) get_key(0);
    std::snprintf(temp_directory, sizeof temp_directory, "%s", scratch.path().c_str());
    std::string editor = dir_ + "/editor";
    {
      // The inner block closes the stream before the script is used: its text must be flushed, and
      // Linux refuses to execute a file still open for writing.
      std::ofstream out(editor);
      // The script looks through all its arguments for the prepared file, so its place on the
      // command line does not matter.
      out << "#!/bin/sh\nfor a in \"$@\"; do case $a in *rukotmp.rkd) cp \"$a\" '"
          << dir_ << "/seen';; esac; done\n";
    }
    fs::permissions(editor, fs::perms::owner_all);
    std::snprintf(settings.EDITOR, sizeof settings.EDITOR, "%s",
                  editor.c_str());
    title_ = new_title_node(nullptr);
    title_list.head = title_list.tail = title_;
  }
  // Nodes are dropped from the tail, which also frees any a test added; head is not touched by
  // that loop and is cleared separately.
  void TearDown() override {
    while (title_list.tail) title_list.tail = drop_title_node(title_list.tail);
    title_list.head = nullptr;
    temp_directory[0] = '\0';
    while (term_script_pending() > 0) get_key(0);
  }
  void run(std::vector<uint16_t> keys) {
    term_script_keys(keys);
    // The menu gets the address of a local copy, so title_ keeps naming the original node for
    // later comparison.
    RecordNode* current = title_;
    member_data_menu(&current);
    EXPECT_EQ(term_script_pending(), 0) << "the menu left too early";
  }
  // The text the last submission prepared, or "(none)".
  std::string seen() {
    // A missing file means the editor never got a text, while an empty one means it got an empty
    // text, as for the profile.
    if (!file_exists(dir_ + "/seen")) return "(none)";
    return file_bytes(dir_ + "/seen");
  }
  // Must stay declared before dir_, whose initialiser calls it.
  ScratchDir scratch{"datamenu"};
  std::string dir_ = scratch.bare();
  RecordNode* title_ = nullptr;
};

TEST_F(MemberDataMenuTest, DrawsTheQuestionAndTheFourChoices) {
  run({KEY_BS});
  // Offsets are bytes from 0 and each of these characters takes two, so 13 characters fill 26
  // bytes.
  std::string r20 = screen_row_text(20);
  EXPECT_EQ(r20.compare(26, 26, "どれを行うか選択して下さい"), 0) << r20;
  std::string r22 = screen_row_text(22);
  EXPECT_EQ(r22.compare(11, 12, "ハンドル変更"), 0) << r22;
  EXPECT_EQ(r22.compare(26, 12, "  メモ登録  "), 0) << r22;
  EXPECT_EQ(r22.compare(41, 12, " プロフ登録 "), 0) << r22;
  EXPECT_EQ(r22.compare(56, 12, " キャンセル "), 0) << r22;
  EXPECT_EQ(seen(), "(none)");
}

struct ChoiceCase {
  const char* name;
  std::vector<uint16_t> keys;
  const char* prepared;  // the ruler's start; "" for the profile
};

// How a failing case names itself in the test output.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class MemberDataChoiceTest : public MemberDataMenuTest,
                             public testing::WithParamInterface<ChoiceCase> {};

TEST_P(MemberDataChoiceTest, ReturnStartsTheHighlightedSubmission) {
  const ChoiceCase& c = GetParam();
  std::vector<uint16_t> keys = c.keys;
  keys.push_back(KEY_RETURN);
  keys.push_back('n');  // do not save
  run(keys);
  std::string text = seen();
  // The empty case needs its own check, because find("") succeeds in any text, even "(none)".
  if (c.prepared[0])
    EXPECT_NE(text.find(c.prepared), std::string::npos) << text;
  else
    EXPECT_EQ(text, "");
  EXPECT_EQ(title_list.tail, title_);  // nothing was saved
}

// The choices form a ring of handle, memo, profile and cancel: two lefts from handle pass cancel
// and reach profile, and three '4' keys go one further to memo.
INSTANTIATE_TEST_SUITE_P(
    Keys, MemberDataChoiceTest,
    testing::Values(
        ChoiceCase{"handle", {}, "----:---("},
        ChoiceCase{"memo", {KEY_RIGHT}, "----:----1----:----2"},
        ChoiceCase{"memo_by_digit", {'6', KEY_ESC, KEY_UP, KEY_DOWN},
                   "----:----1----:----2"},
        ChoiceCase{"profile", {KEY_LEFT, KEY_LEFT}, ""},
        ChoiceCase{"profile_by_digits", {'6', '6'}, ""},
        ChoiceCase{"wrap_to_handle",
                   {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT},
                   "----:---("},
        ChoiceCase{"wrap_back_to_memo", {'4', '4', '4'},
                   "----:----1----:----2"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(MemberDataMenuTest, LeftOnTheFirstChoiceIsCancel) {
  run({KEY_LEFT, KEY_RETURN});
  EXPECT_EQ(seen(), "(none)");
}

TEST_F(MemberDataMenuTest, BackKeysLeaveWithoutWriting) {
  // Memo is highlighted when '5' leaves, yet it must not start.
  run({KEY_RIGHT, '5'});
  run({KEY_BS});
  EXPECT_EQ(seen(), "(none)");
}

}  // namespace
