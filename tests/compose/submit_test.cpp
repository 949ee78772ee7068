// Member-data submissions: Common Plaza chunks, deletion requests,
// handle changes, memos and profiles, as the member makes them at the
// editor.
#include "submit_scratch.h"

namespace {


constexpr char PLAZA_TITLE[] = " Common Plaza    Ｃommon Ｐlaza";

std::string header(const char* section, int number) {
  char buf[300];
  snprintf(buf, sizeof buf,
           "ｾｸｼｮﾝ名 : %s\n送信者  : Written by Myself  No.%4d\n"
           "Date    : @@/@@/@@ @@:@@:@@\nSubject : %s\n\n",
           section, number, section);
  return crlf(buf);
}

std::string plaza_header(int number) {
  char buf[300];
  snprintf(buf, sizeof buf,
           "ｾｸｼｮﾝ名 : §Ｃommon Ｐlaza\n送信者  : Written by Myself  No.%4d\n"
           "Date    : @@/@@/@@ @@:@@:@@\nSubject : Ｃommon Ｐlaza\n\n",
           number);
  return crlf(buf);
}

class Submission : public scratch::Writings {
 protected:
  // An own writing listed and shown, as the article screen holds it.
  RecordNode* shown_writing(int type_code, const char* title, int number,
                            const std::string& text) {
    char name[16];
    snprintf(name, sizeof name, "ruko%03d.rkd", number);
    put_file(at_tmp(name), crlf(text));
    show_article(text);
    return scratch::add_title(type_code, title, name);
  }
};

// Rulers and empty lines vanish; twelve roster lines make two writings
// of ten and two lines, numbered one after the other.
TEST_F(Submission, PlazaEntryIsCutIntoChunksOfTen) {
  member_types_file(1, "plaza_member.txt");
  term_script_keys({KEY_RETURN});  // keep it
  submit_plaza_entry(nullptr, nullptr, PlazaMode::NEW);
  EXPECT_EQ(editor_runs(), 1);
  EXPECT_EQ(editor_seen(),
            crlf("----:----1----:----2----:----3----:----4----:----5----:----6"
                "----:----7\n"));
  EXPECT_EQ(writing_bytes(1), fixture("plaza_001.rkd"));
  EXPECT_EQ(writing_bytes(2), fixture("plaza_002.rkd"));
  EXPECT_FALSE(file_exists(at_tmp("ruko003.rkd")));
  ASSERT_EQ(title_count(), 2);
  TitleRecord* first = title_of(title_list.head);
  TitleRecord* second = title_of(title_list.tail);
  EXPECT_EQ(first->type_code, TITLE_PLAZA_ENTRY);
  EXPECT_STREQ(first->title_text, PLAZA_TITLE);
  EXPECT_STREQ(first->file_name, "ruko001.rkd");
  EXPECT_STREQ(second->file_name, "ruko002.rkd");
  EXPECT_EQ(title_list.tail->board, BOARD_WRITING);
  EXPECT_EQ(title_list.tail->sequence, 2);
  EXPECT_EQ(writing_counter, 3);
  EXPECT_EQ(sequence_counter, 2);
  EXPECT_FALSE(file_exists(at_tmp("rukotmp.rkd")));
  EXPECT_FALSE(file_exists(at_tmp("rukotmp.bak")));
  EXPECT_FALSE(file_exists(at_tmp("rukowrt.rkd")));

  // Both chunks go to the host as blocks of their own.
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), fixture("plaza_upload.txt"));
}

