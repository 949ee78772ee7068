// Reloading an upload file that was not sent yet: the question, the
// backup, and every command kind turned back into writings.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console/screen.h"
#include "logimport/parser.h"
#include "logimport/reload.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

// Puts the fixed moment 95/05/09 12:34:56 in place of the clock's in
// every header date line, after checking that line's shape.
std::string fix_dates(std::string text) {
  const std::string key = "Date    : ";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    std::string date = text.substr(at + key.size(), 17);
    if (date == "@@/@@/@@ @@:@@:@@") continue;
    const char* shape = "99/99/99 #9:99:99";
    bool ok = date.size() == 17;
    for (size_t i = 0; ok && i < 17; ++i) {
      char c = date[i];
      if (shape[i] == '9') ok = c >= '0' && c <= '9';
      else if (shape[i] == '#') ok = c == ' ' || (c >= '0' && c <= '9');
      else ok = c == shape[i];
    }
    EXPECT_TRUE(ok) << date;
    text.replace(at + key.size(), 17, "95/05/09 12:34:56");
  }
  return text;
}

std::string text_at(int x, int y, size_t length) {
  std::string row = screen_row_text(y);
  row.resize(80, ' ');
  return row.substr(x - 1, length);
}

// A net whose upload file and temporary directory lie in a scratch
// directory, a title index open for writing, and a board list with one
// board besides the mail pseudo-board.
class Reload : public ::testing::Test {
 protected:
  ScratchDir scratch{"reload"};
  std::string dir = scratch.bare();
  NetDefinition net{};
  DosFile* index = nullptr;

  void SetUp() override {
    snprintf(temp_directory, sizeof temp_directory, "%s/", dir.c_str());
    set_upfile("UP.TXT");
    index = dos_open((dir + "/rukottl.rkd").c_str(), "w");
    sequence_counter = 1;
    writing_counter = 1;
    screen_reset();
    term_script_keys({});
    add_board(0, " メール");
    add_board(12, " ＦＲＥＥ 雑談");
  }
  void TearDown() override {
    if (index) dos_close(index);
    while (board_list.tail != nullptr) board_list.tail = drop_board_node(board_list.tail);
    board_list.head = nullptr;
  }
  void set_upfile(const std::string& name) {
    snprintf(net.UPFILE, sizeof net.UPFILE, "%s/%s", dir.c_str(), name.c_str());
  }
  void add_board(int number, const char* name) {
    RecordNode* n = new_board_node(board_list.tail);
    if (board_list.head == nullptr) board_list.head = n;
    board_list.tail = n;
    board_of(n)->number = static_cast<int16_t>(number);
    snprintf(board_of(n)->name, sizeof board_of(n)->name, "%s", name);
  }
  // Runs the reload with the member's answer to the question.
  void reload(char answer, const std::string& upload) {
    put_file(net.UPFILE, upload);
    term_script_keys({static_cast<uint16_t>(answer), 'x'});
    reload_upload_file(&net, index);
  }
  std::string titles() {
    dos_close(index);
    index = nullptr;
    return file_bytes(dir + "/rukottl.rkd");
  }
  std::string writing(int number, const char* ext = "rkd") {
    char name[32];
    snprintf(name, sizeof name, "/ruko%03d.%s", number, ext);
    return fix_dates(file_bytes(dir + name));
  }
};

TEST_F(Reload, NoUploadFileAsksNothing) {
  term_script_keys({'n'});
  reload_upload_file(&net, index);
  EXPECT_EQ(term_script_pending(), 1);
  EXPECT_EQ(titles(), "");
  EXPECT_EQ(writing_counter, 1);
}

