/*
 * Drives the cut-file name editor and the cut dialog with scripted keys and judges them by the
 * name buffer, the screen and the bytes on disk. The keys are queued before the call under test,
 * because edit_cut_file_name and cut_articles read them while they run, so a script must follow
 * the order of the prompts. The name cases form a table that goes through one parameterised test
 * body. The cutting tests lay three articles end to end in one file, mark two of them, run
 * cut_articles on the shared net settings and then look at the target file and at the marks.
 */
#include <sys/stat.h>
#include <unistd.h>
// Article cutting: the name editor's keys, the dialog, and the cut
// file's content.
#include "compose/compose.h"
#include "console/keyboard.h"
#include "upload_scratch.h"

namespace {


// One key per byte. The cast through unsigned char keeps a byte such as 0xB1 from being
// sign-extended to 0xFFB1 where char is signed.
std::vector<uint16_t> typed(const char* text) {
  std::vector<uint16_t> keys;
  for (const char* p = text; *p; ++p) keys.push_back((unsigned char)*p);
  return keys;
}

// Joins key scripts so that a table row reads in typing order. The left side is taken by value and
// extended, so neither operand of the caller changes. A bare braced list cannot be an operand,
// which is why the rows spell out the vector type.
std::vector<uint16_t> operator+(std::vector<uint16_t> a,
                                const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The round brackets matter: braces would select the list constructor and mean the two elements n
// and key instead of n copies of key.
std::vector<uint16_t> times(uint16_t key, int n) {
  return std::vector<uint16_t>(n, key);
}

// One row of the table: the keys to type and the state they must leave.
struct NameCase {
  const char* what;
  std::vector<uint16_t> keys;  // RETURN is added at the end
  const char* name;            // the buffer afterwards
  // Counted from 0 at the first byte of the name, so it equals the name's length when the cursor
  // stands behind the last byte.
  int cursor;                  // the cursor before RETURN
};

// How a failing case names itself in the test output.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class CutFileName : public scratch::World,
                    public ::testing::WithParamInterface<NameCase> {};

TEST_P(CutFileName, KeysEditTheName) {
  const NameCase& c = GetParam();
  term_script_keys(c.keys);
  term_script_keys({KEY_RETURN});
  char name[CUT_NAME_BUFFER];
  // Starts from non-zero bytes, so the zeros checked at the end can only come from the editor.
  memset(name, 'x', sizeof name);
  edit_cut_file_name(name);
  EXPECT_STREQ(name, c.name);
  EXPECT_EQ(screen_cursor_y(), 21);
  // The name's first byte is at column 34: after "memo.txt" the cursor offset is 8 and the column
  // 42.
  EXPECT_EQ(screen_cursor_x(), 34 + c.cursor);
  EXPECT_EQ(term_script_pending(), 0);
  // Everything behind the name must be zero up to the end of the buffer, not just the terminator,
  // so no remains of a dropped extension may stay there.
  for (int i = (int)strlen(name); i < CUT_NAME_BUFFER; ++i)
    EXPECT_EQ(name[i], '\0') << i;
}

// The cursor arithmetic explains the less obvious rows. "abc.txt" leaves the cursor at 7; five
// KEY_LEFT bring it to 2, KEY_BS removes the b and gives "ac.txt" at 1, and z replaces the c:
// "az.txt", cursor 2. With four KEY_LEFT it stands on the dot at 3; KEY_BS gives "ab.txt" with the
// dot at 2, and z overwrites that dot, so the extension goes: "abz". In "abcdefgh.txt" the x typed
// on the dot drops the extension but is itself refused as a ninth letter.
INSTANTIATE_TEST_SUITE_P(
    Keys, CutFileName,
    ::testing::Values(
        NameCase{"plain name", typed("memo.txt"), "memo.txt", 8},
        NameCase{"ninth letter refused until a dot", typed("abcdefghi"),
                 "abcdefgh", 8},
        NameCase{"three bytes after the dot", typed("abcdefghi.txtx"),
                 "abcdefgh.txt", 12},
        NameCase{"no dot first", typed(".a"), "a", 1},
        NameCase{"no second dot", typed("a.b.c"), "a.bc", 4},
        NameCase{"characters DOS refuses",
                 typed("a\"*+,/:;<=>?[\\]|b"), "ab", 2},
        NameCase{"keys without a meaning here",
                 typed("ab") + std::vector<uint16_t>{KEY_TAB, KEY_UP, KEY_DOWN,
                                                     KEY_ROLL_UP, KEY_ROLL_DOWN,
                                                     0x7F, 0xE0, 0x00},
                 "ab", 2},
        NameCase{"typing over the dot of a full name drops the extension",
                 typed("abcdefgh.txt") + times(KEY_LEFT, 4) + typed("x"),
                 "abcdefgh", 8},
        NameCase{"typing over the dot of a short name",
                 typed("abc.txt") + times(KEY_LEFT, 4) + typed("x"), "abcx", 4},
        NameCase{"a dot inside the name drops the rest",
                 typed("abcdef") + times(KEY_LEFT, 4) + typed("."), "ab.", 3},
        NameCase{"BS after the dot removes the extension",
                 typed("abc.txt") + times(KEY_LEFT, 3) +
                     std::vector<uint16_t>{KEY_BS},
                 "abc", 3},
        NameCase{"BS before the dot moves it",
                 typed("abc.txt") + times(KEY_LEFT, 5) +
                     std::vector<uint16_t>{KEY_BS} + typed("z"),
                 "az.txt", 2},
        NameCase{"a byte typed where the dot moved to drops the extension",
                 typed("abc.txt") + times(KEY_LEFT, 4) +
                     std::vector<uint16_t>{KEY_BS} + typed("z"),
                 "abz", 3},
        NameCase{"BS may not leave the dot first",
                 typed("a.b") + std::vector<uint16_t>{KEY_SHIFT_LEFT, KEY_RIGHT,
                                                      KEY_BS},
                 "a.b", 1},
        NameCase{"BS at the start does nothing",
                 typed("ab") + std::vector<uint16_t>{KEY_SHIFT_LEFT, KEY_BS},
                 "ab", 0},
        NameCase{"arrows stay inside the name",
                 typed("ab") + std::vector<uint16_t>{KEY_RIGHT, KEY_LEFT,
                                                     KEY_LEFT, KEY_LEFT},
                 "ab", 0},
        NameCase{"SHIFT+arrows go to either end",
                 typed("abcd") + std::vector<uint16_t>{KEY_SHIFT_LEFT} +
                     typed("z") + std::vector<uint16_t>{KEY_SHIFT_RIGHT} +
                     typed("e"),
                 "zbcde", 5},
        NameCase{"typing in the middle replaces",
                 typed("abc") + times(KEY_LEFT, 2) + typed("x"), "axc", 2},
        NameCase{"half-width katakana are typed",
                 std::vector<uint16_t>{0xB1, 0xB2}, "\xB1\xB2", 2}),
    [](const auto& info) {
      // googletest accepts only letters, digits and underscores here, so "SHIFT+arrows" becomes
      // "SHIFT_arrows". Names must also be unique: two labels that differ only in punctuation
      // would collide. isalnum needs the unsigned cast because a negative char is outside its
      // domain.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += isalnum((unsigned char)*p) ? *p : '_';
      return name;
    });

// Without a parameter, for tests that bring their own script instead of a NameCase.
class CutFileNameEditor : public scratch::World {};

// Letters are typed first, so ESC has to discard a name already begun and hand back an empty
// string.
TEST_F(CutFileNameEditor, EscapeTypesNothing) {
  term_script_keys(typed("memo") + std::vector<uint16_t>{KEY_ESC});
  char name[CUT_NAME_BUFFER];
  edit_cut_file_name(name);
  EXPECT_EQ(name[0], '\0');
}

// SPACE shows the help page and goes on with the name as it was.
TEST_F(CutFileNameEditor, HelpKeepsTheName) {
  // KEY_UP changes nothing in the name editor itself, so it can serve the help page without
  // disturbing the name; c then lands at cursor 2.
  term_script_keys(typed("ab") + std::vector<uint16_t>{KEY_SPACE, KEY_UP} +
                   typed("c") + std::vector<uint16_t>{KEY_RETURN});
  char name[CUT_NAME_BUFFER];
  edit_cut_file_name(name);
  EXPECT_STREQ(name, "abc");
  // Offset 32 is column 33, the left bar. The 12 cells from column 34 hold the longest name, 8 + 1
  // + 3 bytes, and the right bar makes 14.
  EXPECT_EQ(screen_row_text(21).substr(32, 14), "|abc         |");
  // The page was the cut-file name input's own: it lies inside the rows
  // the name box draws again, where any other page leaves its frame,
  // its title or the menus' mended status line outside them.
  for (int y = 9; y <= 17; y++) EXPECT_EQ(screen_row_text(y), std::string(80, ' ')) << "row " << y;
  EXPECT_EQ(screen_row_text(24), std::string(80, ' '));
}

// Three articles in rukoart.rkd; the first and the third are selected.
class Cutting : public scratch::World {
 protected:
  RecordNode* first = nullptr;
  RecordNode* middle = nullptr;
  RecordNode* last = nullptr;
  // Converted to CR LF here, so that size() gives the byte counts the title offsets need. Sizes
  // taken before the conversion would be short by one byte per line.
  const std::string a1 = crlf("ｾｸｼｮﾝ名 : §雑談 (#003)\n送信者  : A\nDate    : d\n"
                             "Subject : 一\n\n本文一\n");
  const std::string a2 = crlf("ｾｸｼｮﾝ名 : §雑談 (#003)\n送信者  : B\nDate    : d\n"
                             "Subject : 二\n\n本文二\n");
  const std::string a3 = crlf("ｾｸｼｮﾝ名 : §雑談 (#003)\n送信者  : C\nDate    : d\n"
                             "Subject : 三\n\n本文三\n続き\n");

  void SetUp() override {
    // Overriding SetUp replaces the base version, so it has to be called explicitly, and before
    // anything is put under the scratch paths.
    World::SetUp();
    put_file(at_tmp("rukoart.rkd"), a1 + a2 + a3);
    first = scratch::add_title(TITLE_BOARD_ARTICLE, "*  1 A", "rukoart.rkd", 0,
                               (int32_t)a1.size());
    middle = scratch::add_title(TITLE_BOARD_ARTICLE, "   2 B", "rukoart.rkd",
                                (int32_t)a1.size(),
                                (int32_t)(a1.size() + a2.size()));
    // Starts behind the first two texts. It passes 0 as its end because no later title marks one.
    last = scratch::add_title(TITLE_BOARD_ARTICLE, "*  3 C", "rukoart.rkd",
                              (int32_t)(a1.size() + a2.size()), 0);
    // A selection is recorded twice, as an offset added to the type code and as the '*' that
    // begins the title. The titles above already carry the star, so the codes must be raised to
    // match.
    title_of(first)->type_code += TYPE_SELECTED_OFFSET;
    title_of(last)->type_code += TYPE_SELECTED_OFFSET;
  }

  std::string cutfile() const { return net.CUTFILE; }

  // Checks both records of a selection in every title of the list. It demands a blank first
  // character, so it does not suit a list holding a title such as "@BOARD<".
  void expect_no_selection() {
    for (RecordNode* n = title_list.head; n; n = n->next) {
      EXPECT_LT(title_of(n)->type_code, TYPE_SELECTED_OFFSET);
      EXPECT_EQ(title_of(n)->title_text[0], ' ');
    }
  }
};

// Appending keeps the old content; each article gets a doubled empty
// line after its header and two empty lines after its end.
TEST_F(Cutting, AppendsSelectedArticles) {
  put_file(cutfile(), crlf("old\n"));
  // RETURN alone takes the choice the dialog starts on, which is to append.
  term_script_keys({KEY_RETURN});
  cut_articles(&net);
  EXPECT_EQ(file_bytes(cutfile()),
            crlf("old\n") + file_bytes(RUKO_FIXTURES "/upload/cut_two.txt"));
  expect_no_selection();
  EXPECT_TRUE(screen_shows("カットファイルが存在します。"));
  EXPECT_TRUE(screen_shows("『" + cutfile() + "』"));
}

TEST_F(Cutting, OverwriteReplacesTheOldContent) {
  put_file(cutfile(), crlf("old\n"));
  // One step to the right of append is overwrite.
  term_script_keys({KEY_RIGHT, KEY_RETURN});
  cut_articles(&net);
  EXPECT_EQ(file_bytes(cutfile()), file_bytes(RUKO_FIXTURES "/upload/cut_two.txt"));
  // The new content is built beside the target under this process's number; that working file must
  // not remain after a successful cut.
  EXPECT_FALSE(file_exists(cutfile() + ".new." + std::to_string(getpid())));
  expect_no_selection();
}

// An overwritten cut file keeps the permission bits the member gave it,
// and one reached through a link stays a link.
TEST_F(Cutting, OverwriteKeepsTheModeAndTheLink) {
  std::string real = cutfile() + ".real";
  put_file(real, crlf("old\n"));
  // Set explicitly, so that the check below compares with a known mode and not with whatever the
  // umask gives a new file.
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  // symlink fails if the name already exists.
  std::remove(cutfile().c_str());
  ASSERT_EQ(symlink(real.c_str(), cutfile().c_str()), 0);
  term_script_keys({KEY_RIGHT, KEY_RETURN});
  cut_articles(&net);
  EXPECT_EQ(file_bytes(real), file_bytes(RUKO_FIXTURES "/upload/cut_two.txt"));
  struct stat st;
  // lstat looks at the link itself, while the stat below looks at the file behind it. Renaming a
  // new file over the link would fail the first check.
  ASSERT_EQ(lstat(cutfile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Cutting, DialogBarMovesAndWraps) {
  term_script_keys({KEY_LEFT});
  // 6 and 4 move the bar as the arrow keys do. ESC then leaves without writing, whichever choice
  // the bar has reached.
  term_script_keys({'6', '6', '4', KEY_ESC});
  cut_articles(&net);
  EXPECT_FALSE(file_exists(cutfile()));
  EXPECT_TRUE(screen_shows("アーティクルを保存します。"));
  std::string row = screen_row_text(22);
  EXPECT_NE(row.find("追  加"), std::string::npos) << row;
  EXPECT_NE(row.find("ｷｬﾝｾﾙ"), std::string::npos) << row;
}

class CuttingCancelled : public Cutting,
                         public ::testing::WithParamInterface<uint16_t> {};

// Each key by itself ends the dialog; giving up a cut also gives up the marks, so the next cut
// starts with none.
TEST_P(CuttingCancelled, RemovesEverySelection) {
  term_script_keys({GetParam()});
  cut_articles(&net);
  EXPECT_FALSE(file_exists(cutfile()));
  expect_no_selection();
}
INSTANTIATE_TEST_SUITE_P(Keys, CuttingCancelled,
                         ::testing::Values(KEY_BS, (uint16_t)'5', KEY_ESC));

// Another name keeps CUTFILE's directory and applies to this cut only.
TEST_F(Cutting, AnotherNameInTheSameDirectory) {
  // Two steps right is the choice for another name. After the name is entered the dialog returns,
  // and the last RETURN appends to the new path.
  term_script_keys({KEY_RIGHT, KEY_RIGHT, KEY_RETURN});
  term_script_keys(typed("memo.txt") + std::vector<uint16_t>{KEY_RETURN});
  term_script_keys({KEY_RETURN});
  cut_articles(&net);
  EXPECT_EQ(file_bytes(root + "/memo.txt"),
            file_bytes(RUKO_FIXTURES "/upload/cut_two.txt"));
  // cutfile() reads net.CUTFILE again, so this would also fail if the typed name had been stored
  // in the settings.
  EXPECT_FALSE(file_exists(cutfile()));
  EXPECT_TRUE(screen_shows("『" + root + "/memo.txt』"));
}

// ESC in the name editor shows the dialog again, choice 0 current.
TEST_F(Cutting, NameEditorEscapeKeepsThePath) {
  term_script_keys({KEY_RIGHT, KEY_RIGHT, KEY_RETURN});
  term_script_keys(typed("memo") + std::vector<uint16_t>{KEY_ESC});
  // The dialog is back on append with the old path, so the half-typed "memo" has no effect.
  term_script_keys({KEY_RETURN});
  cut_articles(&net);
  EXPECT_EQ(file_bytes(cutfile()), file_bytes(RUKO_FIXTURES "/upload/cut_two.txt"));
}

// A directory that leaves no room for a typed name: the name is refused.
TEST_F(Cutting, NameThatDoesNotFitIsRefused) {
  // Makes dir exactly 72 bytes whatever the length of root: root, a slash, 70 less root's length,
  // a slash. "CUT.TXT" brings the path to 79 bytes, which fits, and "abcdefgh.txt" to 84, which is
  // refused. root may not exceed 70 bytes, or the unsigned subtraction wraps.
  std::string dir = root + "/" + std::string(70 - root.size(), 'd') + "/";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  snprintf(net.CUTFILE, sizeof net.CUTFILE, "%sCUT.TXT", dir.c_str());
  term_script_keys({KEY_RIGHT, KEY_RIGHT, KEY_RETURN});
  term_script_keys(typed("abcdefgh.txt") + std::vector<uint16_t>{KEY_RETURN});
  term_script_keys({'x'});  // the message's key
  term_script_keys({KEY_RETURN});
  cut_articles(&net);
  EXPECT_TRUE(file_exists(dir + "CUT.TXT"));
  EXPECT_FALSE(file_exists(dir + "abcdefgh.txt"));
  // An empty queue shows that the message took its key and the dialog came back for the final
  // RETURN.
  EXPECT_EQ(term_script_pending(), 0);
}

TEST_F(Cutting, UnwritableCutFileIsReported) {
  // A directory cannot be opened for writing even by root, whom permission bits would not stop.
  ASSERT_EQ(mkdir(cutfile().c_str(), 0755), 0);
  term_script_keys({KEY_RETURN});
  cut_articles(&net);
  EXPECT_TRUE(screen_shows("ファイルが書き込み禁止になってます"));
  // Here the marks go although nothing was written, unlike the special-file case further down,
  // where they stay.
  expect_no_selection();
}

// The overwritten file is replaced only once the new one is complete.
TEST_F(Cutting, FailedOverwriteKeepsTheOldContent) {
  put_file(cutfile(), crlf("old\n"));
  // A directory occupies the working file's name, so the new content cannot even be started. The
  // suffix must match the one cut_articles builds.
  ASSERT_EQ(mkdir((cutfile() + ".new." + std::to_string(getpid())).c_str(), 0755), 0);
  term_script_keys({KEY_RIGHT, KEY_RETURN});
  cut_articles(&net);
  EXPECT_EQ(file_bytes(cutfile()), crlf("old\n"));
  EXPECT_TRUE(screen_shows("ファイルが書き込み禁止になってます"));
  expect_no_selection();
}

TEST_F(Cutting, WithdrawnWritingsAreNotCut) {
  put_file(at_tmp("ruko001.rkd"), a1);
  RecordNode* w = scratch::add_title(TITLE_NEW_POST + TYPE_WITHDRAWN_OFFSET,
                                     "@BOARD< 3>       x", "ruko001.rkd");
  // Leaves the withdrawn writing as the only candidate. The two titles keep their '*', so the type
  // code alone must decide what is cut.
  title_of(first)->type_code -= TYPE_SELECTED_OFFSET;
  title_of(last)->type_code -= TYPE_SELECTED_OFFSET;
  term_script_keys({KEY_RETURN});
  cut_articles(&net);
  EXPECT_EQ(file_bytes(cutfile()), "");
  // Both states are offsets on the type code, so clearing selections must not subtract anything
  // from a withdrawn one.
  EXPECT_EQ(title_of(w)->type_code, TITLE_NEW_POST + TYPE_WITHDRAWN_OFFSET);
}

// Overwriting where a FIFO or a device stands (the cut file's link
// followed to it) never replaces it: nothing is cut, the member is told,
// and the marks stay for another name.
TEST_F(Cutting, AnOverwriteNeverReplacesASpecialFile) {
  std::string fifo = cutfile() + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    // Removes the link of the previous round, since symlink does not replace an existing name.
    unlink(cutfile().c_str());
    ASSERT_EQ(symlink(target.c_str(), cutfile().c_str()), 0);
    // Otherwise the message left from the first target would satisfy the check for the second.
    screen_reset();
    term_script_keys({KEY_RIGHT, KEY_RETURN, 'x'});
    cut_articles(&net);
    EXPECT_TRUE(screen_shows("ファイルが書き込み禁止になってます"));
    struct stat st;
    // stat follows the link, so a regular file put in the place of either the link or its target
    // would be noticed.
    ASSERT_EQ(stat(cutfile().c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    // The kept mark also gives the second round something to cut.
    EXPECT_EQ(title_of(first)->type_code, TITLE_BOARD_ARTICLE + TYPE_SELECTED_OFFSET);
    // With the link resolved, the working file would stand beside the device itself, so that is
    // where none may be left.
    EXPECT_NE(access(("/dev/null.new." + std::to_string(getpid())).c_str(), F_OK), 0);
    while (term_script_pending() > 0) get_key(0);
  }
}

}  // namespace
