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

const char HOST_FROM[] = "送信者  : Host     [Ｈｏｓｔ]\n";
const char NO_DATE[] = "Date    : @@/@@/@@ @@:@@:@@\n";

}  // namespace

// Library line of the file tour : the library number at byte 1,
// its name from byte 14, up to 33 bytes and before the first " ･" leader.
// Title line and header block both carry the name.
void start_files_listing(const char* line) {
  parser.files_line = 0;
  if (!open_article()) return;
  int library = static_cast<int>(read_decimal(line + 1, 799));
  write_title_head(parser.title_index, TITLE_HOST_LISTING, sequence_counter,
                   BOARD_FILE_BASE + library, "rukoart.rkd", parser.article_start);
  dos_puts(" 新着ファイル一覧    ", parser.title_index);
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
  name[whole] = '\0';
  dos_puts(name, parser.title_index);
  dos_puts("\n", parser.title_index);
  dos_puts("ｾｸｼｮﾝ名 : Ｆ", parser.article_file);
  dos_puts(name, parser.article_file);
  dos_printf(parser.article_file, " (#%03d)\n", library);
  dos_puts(HOST_FROM, parser.article_file);
  dos_puts(NO_DATE, parser.article_file);
  dos_puts("Subject : 新着ファイル一覧です\n\n", parser.article_file);
  parser.files_line = 1;
}

// Today's access status.
void start_access_listing() {
  parser.access_line = 0;
  if (!open_article()) return;
  write_title_head(parser.title_index, TITLE_HOST_LISTING, sequence_counter, BOARD_ACCESS,
                   "rukoart.rkd", parser.article_start);
  dos_puts(" 本日の会員のアクセス状況\n", parser.title_index);
  dos_puts("ｾｸｼｮﾝ名 : アクセス状況 (#@@@)\n", parser.article_file);
  dos_puts(HOST_FROM, parser.article_file);
  dos_puts(NO_DATE, parser.article_file);
  dos_puts("Subject : 本日の会員のアクセス状況です\n\n", parser.article_file);
  parser.access_line = 1;
}

// The Common Plaza member-roster listing.
void start_plaza_listing() {
  parser.plaza_line = 0;
  if (!open_article()) return;
  write_title_head(parser.title_index, TITLE_PLAZA_LISTING, sequence_counter, BOARD_PLAZA,
                   "rukoart.rkd", parser.article_start);
  dos_puts(" Ｃommon Ｐlaza\n", parser.title_index);
  dos_puts("ｾｸｼｮﾝ名 : §Ｃommon Ｐlaza (#@@@)\n", parser.article_file);
  dos_puts(HOST_FROM, parser.article_file);
  dos_puts(NO_DATE, parser.article_file);
  dos_puts("Subject : Ｃommon Ｐlaza\n\n", parser.article_file);
  parser.plaza_line = 1;
}

namespace {

// Copies a member field as the record holds it, at most `width` bytes
// (and `size` - 1); a missing record gives an empty field.
void member_field(const char* field, int width, char* out, size_t size) {
  size_t n = 0;
  while (field && n + 1 < size && n < static_cast<size_t>(width) && field[n] != '\0') {
    out[n] = field[n];
    ++n;
  }
  out[n] = '\0';
}

}  // namespace

// A member's profile: the heading names the member, ID at
// byte 20 and handle at byte 31.  The title shows the heading from byte
// 20 to its end as it stands, ended with a line feed when the line (a
// piece of an overlong one) has none.
void start_profile(const char* line, int length) {
  parser.profile_line = 0;
  if (!open_article()) return;
  MemberRecord* member = note_member_at(line, length, 20, 31);
  char id[8];
  char handle[10];
  member_field(member ? member->id : nullptr, 6, id, sizeof id);
  member_field(member ? member->handle : nullptr, 8, handle, sizeof handle);
  write_title_head(parser.title_index, TITLE_HOST_LISTING, sequence_counter, BOARD_PROFILE,
                   "rukoart.rkd", parser.article_start);
  dos_puts(" プロフィール   ", parser.title_index);
  if (length > 20) dos_write(line + 20, length - 20, parser.title_index);
  if (length <= 20 || line[length - 1] != '\n') dos_puts("\n", parser.title_index);
  dos_puts("ｾｸｼｮﾝ名 : プロフィール (#@@@)\n", parser.article_file);
  dos_printf(parser.article_file, "送信者  : %-6s   [%-8s]\n", id, handle);
  dos_puts(NO_DATE, parser.article_file);
  dos_puts("Subject : 各会員のプロフィールです\n\n", parser.article_file);
  parser.profile_line = 1;
}

// Someone entered the chat room: a chat log starts.
void start_chat_log() {
  parser.chat_line = 0;
  if (!open_article()) return;
  write_title_head(parser.title_index, TITLE_HOST_LISTING, sequence_counter, BOARD_CHAT,
                   "rukoart.rkd", parser.article_start);
  dos_puts(" チャットのログ\n", parser.title_index);
  dos_puts("ｾｸｼｮﾝ名 : チャット (#@@@)\n", parser.article_file);
  dos_puts("送信者  : Host   [Ｈｏｓｔ]\n", parser.article_file);
  dos_puts(NO_DATE, parser.article_file);
  dos_puts("Subject : チャットのログです\n\n", parser.article_file);
  parser.chat_line = 1;
}
