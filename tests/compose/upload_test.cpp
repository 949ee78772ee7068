// The upload file: byte-exact blocks for every kind of writing, the
// withdrawn writings, and the failures that must lose nothing.
#include <unistd.h>
#include <vector>

#include "compose/compose.h"
#include "logimport/reload.h"
#include "platform/dosfile.h"
#include "upload_scratch.h"

namespace {


std::string golden(const char* name) {
  return file_bytes(std::string(RUKO_FIXTURES) + "/upload/" + name);
}

class UploadFile : public scratch::World {
 protected:
  // Writes ruko%03d.rkd with a five-line header and the body (LF text),
  // recipients into ruko%03d.id when given, and lists its title.
  RecordNode* writing(int type_code, const char* title_text,
                      const std::string& body,
                      const std::string& recipients = "") {
    int number = writing_counter++;
    char name[16];
    snprintf(name, sizeof name, "ruko%03d.rkd", number);
    char header[200];
    snprintf(header, sizeof header,
             "ｾｸｼｮﾝ名 : test\n送信者  : Written by Myself  No.%4d\n"
             "Date    : 26/12/20 12:00:00\nSubject : x\n\n",
             number);
    put_file(at_tmp(name), crlf(header + body));
    if (!recipients.empty()) {
      snprintf(name, sizeof name, "ruko%03d.id", number);
      put_file(at_tmp(name), crlf(recipients));
    }
    snprintf(name, sizeof name, "ruko%03d.rkd", number);
    return scratch::add_title(type_code, title_text, name);
  }

  std::string writing_path(int number, const char* ext = "rkd") {
    char name[16];
    snprintf(name, sizeof name, "ruko%03d.%s", number, ext);
    return at_tmp(name);
  }

  // An imported article before the writings, as every title list has.
  void imported_article() {
    put_file(at_tmp("rukoart.rkd"), crlf("article\n"));
    put_file(at_tmp("rukohdl.rkd"), crlf("handles\n"));
    put_file(title_index_path, crlf("index\n"));
    scratch::add_title(TITLE_BOARD_ARTICLE, "   1 someone", "rukoart.rkd");
  }

  void one_of_every_kind() {
    writing(TITLE_NEW_POST, " BOARD< 5>       Hello",
            "first line\a\nsecond line\n");
    writing(TITLE_PLAIN_REPLY, " BOARD<12> # 123 へのレスです", "reply body\n");
    writing(TITLE_OUTGOING_MAIL, " MAIL            今日は",
            "mail body 1\nmail body 2\n", "ABC01234\n");
    writing(TITLE_REPLY, " BOARD< 3> #  45 Re: テスト", "> 引用\n");
    writing(TITLE_PROFILE_ENTRY, " Profile         プロフィール登録",
            "お茶が好きです。\n\nBye\n");
    writing(TITLE_HANDLE_ENTRY, " Handle          ハンドル変更", "そよかぜ\n");
    writing(TITLE_MEMO_ENTRY, " Memo            メモ登録", "メモの本文\n");
    writing(TITLE_PLAZA_ENTRY, " Common Plaza    Ｃommon Ｐlaza",
            "ABC01234 そよかぜ 東京\nABC05678 はるかぜ 大阪\n");
    writing(TITLE_DELETE_REQUEST, " BOARD< 3> #  45 アーティクル削除",
            "削除アーティクルＮo:  45\n");
  }
};

TEST_F(UploadFile, OneWritingOfEveryKind) {
  imported_article();
  one_of_every_kind();
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), golden("all_kinds.txt"));
  for (int n = 1; n <= 9; ++n) EXPECT_FALSE(file_exists(writing_path(n))) << n;
  EXPECT_FALSE(file_exists(writing_path(3, "id")));
  EXPECT_FALSE(file_exists(upfile() + ".new." + std::to_string(getpid())));
}

TEST_F(UploadFile, MailGoesOnceToEveryRecipientInOrder) {
  imported_article();
  writing(TITLE_OUTGOING_MAIL, " MAIL            件名", "本文です\n二行目\n",
          "ABC00001\nABC00002\nABC00003\n");
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), golden("mail_three.txt"));
  EXPECT_FALSE(file_exists(writing_path(1)));
  EXPECT_FALSE(file_exists(writing_path(1, "id")));
}

