// The host's listings that become articles of their own: what each
// heading writes to the title index and, as the article's header block,
// to rukoart.rkd.
#include <cstdio>
#include <cstring>

#include "core/sjis.h"
#include "logimport/parser_state.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"

namespace {

#define HOST_FROM "送信者  : Host     [Ｈｏｓｔ]\n"
#define NO_DATE "Date    : @@/@@/@@ @@:@@:@@\n"

// A text laid piece by piece and written with one call: a title line,
// or a header block (its line feeds become CR LF on the way out).
struct Laid {
  char text[LINE_BUFFER + 256];
  int length = 0;
  void put(const char* s, int n) {
    std::memcpy(text + length, s, static_cast<size_t>(n));
    length += n;
  }
  void blanks(int n) {
    for (; n > 0; --n) text[length++] = ' ';
  }
};

#define PUT(laid, s) (laid).put(s, static_cast<int>(sizeof(s) - 1))

// The first columns of a listing's title line, for the entry just opened.
void put_head(Laid& t, int type_code, int board) {
  char* end = put_article_title_head(t.text + t.length, type_code, sequence_counter, board,
                                     parser.article_start);
  t.length = static_cast<int>(end - t.text);
}

// A whole title line (ending in its line feed, holding no other) to the
// title index.
void write_title(const Laid& t) { put_title_line(t.text, t.length); }

// A header block (or any text of whole lines) to rukoart.rkd.
void write_block(const Laid& b) { dos_write(b.text, b.length, parser.article_file); }

// A listing whose title text and header block are fixed.
void start_fixed_listing(int type_code, int board, const char* title, int title_length,
                         const char* block, int block_length) {
  Laid t;
  put_head(t, type_code, board);
  t.put(title, title_length);
  write_title(t);
  dos_write(block, block_length, parser.article_file);
}

#define FIXED_LISTING(type_code, board, title, block) \
  start_fixed_listing(type_code, board, title, sizeof(title) - 1, block, sizeof(block) - 1)

}  // namespace

// Library line of the file tour : the library number at byte 1,
// its name from byte 14, up to 33 bytes and before the first " ･" leader.
// Title line and header block both carry the name.
void start_files_listing(const char* line) {
  parser.files_line = 0;
  if (!open_article()) return;
  int library = static_cast<int>(read_decimal_text(line + 1, 799));
  char name[34];
  int n = 0;
  for (; n < 33 && line[14 + n]; ++n) {
    if (line[14 + n] == ' ' && line[15 + n] == '\xA5') break;
    name[n] = line[14 + n];
  }
  // Never end the name on the first half of a double-byte character.
  int whole = 0;
  while (whole < n) {
    bool lead = sjis_is_lead(static_cast<unsigned char>(name[whole]));
    if (lead && whole + 1 >= n) break;
    whole += lead ? 2 : 1;
  }
  Laid t;
  put_head(t, TITLE_HOST_LISTING, BOARD_FILE_BASE + library);
  PUT(t, " 新着ファイル一覧    ");
  t.put(name, whole);
  PUT(t, "\n");
  put_title_text(t.text, t.length);
  Laid b;
  PUT(b, "ｾｸｼｮﾝ名 : Ｆ");
  b.put(name, whole);
  PUT(b, " (#");
  char* digits = put_number(b.text + b.length, static_cast<unsigned long>(library), 3, '0');
  b.length = static_cast<int>(digits - b.text);
  PUT(b, ")\n" HOST_FROM NO_DATE "Subject : 新着ファイル一覧です\n\n");
  write_block(b);
  parser.files_line = 1;
}

// Today's access status.
void start_access_listing() {
  parser.access_line = 0;
  if (!open_article()) return;
  FIXED_LISTING(TITLE_HOST_LISTING, BOARD_ACCESS, " 本日の会員のアクセス状況\n",
                "ｾｸｼｮﾝ名 : アクセス状況 (#@@@)\n" HOST_FROM NO_DATE
                "Subject : 本日の会員のアクセス状況です\n\n");
  parser.access_line = 1;
}

// The Common Plaza member-roster listing.
void start_plaza_listing() {
  parser.plaza_line = 0;
  if (!open_article()) return;
  FIXED_LISTING(TITLE_PLAZA_LISTING, BOARD_PLAZA, " Ｃommon Ｐlaza\n",
                "ｾｸｼｮﾝ名 : §Ｃommon Ｐlaza (#@@@)\n" HOST_FROM NO_DATE
                "Subject : Ｃommon Ｐlaza\n\n");
  parser.plaza_line = 1;
}

namespace {

// Lays a member field as the record holds it, at most `width` bytes,
// blank-filled to `width` ("%-6s", "%-8s"); a missing record gives
// blanks.
void put_member_field(Laid& b, const char* field, int width) {
  int n = 0;
  while (field && n < width && field[n] != '\0') ++n;
  if (n) b.put(field, n);
  b.blanks(width - n);
}

}  // namespace

// The most of a profile heading its title shows: with the title's 52
// fixed bytes in front and its line feed, the title line is 511 bytes,
// so that it is read back whole by a 512-byte read (512 bytes stored
// with CR LF).
constexpr int PROFILE_TITLE_HEADING_MOST = 458;

// A member's profile: the heading names the member, ID at
// byte 20 and handle at byte 31.  The title shows the heading from byte
// 20 as it stands, cut (a byte cut) at PROFILE_TITLE_HEADING_MOST
// bytes, and always ends with a line feed.
void start_profile(const char* line, int length) {
  parser.profile_line = 0;
  if (!open_article()) return;
  MemberRecord* member = note_member_at(line, length, 20, 31);
  Laid t;
  put_head(t, TITLE_HOST_LISTING, BOARD_PROFILE);
  PUT(t, " プロフィール   ");
  int text = length > 20 ? length - 20 : 0;
  if (text > 0 && line[length - 1] == '\n') --text;
  if (text > PROFILE_TITLE_HEADING_MOST) text = PROFILE_TITLE_HEADING_MOST;
  if (text > 0) t.put(line + 20, text);
  PUT(t, "\n");
  put_title_text(t.text, t.length);
  Laid b;
  PUT(b, "ｾｸｼｮﾝ名 : プロフィール (#@@@)\n送信者  : ");
  put_member_field(b, member ? member->id : nullptr, 6);
  PUT(b, "   [");
  put_member_field(b, member ? member->handle : nullptr, 8);
  PUT(b, "]\n" NO_DATE "Subject : 各会員のプロフィールです\n\n");
  write_block(b);
  parser.profile_line = 1;
}

// Someone entered the chat room: a chat log starts.
void start_chat_log() {
  parser.chat_line = 0;
  if (!open_article()) return;
  FIXED_LISTING(TITLE_HOST_LISTING, BOARD_CHAT, " チャットのログ\n",
                "ｾｸｼｮﾝ名 : チャット (#@@@)\n送信者  : Host   [Ｈｏｓｔ]\n" NO_DATE
                "Subject : チャットのログです\n\n");
  parser.chat_line = 1;
}
