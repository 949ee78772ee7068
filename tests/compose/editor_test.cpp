// The editor hand-over, header templates, encoding conversion and the
// shared bookkeeping of new writings.
#include <sys/stat.h>
#include <unistd.h>

#include "compose/editor.h"
#include "compose_fixture.h"
#include "console/screen.h"
#include "platform/dosfile.h"

namespace {

// Exercises the hand-over of a text to an outside editor, from the header template and the
// argument list to the conversion back into Shift_JIS and the bookkeeping of a finished writing.
// The tests steer the code through globals such as settings, through environment variables and
// through scripted keys, then look at file bytes, screen rows and counters. A script left with no
// pending key shows that the code really stopped for the member. Tests that change the locale, the
// editor setting or the current directory put them back at their end.
class EditorTest : public ComposeTest {};

// The clock flag picks the macro set. With 0 the article macros expand and $d and $m stay as
// typed; with 1 it is the other way round, and id and handle may then be null. $n works in both.
struct TemplateCase {
  const char* name;
  const char* tmpl;
  int board;
  int article;
  const char* id;
  const char* handle;
  int clock;
  const char* expected;  // with LF; stored as CR LF
};

// In the first row $b$a turns 5 and 12 into " 5  12", so the numbers bring their own padding. One
// line end is added after every template, which is why a closing $n gives two and an empty
// template gives one. "$$" is no escape: in "$x$$n" the first dollar stays and the second still
// starts $n.
const TemplateCase kTemplates[] = {
    {"reply header", "$i $h $b$a$n", 5, 12, "ABC123", "たろう", 0,
     "ABC123 たろう  5  12\n\n"},
    {"capital letters", "$I$T$H", 5, 12, "ABC123", "HN", 0, "ABC123\tHN\n"},
    {"trailing dollar", "from $i$", 1, 1, "X", "Y", 0, "from X$\n"},
    {"clock macros off", "$d $m", 1, 1, "X", "Y", 0, "$d $m\n"},
    {"signature", "--$n$d $m", 0, 0, nullptr, nullptr, 1,
     "--\n26/12/20  4:05:09\n"},
    {"article macros off", "$h$b$a$i", 0, 0, nullptr, nullptr, 1,
     "$h$b$a$i\n"},
    {"empty", "", 0, 0, nullptr, nullptr, 1, "\n"},
    {"unknown macro", "$x$$n", 3, 4, "", "", 0, "$x$\n\n"},
    {"kanji kept", "漢字$n", 0, 0, "", "", 0, "漢字\n\n"},
};

TEST_F(EditorTest, ExpandTemplateTable) {
  for (const TemplateCase& c : kTemplates) {
    std::string p = path("tmpl.txt");
    // All rows share one path, so opening with "w" has to drop the text of the row before, or the
    // exact comparison fails.
    DosFile* f = dos_open(p.c_str(), "w");
    ASSERT_NE(f, nullptr);
    expand_template(f, c.tmpl, c.board, c.article, c.id, c.handle, c.clock);
    dos_close(f);
    EXPECT_EQ(file_bytes(p), crlf(c.expected)) << c.name;
  }
}

struct ArgsCase {
  const char* name;
  const char* editor;
  const char* op1;
  const char* op2;
  bool second_is_file;
  std::vector<std::string> expected;  // "@" = the edit path, "#" = file
};

// The editor setting, OP1 and OP2 are split at blanks, so a blank or empty option adds no argument
// at all rather than an empty one. The order is editor, OP1, second file, edit path, OP2. With no
// editor the whole list is empty.
TEST_F(EditorTest, ArgumentListTable) {
  const ArgsCase cases[] = {
      {"defaults: blank OP1, empty OP2", "fake_editor", " ", "", false,
       {"fake_editor", "@"}},
      {"options around the path", "vi", "-n -R", "+1", false,
       {"vi", "-n", "-R", "@", "+1"}},
      {"second argument a file", "fake_editor", " ", "", true,
       {"fake_editor", "#", "@"}},
      {"editor with an option", "ed -s", "", "", false, {"ed", "-s", "@"}},
      {"empty editor", "", " ", "", false, {}},
  };
  // The paths are known only at run time, so the table holds the marks "@" and "#" and the loop
  // below puts the real paths in.
  std::string edit = edit_text_path();
  std::string second = path("cp_tmp.rkd");
  for (const ArgsCase& c : cases) {
    std::strcpy(settings.EDITOR, c.editor);
    std::strcpy(settings.OP1, c.op1);
    std::strcpy(settings.OP2, c.op2);
    std::vector<std::string> expected;
    for (const std::string& e : c.expected)
      expected.push_back(e == "@" ? edit : e == "#" ? second : e);
    EXPECT_EQ(editor_arguments(edit.c_str(),
                               c.second_is_file ? second.c_str() : " "),
              expected)
        << c.name;
  }
}

TEST_F(EditorTest, RunsTheEditorAlongPathWithItsArguments) {
  // The fake editor logs each argument in brackets and ends the line after the last. The search
  // for "][path][--last]" therefore also proves that the path is one whole argument and that
  // nothing follows OP2.
  setenv("FAKE_EDITOR_ARGS", path("args.log").c_str(), 1);
  put_file(edit_text_path(), "x\r\n");
  std::strcpy(settings.OP2, "--last");
  EXPECT_NE(run_editor(edit_text_path(), " ", -1), -1);
  std::string log = file_bytes(path("args.log"));
  // argument 0 is the program found along PATH, then path and OP2.
  EXPECT_NE(log.find("/fake_editor]"), std::string::npos) << log;
  EXPECT_NE(log.find("][" + std::string(edit_text_path()) + "][--last]\n"),
            std::string::npos)
      << log;
}

// An editor that is not there is named, with "not found"; none set at
// all (no EDITOR key, no VISUAL, no EDITOR in the environment) says so.
TEST_F(EditorTest, MissingOrUnsetEditorIsNamed) {
  // Without this the row with an empty EDITOR key would fall back to the editor named in the
  // environment and never reach its message.
  unsetenv("VISUAL");
  unsetenv("EDITOR");
  struct Case {
    const char* editor;
    const char* row10;
    const char* row12;
  };
  const Case cases[] = {
      {"no_such_editor_anywhere", "エディタ no_such_editor_anywhere が見つかりません (not found)",
       "「EDITOR = 」にあるエディタの名前を確かめて下さい"},
      {"/no/such/ed", "エディタ /no/such/ed が見つかりません (not found)", "「EDITOR = 」"},
      {"", "エディタが設定されていません", "「EDITOR = 」でエディタの名前を書いて下さい"},
  };
  for (const Case& c : cases) {
    std::strcpy(settings.EDITOR, c.editor);
    // Clears the messages of the row before, which could otherwise satisfy the checks on rows 10
    // and 12.
    screen_reset();
    term_script_keys({'x'});
    EXPECT_EQ(run_editor(edit_text_path(), " ", -1), -1) << c.editor;
    EXPECT_TRUE(row_has(10, c.row10)) << c.editor << ": " << screen_row_text(10);
    EXPECT_TRUE(row_has(12, c.row12)) << c.editor << ": " << screen_row_text(12);
    EXPECT_EQ(term_script_pending(), 0) << "waits for a key";
  }
}

// Without an EDITOR key the member's $VISUAL is the editor, then
// $EDITOR; the key, when given, comes first.
TEST_F(EditorTest, VisualThenEditorWhenTheKeyIsAbsent) {
  // Receives the name of the source that won: "EDITOR" is the key in the settings, while "$EDITOR"
  // with the dollar is the environment variable.
  const char* from = nullptr;
  std::string key = settings.EDITOR;
  setenv("VISUAL", "vis -x", 1);
  setenv("EDITOR", "ed", 1);
  EXPECT_EQ(editor_command(&from), key);
  EXPECT_STREQ(from, "EDITOR");
  settings.EDITOR[0] = '\0';
  EXPECT_EQ(editor_command(&from), "vis -x");
  EXPECT_STREQ(from, "VISUAL");
  EXPECT_EQ(editor_arguments("t.rkd", " "), (std::vector<std::string>{"vis", "-x", "t.rkd"}));
  unsetenv("VISUAL");
  EXPECT_EQ(editor_command(&from), "ed");
  EXPECT_STREQ(from, "$EDITOR");
  unsetenv("EDITOR");
  EXPECT_EQ(editor_command(&from), "");
  EXPECT_TRUE(editor_arguments("t.rkd", " ").empty());
  std::strcpy(settings.EDITOR, key.c_str());
}

// An empty editor setting makes run_editor fail early, which shows that the start directory is
// restored on the error path too, not just after an editor has run.
TEST_F(EditorTest, AfterTheEditorTheStartDirectoryIsCurrentAgain) {
  char here[PATH_BUFFER];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  std::snprintf(start_directory, sizeof start_directory, "%s", dir.c_str());
  ASSERT_EQ(chdir("/"), 0);
  std::strcpy(settings.EDITOR, "");
  term_script_keys({'x'});
  EXPECT_EQ(run_editor(edit_text_path(), " ", -1), -1);
  char now[PATH_BUFFER];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  // getcwd gives a path without a closing slash and with symbolic links resolved, so dir must end
  // in a slash and contain no link.
  EXPECT_EQ(std::string(now) + "/", dir);
  // The current directory belongs to the whole process, so later tests would run in the wrong
  // place without this reset.
  start_directory[0] = '\0';
  ASSERT_EQ(chdir(here), 0);
}

TEST_F(EditorTest, EncodingRoundTrip) {
  // Shift_JIS to UTF-8 and back keeps every character.
  std::string sjis = "漢字とｶﾅ、①\r\n";
  // Plain literals in these tests hold Shift_JIS bytes and u8 literals hold UTF-8, so the
  // comparisons depend on Shift_JIS being the execution character set.
  std::string utf8 = sjis_to_codeset(sjis, "UTF-8");
  EXPECT_EQ(utf8, reinterpret_cast<const char*>(u8"漢字とｶﾅ、①\r\n"));
  int replaced = 0;
  EXPECT_EQ(codeset_to_sjis(utf8, "UTF-8", &replaced), sjis);
  EXPECT_EQ(replaced, 0);
  // A character without a Shift_JIS form, and a broken UTF-8 byte.
  replaced = 0;
  // The literal is cut in pieces because b and c are hex digits: "\x80b" would be read as one
  // escape.
  std::string typed = "a\xF0\x9F\x98\x80" "b\xFF" "c";
  EXPECT_EQ(codeset_to_sjis(typed, "UTF-8", &replaced), "a〓b〓c");
  // The count is per character, not per byte: the four bytes of the emoji count once and the stray
  // 0xFF once.
  EXPECT_EQ(replaced, 2);
  // A byte-order mark in front is dropped.
  EXPECT_EQ(codeset_to_sjis("\xEF\xBB\xBFok", "UTF-8", &replaced), "ok");
  // A broken Shift_JIS byte reaches the editor as the geta mark.
  EXPECT_EQ(sjis_to_codeset("x\x81", "UTF-8"), "x\xE3\x80\x93");
}

TEST_F(EditorTest, EditorSeesUtf8AndItsTextComesBackAsShiftJis) {
  put_file(edit_text_path(), crlf("件名\n"));
  setenv("FAKE_EDITOR_SEEN", path("seen").c_str(), 1);
  put_file(path("typed"), "\xE4\xBB\xB6\xE5\x90\x8D\n\xF0\x9F\x98\x80!\n");
  setenv("FAKE_EDITOR_TEXT", path("typed").c_str(), 1);
  // The key answers the notice about the replaced character. A replacement is no failure, so
  // run_editor still succeeds.
  term_script_keys({'x'});
  EXPECT_NE(run_editor(edit_text_path(), " ", -1), -1);
  // The editor gets the locale's line ends; the text comes back stored.
  EXPECT_EQ(file_bytes(path("seen")), "\xE4\xBB\xB6\xE5\x90\x8D\n");
  EXPECT_EQ(file_bytes(edit_text_path()), crlf("件名\n〓!\n"));
  EXPECT_TRUE(row_has(22, "〓に置き換えました"));
  EXPECT_EQ(term_script_pending(), 0);
}

TEST_F(EditorTest, SecondArgumentFileIsConvertedBothWays) {
  std::string roster = path("cp_tmp.rkd");
  put_file(roster, crlf("名簿\n"));
  put_file(edit_text_path(), "x\r\n");
  setenv("FAKE_EDITOR_SEEN_OTHER", path("seen_other").c_str(), 1);
  // The second file makes the same trip as the edit text: UTF-8 with bare LF while the editor
  // runs, Shift_JIS with CR LF once run_editor has returned.
  EXPECT_NE(run_editor(edit_text_path(), roster.c_str(), -1), -1);
  EXPECT_EQ(file_bytes(path("seen_other")), U(u8"名簿\n"));
  EXPECT_EQ(file_bytes(roster), crlf("名簿\n"));
}

TEST_F(EditorTest, BackupLeftByTheEditorGoesWithTheEditText) {
  setenv("FAKE_EDITOR_BAK", "1", 1);
  put_file(edit_text_path(), "x\r\n");
  EXPECT_NE(run_editor(edit_text_path(), " ", -1), -1);
  EXPECT_TRUE(file_exists(path("rukotmp.bak")));
  // The run itself leaves the backup alone; removing it is the job of this call, which accepts
  // null when no edit text is open.
  finish_edit_text(nullptr);
  EXPECT_FALSE(file_exists(path("rukotmp.bak")));
}

// The editor works in the screen's encoding, UTF-8, whatever LANG says;
// under a locale that is not UTF-8 it runs with LC_CTYPE=C.UTF-8 (and
// LC_ALL too when that is set, since it would win).
TEST_F(EditorTest, TheEditorWorksInTheScreensEncoding) {
  // LC_ALL outranks LC_CTYPE, and both outrank LANG, so either one left set would hide the LANG
  // value of each row.
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  struct Case {
    const char* lang;  // nullptr: unset
    std::vector<std::string> env;
  };
  // An empty list means the member's own locale already fits and nothing is added. The last row
  // shows that a name ending in UTF-8 is not enough when the locale cannot be loaded.
  const Case cases[] = {
      {"C.UTF-8", {}},
      {"C", {"LC_CTYPE=C.UTF-8"}},
      {nullptr, {"LC_CTYPE=C.UTF-8"}},
      {"ja_JP.SJIS", {"LC_CTYPE=C.UTF-8"}},
      {"xx_YY.UTF-8", {"LC_CTYPE=C.UTF-8"}},  // not installed
  };
  for (const Case& c : cases) {
    if (c.lang) setenv("LANG", c.lang, 1);
    else unsetenv("LANG");
    EXPECT_EQ(editor_codeset(), "UTF-8") << (c.lang ? c.lang : "unset");
    EXPECT_EQ(editor_environment(), c.env) << (c.lang ? c.lang : "unset");
  }
  setenv("LANG", "C", 1);
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(editor_environment(), (std::vector<std::string>{"LC_CTYPE=C.UTF-8", "LC_ALL=C.UTF-8"}));
  unsetenv("LC_ALL");
  setenv("LANG", "C.UTF-8", 1);
}

TEST_F(EditorTest, FinishEditTextRemovesTheBackupToo) {
  put_file(edit_text_path(), "x");
  put_file(path("rukotmp.bak"), "y");
  // Here the edit text is still open when it is handed over, unlike the calls with null.
  DosFile* f = dos_open(edit_text_path(), "r");
  finish_edit_text(f);
  EXPECT_FALSE(file_exists(edit_text_path()));
  EXPECT_FALSE(file_exists(path("rukotmp.bak")));
  // A directory of that name is left alone.
  ASSERT_EQ(mkdir(path("rukotmp.bak").c_str(), 0700), 0);
  finish_edit_text(nullptr);
  struct stat st;
  EXPECT_EQ(stat(path("rukotmp.bak").c_str(), &st), 0);
}

TEST_F(EditorTest, WritingNumbersStopAt999) {
  // The counter holds the number the next writing will get, so 999 is still usable and 1000 is the
  // first to be refused.
  writing_counter = 999;
  EXPECT_TRUE(writing_number_available());
  writing_counter = 1000;
  term_script_keys({'x'});
  EXPECT_FALSE(writing_number_available());
  EXPECT_TRUE(row_has(22, "999"));
  EXPECT_EQ(term_script_pending(), 0);
}

// The first append meets an empty list and has to set the head as well; the second only links
// behind the tail.
TEST_F(EditorTest, AppendWritingTitleCommitsAtTheTail) {
  RecordNode* a = append_writing_title(TITLE_NEW_POST, " BOARD< 5>       Hi", 1);
  RecordNode* b = append_writing_title(TITLE_OUTGOING_MAIL, " MAIL            x", 2);
  EXPECT_EQ(title_list.head, a);
  EXPECT_EQ(title_list.tail, b);
  EXPECT_EQ(a->next, b);
  // The two counters differ in meaning: sequence_counter equals the number last given out, here
  // that of b, while writing_counter is one past the last writing, 3 after writings 1 and 2.
  EXPECT_EQ(sequence_counter, 12);
  EXPECT_EQ(writing_counter, 3);
  EXPECT_EQ(b->sequence, 12);
  EXPECT_EQ(b->board, BOARD_WRITING);
  TitleRecord* t = title_of(b);
  EXPECT_STREQ(t->file_name, "ruko002.rkd");
  EXPECT_STREQ(t->title_text, " MAIL            x");
  EXPECT_EQ(t->type_code, TITLE_OUTGOING_MAIL);
  EXPECT_EQ(t->offset, 0);
}

TEST_F(EditorTest, UnwritableTemporaryDirectoryIsReported) {
  // A directory that does not exist gives the same message as one that is write-protected, and the
  // caller gets null instead of a file.
  std::snprintf(temp_directory, sizeof temp_directory, "%s", "/nonexistent/dir/");
  term_script_keys({'x'});
  EXPECT_EQ(create_edit_text(), nullptr);
  EXPECT_TRUE(row_has(22, "テンポラリファイルが書き込み禁止になってます"));
}

}  // namespace