TEST_F(Reload, EveryCommandKindBecomesAWriting) {
  const std::string fixtures = RUKO_FIXTURES "/reload/all_kinds/";
  const std::string upload = file_bytes(fixtures + "UP.TXT");
  reload('n', upload);
  EXPECT_EQ(text_at(19, 20, 42), "アップファイルが存在します。削除しますか？");
  EXPECT_EQ(titles(), file_bytes(fixtures + "rukottl.rkd"));
  for (int number = 1; number <= 10; ++number) {
    char name[32];
    snprintf(name, sizeof name, "ruko%03d.rkd", number);
    EXPECT_EQ(writing(number), file_bytes(fixtures + name)) << name;
  }
  EXPECT_EQ(writing(4, "id"), file_bytes(fixtures + "ruko004.id"));
  EXPECT_EQ(writing(5, "id"), file_bytes(fixtures + "ruko005.id"));
  EXPECT_FALSE(file_exists(dir + "/ruko001.id"));
  EXPECT_FALSE(file_exists(dir + "/ruko011.rkd"));
  EXPECT_EQ(writing_counter, 11);
  EXPECT_EQ(sequence_counter, 11);
  // The upload file stays as it was, and nothing else was kept aside.
  EXPECT_EQ(file_bytes(net.UPFILE), upload);
  EXPECT_FALSE(file_exists(dir + "/UP.BAK"));
}

TEST_F(Reload, YesKeepsABackupAndDeletesTheUploadFile) {
  struct Case {
    const char* upfile;
    const char* backup;
  } cases[] = {{"UP.TXT", "UP.BAK"}, {"UP", "UP.BAK"}, {"X.BAK", "X.BAK.BAK"}, {"up.txt", "up.BAK"}};
  const std::string upload = "B#12|E\r\nHello\r\nY\r\nbody\r\n//\r\nW\r\n0\r\nQ\r\n";
  for (const Case& c : cases) {
    set_upfile(c.upfile);
    reload('y', upload);
    EXPECT_FALSE(file_exists(net.UPFILE)) << c.upfile;
    EXPECT_EQ(file_bytes(dir + "/" + c.backup), upload) << c.upfile;
    unlink((dir + "/" + c.backup).c_str());
  }
  EXPECT_EQ(titles(), "");
  EXPECT_EQ(writing_counter, 1);
  EXPECT_FALSE(file_exists(dir + "/ruko001.rkd"));
}

// The backup cannot be made (UP.BAK is a directory here): the upload
// file is not deleted but read back, so its writings are not lost.
TEST_F(Reload, AFailedBackupStopsTheDelete) {
  const std::string upload = "B#12|E\r\nHello\r\nY\r\nbody\r\n//\r\nW\r\n0\r\nQ\r\n";
  ASSERT_EQ(mkdir((dir + "/UP.BAK").c_str(), 0755), 0);
  put_file(net.UPFILE, upload);
  term_script_keys({'y', 'x'});
  reload_upload_file(&net, index);
  EXPECT_EQ(file_bytes(net.UPFILE), upload);
  EXPECT_NE(screen_row_text(21).find("バックアップファイルを作れないので、アップファイルを残します"),
            std::string::npos);
  EXPECT_EQ(writing_counter, 2);
  EXPECT_TRUE(file_exists(dir + "/ruko001.rkd"));
}

TEST_F(Reload, AnUnknownCommandSkipsItsBlockOnly) {
  reload('n',
         "B#12|E\r\nFirst\r\nY\r\none\r\n//\r\nW\r\n0\r\nQ\r\n"
         "XYZ|?\r\nNot ours\r\nY\r\nG\r\nbody\r\n//\r\nW\r\n0\r\nQ\r\n"
         "\\\r\nmemo\r\n");
  EXPECT_EQ(titles(),
            " 4     2 500 ruko001.rkd 0000000000  BOARD<12>       First\r\n"
            "17     3 500 ruko002.rkd 0000000000  Memo            メモ登録\r\n");
  EXPECT_EQ(writing_counter, 3);
  EXPECT_NE(writing(2).find("\r\n\r\nmemo\r\n"), std::string::npos);
  EXPECT_FALSE(file_exists(dir + "/ruko003.rkd"));
  // The member is told, and the whole upload file is kept aside.
  EXPECT_EQ(text_at(10, 21, 48), "アップファイルに解釈できないコマンドがありました");
  EXPECT_EQ(file_bytes(dir + "/UP.BAK"), file_bytes(net.UPFILE));
  EXPECT_EQ(term_script_pending(), 0);
}

TEST_F(Reload, StopsBeforeNumbersThatNoLongerFit) {
  writing_counter = 998;
  reload('n', "\\\r\nmemo 1\r\n\\\r\nmemo 2\r\n\\\r\nmemo 3\r\n");
  EXPECT_EQ(titles(),
            "17     2 500 ruko998.rkd 0000000000  Memo            メモ登録\r\n"
            "17     3 500 ruko999.rkd 0000000000  Memo            メモ登録\r\n");
  EXPECT_EQ(writing_counter, 1000);
  EXPECT_FALSE(file_exists(dir + "/ruko1000.rkd"));
  EXPECT_EQ(text_at(10, 21, 12), "書き込みが99");
  EXPECT_EQ(file_bytes(dir + "/UP.BAK"), file_bytes(net.UPFILE));
}