// The edit keeps the first ten lines in the shown writing; the five
// lines added become a new writing.
TEST_F(Submission, EditedPlazaEntryOverflowsIntoANewWriting) {
  std::string body;
  for (int i = 1; i <= 10; ++i) body += "ABC0000" + std::to_string(i % 10) + " 会員\n";
  std::string shown = "ｾｸｼｮﾝ名 : §Ｃommon Ｐlaza\n送信者  : Written by Myself  No.   1\n"
                      "Date    : 26/12/20 12:00:00\nSubject : Ｃommon Ｐlaza\n\n" + body;
  RecordNode* current = shown_writing(TITLE_PLAZA_ENTRY, PLAZA_TITLE, 1, shown);
  writing_counter = 2;
  std::string added;
  for (int i = 11; i <= 15; ++i) added += "ABC000" + std::to_string(i) + " 新人\n";
  member_types(1, "----:----1----:----2----:----3----:----4----:----5----:----6"
                  "----:----7\n" + body + added);
  submit_plaza_entry(current, lines_head, PlazaMode::EDIT);  // no question for an edit
  EXPECT_EQ(editor_seen(),
            crlf("----:----1----:----2----:----3----:----4----:----5----:----6"
                "----:----7\n" + body));
  EXPECT_EQ(writing_bytes(1), plaza_header(1) + crlf(body));
  EXPECT_EQ(writing_bytes(2), plaza_header(2) + crlf(added));
  ASSERT_EQ(title_count(), 2);
  EXPECT_STREQ(title_of(title_list.tail)->file_name, "ruko002.rkd");
  EXPECT_EQ(writing_counter, 3);
}

// From the roster listing the editor also gets the listing's body, named
// before the edit text; that copy and its backup are gone afterwards.
TEST_F(Submission, PlazaEntryFromTheListingHandsOverTheRoster) {
  show_article("ｾｸｼｮﾝ名 : §Ｃommon Ｐlaza (#@@@)\n送信者  : Host     [Ｈｏｓｔ]\n"
               "Date    : @@/@@/@@ @@:@@:@@\nSubject : Ｃommon Ｐlaza\n\n"
               "ABC00001 一郎 東京都\nABC00002 二郎 大阪府\n");
  member_types(1, "ABC00009 新人\n");
  term_script_keys({KEY_RETURN});
  submit_plaza_entry(nullptr, lines_head, PlazaMode::FROM_ROSTER);
  EXPECT_EQ(handed_text(file_bytes(at_tmp("editor.roster"))),
            crlf("ABC00001 一郎 東京都\nABC00002 二郎 大阪府\n"));
  std::string args = file_bytes(at_tmp("editor.args"));
  EXPECT_LT(args.find("cp_tmp.rkd"), args.find("rukotmp.rkd")) << args;
  EXPECT_FALSE(file_exists(at_tmp("cp_tmp.rkd")));
  EXPECT_FALSE(file_exists(at_tmp("cp_tmp.bak")));
  EXPECT_EQ(title_count(), 1);
}

TEST_F(Submission, PlazaEntryNotKeptMakesNoWriting) {
  member_types(1, "ABC00009 新人\n");
  term_script_keys({'n'});
  submit_plaza_entry(nullptr, nullptr, PlazaMode::NEW);
  EXPECT_EQ(title_count(), 0);
  EXPECT_FALSE(file_exists(at_tmp("ruko001.rkd")));
  EXPECT_EQ(writing_counter, 1);
  EXPECT_FALSE(file_exists(at_tmp("rukotmp.rkd")));
}

TEST_F(Submission, PlazaEntryOfRulersAloneMakesNoWriting) {
  term_script_keys({KEY_RETURN});
  submit_plaza_entry(nullptr, nullptr, PlazaMode::NEW);  // the ruler is left as it was
  EXPECT_EQ(title_count(), 0);
  EXPECT_FALSE(file_exists(at_tmp("ruko001.rkd")));
}

// The article's own header names it: section line through its first
// ")", board 3, article 45 as shown at bytes 43 to 46 of line 2.
TEST_F(Submission, DeletionRequestNamesBoardAndArticle) {
  std::string sender = "送信者  : ABC01234 そよかぜ";
  sender.resize(43, ' ');
  sender += "  45 26/12/20\n";
  show_article("ｾｸｼｮﾝ名 : §雑談 (#003) 一般\n" + sender +
               "Date    : 26/12/20 12:00:00\nSubject : 消したい\n\n本文\n");
  term_script_keys({'y'});
  request_article_deletion(lines_head, 3);
  EXPECT_EQ(editor_runs(), 0);
  EXPECT_EQ(writing_bytes(1), fixture("delete_request.rkd"));
  ASSERT_EQ(title_count(), 1);
  EXPECT_EQ(title_of(title_list.tail)->type_code, TITLE_DELETE_REQUEST);
  EXPECT_STREQ(title_of(title_list.tail)->title_text,
               " BOARD< 3> #  45 アーティクル削除");
  EXPECT_EQ(writing_counter, 2);

  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), crlf("B# 3|K|45|Y\n0\nQ\n"));
}