TEST_F(UploadFile, MailWithoutRecipientsIsDropped) {
  imported_article();
  writing(TITLE_OUTGOING_MAIL, " MAIL            件名", "本文\n");
  writing(TITLE_PLAZA_ENTRY, " Common Plaza    Ｃommon Ｐlaza",
          "ABC01234 そよかぜ\n");
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), golden("withdrawn.txt"));
  EXPECT_FALSE(file_exists(writing_path(1)));
}

TEST_F(UploadFile, WithdrawnWritingIsDeletedNotSent) {
  imported_article();
  RecordNode* mail = writing(TITLE_OUTGOING_MAIL, " MAIL            件名",
                             "本文\n", "ABC00001\n");
  title_of(mail)->type_code += TYPE_WITHDRAWN_OFFSET;
  title_of(mail)->title_text[0] = '@';
  writing(TITLE_PLAZA_ENTRY, " Common Plaza    Ｃommon Ｐlaza",
          "ABC01234 そよかぜ\n");
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), golden("withdrawn.txt"));
  EXPECT_FALSE(file_exists(writing_path(1)));
  EXPECT_FALSE(file_exists(writing_path(1, "id")));
  EXPECT_FALSE(file_exists(writing_path(2)));
}

TEST_F(UploadFile, AllWithdrawnLeavesNoUploadFile) {
  imported_article();
  put_file(upfile(), crlf("B# 1|E\nold\nY\n//\nW\n0\nQ\n"));
  for (RecordNode* n : {writing(TITLE_NEW_POST, " BOARD< 5>       Hi", "x\n"),
                        writing(TITLE_MEMO_ENTRY, " Memo            メモ登録",
                                "memo\n")}) {
    title_of(n)->type_code += TYPE_WITHDRAWN_OFFSET;
    title_of(n)->title_text[0] = '@';
  }
  write_upload_file(&net);
  EXPECT_FALSE(file_exists(upfile()));
  EXPECT_FALSE(file_exists(upfile() + ".new." + std::to_string(getpid())));
  EXPECT_FALSE(file_exists(writing_path(1)));
  EXPECT_FALSE(file_exists(writing_path(2)));
}

TEST_F(UploadFile, NoWritingSinceTheImportLeavesTheFileAlone) {
  imported_article();
  const std::string old = crlf("B# 1|E\nold\nY\n//\nW\n0\nQ\n");
  put_file(upfile(), old);
  ASSERT_EQ(writing_counter, 1);
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), old);
  EXPECT_FALSE(file_exists(at_tmp("rukoart.rkd")));
  EXPECT_FALSE(file_exists(at_tmp("rukohdl.rkd")));
  EXPECT_FALSE(file_exists(title_index_path));
}

// Writings were made, but the title list holds none of them: the old
// upload file is the only copy left and stays.
TEST_F(UploadFile, TitleListWithoutWritingsKeepsTheOldFile) {
  imported_article();
  const std::string old = crlf("B# 1|E\nold\nY\n//\nW\n0\nQ\n");
  put_file(upfile(), old);
  writing_counter = 3;
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), old);
  EXPECT_FALSE(file_exists(upfile() + ".new." + std::to_string(getpid())));
}

TEST_F(UploadFile, WorkFilesAreDeletedAfterwards) {
  imported_article();
  writing(TITLE_HANDLE_ENTRY, " Handle          ハンドル変更", "abc\n");
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), crlf("IH\nabc\n0\n"));
  EXPECT_FALSE(file_exists(at_tmp("rukoart.rkd")));
  EXPECT_FALSE(file_exists(at_tmp("rukohdl.rkd")));
  EXPECT_FALSE(file_exists(title_index_path));
}

TEST_F(UploadFile, BellBytesAreNotSent) {
  imported_article();
  writing(TITLE_PLAZA_ENTRY, " Common Plaza    Ｃommon Ｐlaza",
          "\aABC\a01234\a\n");
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), crlf("G\nABC01234\n//\n"));
}

TEST_F(UploadFile, SelectedWritingsAreSentAndUnmarked) {
  imported_article();
  RecordNode* n = writing(TITLE_HANDLE_ENTRY, " Handle          ハンドル変更",
                          "abc\n");
  title_of(n)->type_code += TYPE_SELECTED_OFFSET;
  title_of(n)->title_text[0] = '*';
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), crlf("IH\nabc\n0\n"));
  EXPECT_EQ(title_of(n)->type_code, TITLE_HANDLE_ENTRY);
}