TEST_F(Reload, UnfinishedBlocksStillGiveWholeTitleLines) {
  // A reply cut off before its subject line, then a post cut off by the
  // end of the file.
  reload('n', "B#12|R|7\r\nW\r\nB# 5|E\r\n");
  EXPECT_EQ(titles(),
            " 5     2 500 ruko001.rkd 0000000000  BOARD<12> #   7 へのレスです\r\n"
            " 4     3 500 ruko002.rkd 0000000000  BOARD< 5>       \r\n");
  EXPECT_EQ(writing_counter, 3);
  EXPECT_NE(writing(1).find("Subject : Res [#7]: へのレスです\r\n\r\n"), std::string::npos);
  EXPECT_NE(writing(2).find("ｾｸｼｮﾝ名 : § (#005)\r\n"), std::string::npos);
}

TEST_F(Reload, ALongSubjectIsClippedInTheTitleOnly) {
  std::string subject(70, 'S');
  reload('n', "B#12|E\r\n" + subject + "\r\nY\r\nbody\r\n//\r\nW\r\n0\r\nQ\r\n");
  std::string line = titles();
  EXPECT_EQ(line, " 4     2 500 ruko001.rkd 0000000000  BOARD<12>       " + subject.substr(0, 62) +
                      "\r\n");
  EXPECT_NE(writing(1).find("Subject : " + subject + "\r\n\r\nbody\r\n"), std::string::npos);
}

TEST_F(Reload, AnUnwritableTemporaryDirectoryLosesNothing) {
  snprintf(temp_directory, sizeof temp_directory, "%s/missing/", dir.c_str());
  reload('n', "B#12|E\r\nHello\r\nY\r\nbody\r\n//\r\nW\r\n0\r\nQ\r\n");
  EXPECT_EQ(titles(), "");
  EXPECT_EQ(writing_counter, 1);
  EXPECT_EQ(file_bytes(dir + "/UP.BAK"), file_bytes(net.UPFILE));
  EXPECT_EQ(text_at(10, 21, 44), "テンポラリファイルが書き込み禁止になってます");
}

}  // namespace

namespace {

// The body of writing `number`: what follows its five header lines.
std::string body_of(const std::string& writing) {
  size_t at = 0;
  for (int i = 0; i < 5 && at != std::string::npos; ++i) {
    at = writing.find("\r\n", at);
    if (at != std::string::npos) at += 2;
  }
  return at == std::string::npos ? "" : writing.substr(at);
}

}  // namespace

// Body lines that read "Y", "0", "Q" (or "//" in a memo or handle) are
// the member's text: only the writer's own confirmation and end lines,
// where the writer puts them, are passed over.
TEST_F(Reload, BodyLinesThatLookLikeEndLinesAreKept) {
  struct Case {
    const char* name;
    std::string upload;  // LF text
    std::string body;    // of the one writing, LF text
  } cases[] = {
      {"post", "B#12|E\nsubject\nY\nY\n0\nQ\n//\nW\n0\nQ\n", "Y\n0\nQ\n"},
      {"reply", "B#12|R|7\nQ\nY\n0\nY\nQ\n//\nW\n0\nQ\n", "0\nY\nQ\n"},
      {"plain reply", "B#12|R|7\n\nY\nQ\n//\nW\n0\nQ\n", "Q\n"},
      {"mail", "ME|ABC123\nsubject\nY\nQ\n0\nY\n//\nW\n0\n", "Q\n0\nY\n"},
      {"profile", "PWN\nY\n0\nQ\nend\n//\n0\nW\n0\n", "Y\n0\nQ\nend\n"},
      {"plaza", "G\nY\n0\nQ\n//\n", "Y\n0\nQ\n"},
      {"handle 0", "IH\n0\n0\n", "0\n"},
      {"handle Y", "IH\nY\n0\n", "Y\n"},
      {"memo Q", "\\\nQ\n", "Q\n"},
      {"memo Y", "\\\nY\n", "Y\n"},
      {"memo //", "\\\n//\n", "//\n"},
      {"deletion request", "B#12|K|345|Y\n0\nQ\n", "削除アーティクルＮo: 345\n"},
  };
  for (const Case& c : cases) {
    sequence_counter = 1;
    writing_counter = 1;
    if (index) dos_close(index);
    index = dos_open((dir + "/rukottl.rkd").c_str(), "w");
    std::string upload;
    for (char ch : c.upload) upload += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    reload('n', upload);
    EXPECT_EQ(writing_counter, 2) << c.name;
    std::string body;
    for (char ch : c.body) body += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(body_of(writing(1)), body) << c.name;
    EXPECT_FALSE(file_exists(dir + "/ruko002.rkd")) << c.name;
    EXPECT_FALSE(file_exists(dir + "/UP.BAK")) << c.name;
    unlink((dir + "/ruko001.rkd").c_str());
    unlink((dir + "/ruko001.id").c_str());
  }
}