// A handle longer than its eight columns pushes the article number to
// the right on the sender line: the request still names that article.
TEST_F(Submission, DeletionRequestFindsTheNumberBehindALongHandle) {
  struct Case {
    const char* name;
    std::string handle;  // a blank-padded eight columns, or longer
    const char* number;  // as printed, four columns
    const char* shown;
    int article;
  } cases[] = {
      {"eight-byte handle", "そよかぜ", "  64", "  64", 64},
      {"nine-byte handle", "そよかぜ1", "  64", "  64", 64},
      {"ten-byte handle", "そよかぜ12", "  64", "  64", 64},
      {"nine-byte handle, four digits", "そよかぜ1", "4321", "4321", 4321},
  };
  std::string sent;
  int number = 1;
  for (const Case& c : cases) {
    std::string sender = "送信者  : ABC123    " + c.handle;
    sender.resize(std::max<size_t>(sender.size(), 28), ' ');
    sender += std::string("     Article # ") + c.number + "\n";
    while (lines_tail) lines_tail = drop_line_node(lines_tail);
    lines_head = nullptr;
    show_article("ｾｸｼｮﾝ名 : §雑談 (#003) 一般\n" + sender +
                 "Date    : 26/12/20 12:00:00\nSubject : 消したい\n\n本文\n");
    term_script_keys({'y'});
    request_article_deletion(lines_head, 3);
    ASSERT_EQ(writing_counter, number + 1) << c.name;
    EXPECT_EQ(title_of(title_list.tail)->title_text,
              std::string(" BOARD< 3> #") + c.shown + " アーティクル削除")
        << c.name;
    char body[64];
    snprintf(body, sizeof body, "削除アーティクルＮo:%4d\n", c.article);
    EXPECT_NE(writing_bytes(number).find(crlf(body)), std::string::npos) << c.name;
    snprintf(body, sizeof body, "B# 3|K|%d|Y\n0\nQ\n", c.article);
    sent += body;
    ++number;
  }
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), crlf(sent));
}

TEST_F(Submission, DeletionRequestDeclinedWritesNothing) {
  show_article("ｾｸｼｮﾝ名 : §雑談 (#003)\n送信者  : x\n");
  term_script_keys({KEY_RETURN});  // "no" is preselected
  request_article_deletion(lines_head, 3);
  EXPECT_EQ(title_count(), 0);
  EXPECT_FALSE(file_exists(at_tmp("ruko001.rkd")));
}

// A section line without ")" is copied to its end, never past it.
TEST_F(Submission, DeletionRequestOfASectionWithoutParenthesis) {
  show_article("ｾｸｼｮﾝ名 : 雑談\n送信者  : x\n");
  term_script_keys({'y'});
  request_article_deletion(lines_head, 12);
  std::string bytes = writing_bytes(1);
  EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), "ｾｸｼｮﾝ名 : 雑談");
  EXPECT_STREQ(title_of(title_list.tail)->title_text,
               " BOARD<12> #     アーティクル削除");
}

struct MemberCase {
  const char* what;
  HandleMemoMode mode;
  const char* typed;     // what the member leaves in the editor
  const char* expected;  // the body kept, nullptr: no writing
};

// How a failing case names itself in the test output.
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.what; }

class HandleOrMemo : public Submission,
                     public ::testing::WithParamInterface<MemberCase> {};