TEST_F(UploadFile, WritingWithoutItsHeaderSendsNothing) {
  imported_article();
  writing(TITLE_PLAZA_ENTRY, " Common Plaza    Ｃommon Ｐlaza", "ABC\n");
  put_file(writing_path(1), crlf("ｾｸｼｮﾝ名 : test\n"));
  writing(TITLE_HANDLE_ENTRY, " Handle          ハンドル変更", "abc\n");
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), crlf("IH\nabc\n0\n"));
}

// The side file cannot be created (a directory stands in its way): the
// member is told, the old upload file and every writing stay.
TEST_F(UploadFile, UnwritableLocationKeepsEverything) {
  imported_article();
  const std::string old = crlf("B# 1|E\nold\nY\n//\nW\n0\nQ\n");
  put_file(upfile(), old);
  ASSERT_EQ(mkdir((upfile() + ".new." + std::to_string(getpid())).c_str(), 0755), 0);
  one_of_every_kind();
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), old);
  for (int n = 1; n <= 9; ++n) EXPECT_TRUE(file_exists(writing_path(n))) << n;
  EXPECT_TRUE(file_exists(writing_path(3, "id")));
  EXPECT_TRUE(screen_shows("アップファイルが書き込み禁止になってます"));
  EXPECT_EQ(screen_row_text(22).find("アップファイル"), 19u);
}

// The finished file cannot be put in place: nothing is deleted either.
TEST_F(UploadFile, FailedReplacementKeepsEveryWriting) {
  imported_article();
  ASSERT_EQ(mkdir(upfile().c_str(), 0755), 0);
  put_file(upfile() + "/keep", "x");
  one_of_every_kind();
  RecordNode* gone = writing(TITLE_MEMO_ENTRY, " Memo            メモ登録", "m\n");
  title_of(gone)->type_code += TYPE_WITHDRAWN_OFFSET;
  write_upload_file(&net);
  for (int n = 1; n <= 10; ++n) EXPECT_TRUE(file_exists(writing_path(n))) << n;
  EXPECT_FALSE(file_exists(upfile() + ".new." + std::to_string(getpid())));
  EXPECT_TRUE(screen_shows("アップファイルが書き込み禁止になってます"));
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A body line longer than 511 bytes goes to the host as lines of at
// most 511 bytes, each cut between two characters (a memo sends each
// piece as a memo of its own).
TEST_F(UploadFile, LongBodyLinesAreCutBetweenCharacters) {
  const std::string cho = "長", equal = "＝";  // ＝ is 0x81 0x81
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> sent;
  } cases[] = {
      {"300 kanji", repeat(cho, 300), {repeat(cho, 255), repeat(cho, 45)}},
      {"cut falls on a lead byte", "ab" + repeat(cho, 300),
       {"ab" + repeat(cho, 254), repeat(cho, 46)}},
      {"cut falls after a trail byte", "a" + repeat(cho, 300),
       {"a" + repeat(cho, 255), repeat(cho, 45)}},
      {"trail bytes that look like leads", "a" + repeat(equal, 300),
       {"a" + repeat(equal, 255), repeat(equal, 45)}},
      {"kanji and ASCII mixed", repeat("x長", 200),
       {repeat("x長", 170) + "x", cho + repeat("x長", 29)}},
      {"exactly 511 bytes", std::string(511, 'a'), {std::string(511, 'a')}},
      {"1022 bytes of ASCII", std::string(1022, 'a'),
       {std::string(511, 'a'), std::string(511, 'a')}},
  };
  for (const Case& c : cases) {
    scratch::free_titles();
    writing_counter = 1;
    imported_article();
    writing(TITLE_NEW_POST, " BOARD< 5>       Hi", "before\n" + c.line + "\nafter\n");
    writing(TITLE_MEMO_ENTRY, " Memo            メモ登録", c.line + "\n");
    write_upload_file(&net);
    std::string post = "B# 5|E\nHi\nY\nbefore\n", memo;
    for (const std::string& piece : c.sent) {
      post += piece + "\n";
      memo += "\\\n" + piece + "\n";
    }
    post += "after\n//\nW\n0\nQ\n";
    // Compared as a whole; the bytes are long, so only the case is named.
    EXPECT_TRUE(file_bytes(upfile()) == crlf(post + memo)) << c.name;
  }
}