// A block whose command cannot be read does not take the blocks after it
// along: the next command line as the writer writes it starts a writing
// again, also for kinds that have no "W" line.  The member is told, and
// the whole upload file is kept aside.
TEST_F(Reload, AfterAnUnknownCommandTheNextCommandStartsAWriting) {
  reload('n',
         "XYZ|?\r\n"
         "B#12|K|345|Y\r\n0\r\nQ\r\n"
         "B#12|X|3\r\nNot ours\r\n"
         "IH\r\nnew handle\r\n0\r\n"
         "??\r\n"
         "\\\r\nmemo\r\n"
         "%%\r\nG\r\nroster\r\n//\r\n"
         "B#12|E\r\nFirst\r\nY\r\none\r\n//\r\nW\r\n0\r\nQ\r\n");
  EXPECT_EQ(titles(),
            "19     2 500 ruko001.rkd 0000000000  BOARD<12> # 345 アーティクル削除\r\n"
            "16     3 500 ruko002.rkd 0000000000  Handle          ハンドル変更\r\n"
            "17     4 500 ruko003.rkd 0000000000  Memo            メモ登録\r\n"
            "18     5 500 ruko004.rkd 0000000000  Common Plaza    Ｃommon Ｐlaza\r\n"
            " 4     6 500 ruko005.rkd 0000000000  BOARD<12>       First\r\n");
  EXPECT_EQ(writing_counter, 6);
  EXPECT_EQ(body_of(writing(2)), "new handle\r\n");
  EXPECT_EQ(body_of(writing(3)), "memo\r\n");
  EXPECT_EQ(body_of(writing(4)), "roster\r\n");
  EXPECT_EQ(body_of(writing(5)), "one\r\n");
  EXPECT_FALSE(file_exists(dir + "/ruko006.rkd"));
  EXPECT_EQ(text_at(10, 21, 48), "アップファイルに解釈できないコマンドがありました");
  EXPECT_EQ(text_at(10, 22, 44), "元のアップファイルを【UP.BAK】に保存しました");
  EXPECT_EQ(file_bytes(dir + "/UP.BAK"), file_bytes(net.UPFILE));
}

// Inside the text of an unknown block (after its "Y"), lines that read
// like commands are its text, not new blocks; so are lines shaped only
// roughly like board commands.
TEST_F(Reload, TextOfAnUnknownBlockStartsNoWriting) {
  reload('n',
         "XYZ|?\r\nsubject\r\nY\r\nG\r\nIH\r\n\\\r\nB#12|E\r\n//\r\nW\r\n0\r\nQ\r\n"
         "??\r\nBoardE\r\nPWN\r\nprofile\r\n//\r\n0\r\nW\r\n0\r\n");
  EXPECT_EQ(titles(),
            " 8     2 500 ruko001.rkd 0000000000  Profile         プロフィール登録\r\n");
  EXPECT_EQ(body_of(writing(1)), "profile\r\n");
  EXPECT_EQ(writing_counter, 2);
  EXPECT_EQ(file_bytes(dir + "/UP.BAK"), file_bytes(net.UPFILE));
}

namespace {

std::string crlf_text(const std::string& lf) {
  std::string out;
  for (char ch : lf) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  return out;
}

}  // namespace

