// The writing file and upload file formats.
#include "logimport/writing_format.h"

#include <cstdio>
#include <cstring>

#include "console/keyboard.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"

namespace {

// Looked up by type code, so the order of rows does not matter. Section and subject differ only
// for the plaza, whose section line carries the § mark. Each title text starts with the same
// 17-byte kind field as the board and mail titles.
constexpr FixedWritingKind FIXED_KINDS[] = {
    {TITLE_PROFILE_ENTRY, "プロフィール登録", "プロフィール登録",
     " Profile         プロフィール登録"},
    {TITLE_HANDLE_ENTRY, "ハンドル変更", "ハンドル変更", " Handle          ハンドル変更"},
    {TITLE_MEMO_ENTRY, "メモ登録", "メモ登録", " Memo            メモ登録"},
    {TITLE_PLAZA_ENTRY, "§Ｃommon Ｐlaza", "Ｃommon Ｐlaza", " Common Plaza    Ｃommon Ｐlaza"},
};

void write_date_line(DosFile* out, const DateTime* t) {
  if (!t) {
    // The same width as a dated line with a two-digit year, so later columns do not move.
    dos_puts("Date    : @@/@@/@@ @@:@@:@@\n", out);
    return;
  }
  dos_printf(out, "Date    : %02u/%02u/%02u %2u:%02u:%02u\n", t->year, t->month, t->day,
             t->hour, t->minute, t->second);
}

}  // namespace

const char MAIL_SECTION_LINE[] = "ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ";
const char PLAIN_REPLY_SUBJECT[] = " へのレスです";

std::string board_section_line(const char* board_name, int board) {
  char buf[160];
  // A null name leaves just the mark and the number; the buffer keeps at most 159 bytes, so an
  // overlong name also costs the number at the end.
  std::snprintf(buf, sizeof buf, "ｾｸｼｮﾝ名 : §%s (#%03d)", board_name ? board_name : "", board);
  return buf;
}

void write_writing_header_rest(DosFile* out, int number, int board, const DateTime* date) {
  // The leading line feed closes the section line, which callers write without one.
  dos_printf(out, "\n送信者  : Written by Myself  No.%4d", number);
  if (board >= 0) dos_printf(out, "  #%03d", board);
  dos_puts("\n", out);
  write_date_line(out, date);
  dos_puts("Subject : ", out);
}

const FixedWritingKind* fixed_writing_kind(int type_code) {
  // The result points into the static table, so it stays valid and must not be freed.
  for (const FixedWritingKind& k : FIXED_KINDS)
    if (k.type_code == type_code) return &k;
  return nullptr;
}

void write_fixed_header(DosFile* out, const FixedWritingKind& kind, int number,
                        const DateTime* date) {
  dos_printf(out, "ｾｸｼｮﾝ名 : %s", kind.section);
  write_writing_header_rest(out, number, -1, date);
  // The first line feed ends the subject line, the second is the empty fifth header line.
  dos_printf(out, "%s\n\n", kind.subject);
}

void write_delete_request_rest(DosFile* out, int number, int board, int article,
                               const DateTime* date) {
  write_writing_header_rest(out, number, board, date);
  dos_printf(out, "アーティクル削除\n\n削除アーティクルＮo:%4d\n", article);
}

namespace {

std::string board_kind(int board) {
  char kind[16];
  // Ten bytes for boards 0 to 99: 5 gives " BOARD< 5>". The title builders add seven more to fill
  // the 17-byte kind field, so a three-digit board shifts the text by one.
  std::snprintf(kind, sizeof kind, " BOARD<%2d>", board);
  return kind;
}

}  // namespace

const char MAIL_TITLE_KIND[] = " MAIL            ";

std::string post_title(int board, const std::string& subject) {
  // Seven blanks stand where a reply has " #", four columns of article number and a blank.
  return board_kind(board) + "       " + subject;
}

std::string reply_title(int board, const std::string& article, const std::string& subject) {
  return board_kind(board) + " #" + article + " " + subject;
}

std::string plain_reply_title(int board, const std::string& article) {
  // No blank is added here because the fixed subject begins with its own.
  return board_kind(board) + " #" + article + PLAIN_REPLY_SUBJECT;
}

std::string delete_request_title(int board, const std::string& article) {
  return board_kind(board) + " #" + article + " アーティクル削除";
}

std::string title_article_text(int article) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d", article);
  return text;
}

std::string reply_subject_head(int article) {
  char text[32];
  std::snprintf(text, sizeof text, "Res [#%d]:", article);
  return text;
}

const char PROFILE_COMMAND[] = "PWN\n";
const char PLAZA_COMMAND[] = "G\n";
const char HANDLE_COMMAND[] = "IH\n";
const char MEMO_COMMAND[] = "\\\n";
// No line feed: the recipient follows on the same line.
const char MAIL_COMMAND[] = "ME|";
const char CONFIRM_LINE[] = "Y\n";

const char* const BOARD_TRAILER[] = {"//\n", "W\n", "0\n", "Q\n", nullptr};
const char* const MAIL_TRAILER[] = {"//\n", "W\n", "0\n", nullptr};
const char* const PROFILE_TRAILER[] = {"//\n", "0\n", "W\n", "0\n", nullptr};
const char* const PLAZA_TRAILER[] = {"//\n", nullptr};
const char* const DELETE_TRAILER[] = {"0\n", "Q\n", nullptr};

void write_post_command(DosFile* up, int board, const char* subject) {
  dos_printf(up, "B#%2d|E\n%s\n%s", board, subject, CONFIRM_LINE);
}

void write_reply_command(DosFile* up, int board, int article, const char* subject) {
  dos_printf(up, "B#%2d|R|%d\n%s\n%s", board, article, subject, CONFIRM_LINE);
}

void write_mail_command(DosFile* up, const char* recipient_line, const char* subject) {
  // Nothing is put between recipient and subject, so recipient_line must bring its own line feed,
  // while subject must come without one.
  dos_printf(up, "%s%s%s\n%s", MAIL_COMMAND, recipient_line, subject, CONFIRM_LINE);
}

void write_delete_command(DosFile* up, int board, int article) {
  dos_printf(up, "B#%2d|K|%d|Y\n", board, article);
}

void write_handle_command(DosFile* up, const char* line) {
  dos_printf(up, "%s%s0\n", HANDLE_COMMAND, line);
}

void write_memo_command(DosFile* up, const char* line) { dos_printf(up, "%s%s", MEMO_COMMAND, line); }

void write_trailer(DosFile* up, const char* const* trailer) {
  for (; *trailer; ++trailer) dos_puts(*trailer, up);
}

const char* const* trailer_after(const char* const* trailer, const char* line) {
  // The whole string is compared, line feed included, so "//" alone does not match. A match on the
  // last line returns a pointer to the closing nullptr, an empty rest, which differs from the
  // nullptr returned for no match. With a repeated line the first counts: "0\n" in the profile
  // trailer leaves "W\n" and "0\n".
  for (; *trailer; ++trailer)
    if (std::strcmp(*trailer, line) == 0) return trailer + 1;
  return nullptr;
}