// An upload file that was not sent is reloaded at the next import as
// writings again; leaving the title list then writes the same bytes.
TEST_F(UploadFile, ReloadedWritingsAreWrittenAgainUnchanged) {
  one_of_every_kind();
  writing(TITLE_OUTGOING_MAIL, " MAIL            件名", "本文です\n二行目\n",
          "ABC00001\nABC00002\nABC00003\n");
  write_upload_file(&net);
  const std::string first = file_bytes(upfile());
  ASSERT_EQ(first, golden("all_kinds.txt") + golden("mail_three.txt"));

  scratch::free_titles();
  sequence_counter = 0;
  writing_counter = 1;
  DosFile* index = dos_open(title_index_path, "w");
  ASSERT_NE(index, nullptr);
  term_script_keys({KEY_RETURN});  // keep the upload file: "no" is preselected
  reload_upload_file(&net, index);
  ASSERT_EQ(dos_close(index), 0);
  EXPECT_EQ(writing_counter, 13);
  load_titles();
  write_upload_file(&net);
  EXPECT_EQ(file_bytes(upfile()), first);
}

}  // namespace

namespace {

class UploadRoundTrip : public UploadFile {
 protected:
  // Reloads the upload file as the next import does (the member keeps
  // it) and leaves the title list again; returns the new upload file.
  std::string reload_and_write_again() {
    scratch::free_titles();
    sequence_counter = 0;
    writing_counter = 1;
    DosFile* index = dos_open(title_index_path, "w");
    EXPECT_NE(index, nullptr);
    term_script_keys({KEY_RETURN});  // "no" is preselected: keep it
    reload_upload_file(&net, index);
    EXPECT_EQ(dos_close(index), 0);
    load_titles();
    write_upload_file(&net);
    return file_bytes(upfile());
  }
};

}  // namespace

// Body lines that read like the writer's own confirmation and end lines,
// and lines that were cut into pieces, survive a reload: the upload file
// written again holds the same bytes.
TEST_F(UploadRoundTrip, BodiesOfEveryKindComeBackUnchanged) {
  const std::string long_kanji = repeat("長", 300);
  const std::string full = std::string(511, 'a');
  struct Case {
    const char* name;
    int type;
    const char* title;
    std::string body;
    std::string recipients;
  } cases[] = {
      {"post", TITLE_NEW_POST, " BOARD< 5>       Y", "Y\n0\nQ\n\nY\n", ""},
      {"reply", TITLE_REPLY, " BOARD<12> # 123 0", "0\nQ\nY\n", ""},
      {"plain reply", TITLE_PLAIN_REPLY, " BOARD<12> # 123 へのレスです", "Q\n", ""},
      {"mail", TITLE_OUTGOING_MAIL, " MAIL            Q", "Y\n0\nQ\n", "ABC00001\nABC00002\n"},
      {"profile", TITLE_PROFILE_ENTRY, " Profile         プロフィール登録", "0\nY\nQ\n0\n", ""},
      {"plaza", TITLE_PLAZA_ENTRY, " Common Plaza    Ｃommon Ｐlaza", "Y\n0\nQ\n", ""},
      {"handles", TITLE_HANDLE_ENTRY, " Handle          ハンドル変更", "0\nY\nQ\n", ""},
      {"memos", TITLE_MEMO_ENTRY, " Memo            メモ登録", "Q\nY\n0\n//\n", ""},
      {"long lines", TITLE_NEW_POST, " BOARD< 5>       long",
       long_kanji + "\n" + full + "\n" + full + "b\n" + "ab" + long_kanji + "\n", ""},
  };
  for (const Case& c : cases) {
    scratch::free_titles();
    writing_counter = 1;
    writing(c.type, c.title, c.body, c.recipients);
    writing(TITLE_NEW_POST, " BOARD< 5>       after", "last\n");
    write_upload_file(&net);
    const std::string first = file_bytes(upfile());
    EXPECT_TRUE(reload_and_write_again() == first) << c.name << "\n" << first;
  }
}