// Bytes the design's text-mode read would stop at or cut off: the
// blocks after a Ctrl-Z and the rest of a line after a zero byte come
// back; the upload file is never changed by the reload, and a backup
// holds its bytes exactly or, when none can be made, the upload file is
// marked to stay as it is.
TEST_F(Reload, ControlZZeroBytesAndAnUnwritableBackupLoseNothing) {
  const std::string post = crlf_text("B#12|E\nFirst\nY\none\n//\nW\n0\nQ\n");
  const std::string memo = crlf_text("\\\nmemo\n");
  const std::string unknown = crlf_text("XYZ|?\nNot ours\nY\nbody\n//\nW\n0\nQ\n");
  struct Case {
    const char* name;
    std::string upload;
    bool backup_blocked;    // a directory stands at UP.BAK
    int writings;           // read back
    std::string body_1;     // of writing 1 (LF text), empty: not checked
    bool backup_made;
    bool keep_as_is;
  } cases[] = {
      {"ctrl-z between blocks", post + "\x1a" + memo, false, 2, "one\n", false, false},
      {"ctrl-z inside a body", crlf_text("B#12|E\nFirst\nY\non") + "\x1a" + crlf_text("e\n//\nW\n0\nQ\n") + memo,
       false, 2, "one\n", false, false},
      {"zero byte in a body line", crlf_text("B#12|E\nFirst\nY\nab") + std::string("\0cd", 3) +
                                       crlf_text("\n//\nW\n0\nQ\n"),
       false, 1, std::string("ab\0cd\n", 6), false, false},
      {"unknown command, backup made", post + unknown + memo, false, 2, "one\n", true, false},
      {"unknown command, backup blocked", post + unknown + memo, true, 2, "one\n", false, true},
      {"ctrl-z and unknown command", post + "\x1a" + unknown + memo, false, 2, "one\n", true,
       false},
  };
  for (const Case& c : cases) {
    sequence_counter = 1;
    writing_counter = 1;
    screen_reset();
    if (index) dos_close(index);
    index = dos_open((dir + "/rukottl.rkd").c_str(), "w");
    if (c.backup_blocked) {
      ASSERT_EQ(mkdir((dir + "/UP.BAK").c_str(), 0755), 0);
    }
    reload('n', c.upload);
    EXPECT_EQ(writing_counter, c.writings + 1) << c.name;
    if (!c.body_1.empty()) {
      EXPECT_EQ(body_of(writing(1)), crlf_text(c.body_1)) << c.name;
    }
    EXPECT_EQ(file_bytes(net.UPFILE), c.upload) << c.name;
    if (c.backup_made) {
      EXPECT_EQ(file_bytes(dir + "/UP.BAK"), c.upload) << c.name;
    } else if (!c.backup_blocked) {
      EXPECT_FALSE(file_exists(dir + "/UP.BAK")) << c.name;
    } else {
      EXPECT_NE(screen_row_text(22).find("元のアップファイルを保存できませんでした"),
                std::string::npos) << c.name;
    }
    EXPECT_TRUE(upload_read_back.read) << c.name;
    EXPECT_EQ(upload_read_back.bytes, c.upload) << c.name;
    EXPECT_EQ(upload_read_back.keep_as_is, c.keep_as_is) << c.name;
    EXPECT_FALSE(file_exists(dir + "/rukoupl.rkd")) << c.name;
    rmdir((dir + "/UP.BAK").c_str());
    unlink((dir + "/UP.BAK").c_str());
    for (int n = 1; n <= 3; ++n) {
      char name[32];
      snprintf(name, sizeof name, "/ruko%03d.rkd", n);
      unlink((dir + name).c_str());
    }
  }
}

// A link at the backup's name is replaced by the backup, its target
// untouched.
TEST_F(Reload, TheBackupIsNotWrittenThroughALink) {
  put_file(dir + "/victim", "victim");
  ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/UP.BAK").c_str()), 0);
  const std::string upload = "B#12|E\r\nHello\r\nY\r\nbody\r\n//\r\nW\r\n0\r\nQ\r\n";
  reload('y', upload);
  EXPECT_EQ(file_bytes(dir + "/victim"), "victim");
  EXPECT_EQ(file_bytes(dir + "/UP.BAK"), upload);
  EXPECT_FALSE(file_exists(net.UPFILE));
}