TEST_P(HandleOrMemo, TakesTheFirstLineThatIsNoRuler) {
  const MemberCase& c = GetParam();
  member_types(1, c.typed);
  term_script_keys({KEY_RETURN});
  submit_handle_or_memo(nullptr, nullptr, c.mode);
  bool memo = c.mode == HandleMemoMode::NEW_MEMO;
  EXPECT_EQ(editor_seen(),
            crlf(memo ? "----:----1----:----2----:----3--(半角３２文字以内)\n"
                     : "----:---(半角８文字以内)\n"));
  if (!c.expected) {
    EXPECT_EQ(title_count(), 0);
    EXPECT_FALSE(file_exists(at_tmp("ruko001.rkd")));
    EXPECT_EQ(writing_counter, 1);
    return;
  }
  EXPECT_EQ(writing_bytes(1),
            header(memo ? "メモ登録" : "ハンドル変更", 1) + crlf(c.expected));
  ASSERT_EQ(title_count(), 1);
  EXPECT_EQ(title_of(title_list.tail)->type_code,
            memo ? TITLE_MEMO_ENTRY : TITLE_HANDLE_ENTRY);
  EXPECT_STREQ(title_of(title_list.tail)->title_text,
               memo ? " Memo            メモ登録"
                    : " Handle          ハンドル変更");
  EXPECT_EQ(writing_counter, 2);
  EXPECT_FALSE(file_exists(at_tmp("rukotmp.rkd")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandleOrMemo,
    ::testing::Values(
        MemberCase{"handle below the ruler", HandleMemoMode::NEW_HANDLE,
                   "----:---(半角８文字以内)\nそよかぜ\nignored\n", "そよかぜ\n"},
        MemberCase{"handle typed on the ruler", HandleMemoMode::NEW_HANDLE, "----:---そよかぜ\n", nullptr},
        MemberCase{"handle of twelve bytes kept whole", HandleMemoMode::NEW_HANDLE,
                   "----:---(半角８文字以内)\nabcdefghijkl\n", "abcdefghijkl\n"},
        MemberCase{"memo after an empty line", HandleMemoMode::NEW_MEMO,
                   "----:----1----:----2----:----3--(半角３２文字以内)\n\nメモ\n",
                   "\n"},
        MemberCase{"memo without a line feed", HandleMemoMode::NEW_MEMO, "----:---\nよろしく", "よろしく\n"},
        MemberCase{"nothing typed at all", HandleMemoMode::NEW_MEMO, "", nullptr}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += isalnum((unsigned char)*p) ? *p : '_';
      return name;
    });

// An edit rewrites the writing of the number its header carries; no
// question is asked and the title list keeps its records.
TEST_F(Submission, EditedHandleRewritesTheSameWriting) {
  RecordNode* current = shown_writing(
      TITLE_HANDLE_ENTRY, " Handle          ハンドル変更", 7,
      "ｾｸｼｮﾝ名 : ハンドル変更\n送信者  : Written by Myself  No.   7\n"
      "Date    : @@/@@/@@ @@:@@:@@\nSubject : ハンドル変更\n\nそよかぜ\n");
  writing_counter = 8;
  member_types(1, "----:---(半角８文字以内)\nはるかぜ\n");
  submit_handle_or_memo(current, lines_head, HandleMemoMode::EDIT_HANDLE);
  EXPECT_EQ(editor_seen(),
            crlf("----:---(半角８文字以内)\nそよかぜ\n"));
  EXPECT_EQ(writing_bytes(7), header("ハンドル変更", 7) + crlf("はるかぜ\n"));
  EXPECT_EQ(title_count(), 1);
  EXPECT_EQ(writing_counter, 8);
}

TEST_F(Submission, ProfileKeepsEveryLineTyped) {
  member_types(1, "お茶が好きです。\n\n趣味は将棋\n");
  term_script_keys({KEY_RETURN});
  submit_profile(nullptr, nullptr, ProfileMode::NEW);
  EXPECT_EQ(editor_seen(), "");
  EXPECT_EQ(writing_bytes(1), header("プロフィール登録", 1) +
                                  crlf("お茶が好きです。\n\n趣味は将棋\n"));
  ASSERT_EQ(title_count(), 1);
  EXPECT_STREQ(title_of(title_list.tail)->title_text,
               " Profile         プロフィール登録");
  EXPECT_EQ(title_of(title_list.tail)->type_code, TITLE_PROFILE_ENTRY);
}

// The header carries the moment of saving: two-digit year, the hour
// blank-filled.
TEST_F(Submission, HeaderCarriesTheMomentOfSaving) {
  term_set_fake_time(2026, 12, 20, 4, 5, 9);
  member_types(1, "紹介\n");
  term_script_keys({KEY_RETURN});
  submit_profile(nullptr, nullptr, ProfileMode::NEW);
  term_clear_fake_time();
  std::string bytes = file_bytes(at_tmp("ruko001.rkd"));
  EXPECT_NE(bytes.find("\r\nDate    : 26/12/20  4:05:09\r\n"), std::string::npos)
      << bytes;
}

TEST_F(Submission, EmptyProfileMakesNoWriting) {
  term_script_keys({KEY_RETURN});
  submit_profile(nullptr, nullptr, ProfileMode::NEW);
  EXPECT_EQ(title_count(), 0);
  EXPECT_FALSE(file_exists(at_tmp("ruko001.rkd")));
  EXPECT_EQ(writing_counter, 1);
}

TEST_F(Submission, EditedProfileStartsFromItsBody) {
  RecordNode* current = shown_writing(
      TITLE_PROFILE_ENTRY, " Profile         プロフィール登録", 2,
      "ｾｸｼｮﾝ名 : プロフィール登録\n送信者  : Written by Myself  No.   2\n"
      "Date    : @@/@@/@@ @@:@@:@@\nSubject : プロフィール登録\n\n一行目\n二行目\n");
  writing_counter = 3;
  member_types(1, "新しい紹介\n");
  submit_profile(current, lines_head, ProfileMode::EDIT);
  EXPECT_EQ(editor_seen(), crlf("一行目\n二行目\n"));
  EXPECT_EQ(writing_bytes(2), header("プロフィール登録", 2) + crlf("新しい紹介\n"));
  EXPECT_EQ(title_count(), 1);
}

// The temporary directory refuses the edit text: the member is told and
// nothing else happens.
TEST_F(Submission, UnwritableTemporaryDirectoryIsReported) {
  snprintf(temp_directory, sizeof temp_directory, "%s/missing/", root.c_str());
  submit_handle_or_memo(nullptr, nullptr, HandleMemoMode::NEW_HANDLE);
  EXPECT_EQ(editor_runs(), 0);
  EXPECT_EQ(title_count(), 0);
  EXPECT_EQ(writing_counter, 1);
  EXPECT_TRUE(screen_shows("テンポラリファイルが書き込み禁止になってます"));
}

// The writing file cannot be written: the member is told, no record is
// made, and a writing being edited keeps its old text.
TEST_F(Submission, RefusedWritingFileLeavesTheOldWriting) {
  const std::string text =
      "ｾｸｼｮﾝ名 : メモ登録\n送信者  : Written by Myself  No.   1\n"
      "Date    : @@/@@/@@ @@:@@:@@\nSubject : メモ登録\n\n古いメモ\n";
  RecordNode* current =
      shown_writing(TITLE_MEMO_ENTRY, " Memo            メモ登録", 1, text);
  writing_counter = 2;
  ASSERT_EQ(mkdir(at_tmp("rukowrt.rkd").c_str(), 0755), 0);
  member_types(1, "----:---\n新しいメモ\n");
  submit_handle_or_memo(current, lines_head, HandleMemoMode::EDIT_MEMO);
  EXPECT_EQ(file_bytes(at_tmp("ruko001.rkd")), crlf(text));
  EXPECT_EQ(title_count(), 1);
  EXPECT_TRUE(screen_shows("テンポラリファイルが書き込み禁止になってます"));
  // The member's text is not thrown away with the failed save: the next
  // composition offers it back.
  EXPECT_TRUE(file_exists(at_tmp("rukotmp.rkd")));
}

TEST_F(Submission, NoWritingPastNumber999) {
  writing_counter = 1000;
  member_types(1, "紹介\n");
  term_script_keys({KEY_RETURN});
  submit_profile(nullptr, nullptr, ProfileMode::NEW);
  EXPECT_EQ(title_count(), 0);
  EXPECT_FALSE(file_exists(at_tmp("ruko1000.rkd")));
  EXPECT_EQ(writing_counter, 1000);
}

}  // namespace
