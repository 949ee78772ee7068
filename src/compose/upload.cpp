// The upload file: one block of host commands per pending writing, in
// title-list order, for the terminal program to play to the host at the
// next connection.
//
// The pending writings are kept in the outbox (see outbox.cpp), which
// writes the upload file whole beside UPFILE and renames it into place;
// this file turns one writing into its host commands.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "compose/outbox.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/text.h"
#include "logimport/titlefile.h"
#include "logimport/writing_format.h"
#include "platform/dosfile.h"

namespace {

constexpr int LINE_BUFFER = 512;
constexpr int HEADER_LINES = 5;

// What a block needs from its title record: the title text is read at
// fixed positions (board at 7, article at 12, subject from 17).
struct BlockSource {
  int type_code;
  int board;
  int article;
  char subject[80];
};

BlockSource block_source(int type_code, const char* title_text) {
  BlockSource s{};
  s.type_code = type_code;
  size_t length = strnlen(title_text, 79);
  std::string_view text(title_text, length);
  s.board = static_cast<int>(read_decimal(text_field(text, 7), 99999));
  s.article = static_cast<int>(read_decimal(text_field(text, 12), 99999));
  if (length > 17) memcpy(s.subject, title_text + 17, length - 17);
  s.subject[sizeof s.subject - 1] = '\0';
  return s;
}

// Reads past the five header lines; false when the writing is shorter.
bool skip_header(DosFile* writing) {
  char line[LINE_BUFFER];
  if (dos_seek(writing, 0) != 0) return false;
  for (int i = 0; i < HEADER_LINES; ++i)
    if (!dos_gets(line, sizeof line, writing)) return false;
  return true;
}

// Copies the body (line 6 on) as it stands, BEL bytes dropped.  A line
// longer than 511 bytes goes out as lines of at most 511 bytes, each cut
// between two characters.
void copy_body(DosFile* up, DosFile* writing) {
  char line[LINE_BUFFER + 1];
  while (dos_gets_text(line, sizeof line, writing))
    write_article_line(up, line);
}

// Makes sure a line read with dos_gets ends with its line feed.
void end_line(char* line, size_t size) {
  size_t length = strnlen(line, size - 1);
  if (length == 0 || line[length - 1] != '\n') {
    if (length + 1 >= size) length = size - 2;
    line[length] = '\n';
    line[length + 1] = '\0';
  }
}

// One block per recipient line, each with the whole body.  Empty
// recipient lines name nobody and send nothing.
void write_mail_blocks(DosFile* up, DosFile* writing, DosFile* recipients,
                       const BlockSource& s) {
  char id[LINE_BUFFER + 1];
  while (dos_gets(id, LINE_BUFFER, recipients)) {
    if (id[0] == '\n' || id[0] == '\0') continue;
    end_line(id, sizeof id);
    if (!skip_header(writing)) return;
    write_mail_command(up, id, s.subject);
    copy_body(up, writing);
    write_trailer(up, MAIL_TRAILER);
  }
}

// The block of every kind but mail.  A writing without its full header
// sends nothing: a block without its command would only confuse the
// host.
void write_block(DosFile* up, DosFile* writing, const BlockSource& s) {
  if (!skip_header(writing)) return;
  const char* const* end = nullptr;
  switch (s.type_code) {
    case TITLE_NEW_POST:
      write_post_command(up, s.board, s.subject);
      end = BOARD_TRAILER;
      break;
    case TITLE_PLAIN_REPLY:
      write_reply_command(up, s.board, s.article, "");
      end = BOARD_TRAILER;
      break;
    case TITLE_REPLY:
      write_reply_command(up, s.board, s.article, s.subject);
      end = BOARD_TRAILER;
      break;
    case TITLE_PROFILE_ENTRY:
      dos_puts(PROFILE_COMMAND, up);
      end = PROFILE_TRAILER;
      break;
    case TITLE_PLAZA_ENTRY:
      dos_puts(PLAZA_COMMAND, up);
      end = PLAZA_TRAILER;
      break;
    case TITLE_DELETE_REQUEST:
      write_delete_command(up, s.board, s.article);
      write_trailer(up, DELETE_TRAILER);
      return;
    case TITLE_HANDLE_ENTRY:
    case TITLE_MEMO_ENTRY: {
      // These lines go into the commands unchanged.
      char line[LINE_BUFFER + 1];
      while (dos_gets_text(line, sizeof line, writing)) {
        end_line(line, sizeof line);
        if (s.type_code == TITLE_HANDLE_ENTRY)
          write_handle_command(up, line);
        else
          write_memo_command(up, line);
      }
      return;
    }
    default:
      return;
  }
  copy_body(up, writing);
  write_trailer(up, end);
}

// temp_directory + name; false when it does not fit.
bool temp_path(char* path, size_t size, const char* name) {
  int n = snprintf(path, size, "%s%s", temp_directory, name);
  return n >= 0 && (size_t)n < size;
}

// The recipient file of a writing: ruko%03d.rkd becomes ruko%03d.id.
void recipient_path(char* path, size_t size, const char* writing_path) {
  snprintf(path, size, "%s", writing_path);
  size_t length = strlen(path);
  if (length >= 3) snprintf(path + length - 3, size - (length - 3), "id");
}

}  // namespace

// Removes the import's work files; the next import makes them anew.
void remove_work_files() {
  char path[PATH_BUFFER];
  if (temp_path(path, sizeof path, "rukoart.rkd")) dos_remove(path);
  if (temp_path(path, sizeof path, "rukohdl.rkd")) dos_remove(path);
  dos_remove(title_index_path);
}

// One pending writing's blocks.  A withdrawn writing sends nothing but
// its files are used up; a writing whose file is gone or broken sends
// nothing and is damaged, so that it never makes an empty result look
// like "everything withdrawn" and is never delivered half.
WritingState write_writing_blocks(DosFile* up, const char* files_prefix, int type_code,
                                  const char* title_text, const char* file_name,
                                  std::vector<std::string>& consumed) {
  BlockSource s = block_source(type_code, title_text);
  char writing_path[PATH_BUFFER + 128], ids_path[PATH_BUFFER + 128];
  int n = snprintf(writing_path, sizeof writing_path, "%s%s", files_prefix, file_name);
  if (n < 0 || (size_t)n >= sizeof writing_path) return WritingState::DAMAGED;
  recipient_path(ids_path, sizeof ids_path, writing_path);
  if (title_is_withdrawn(s.type_code)) {
    consumed.push_back(ids_path);
    consumed.push_back(writing_path);
    return WritingState::WITHDRAWN;
  }
  DosFile* writing = dos_open(writing_path, "r");
  if (!writing) return WritingState::DAMAGED;
  DosFileGuard writing_guard(writing);
  if (!skip_header(writing)) return WritingState::DAMAGED;
  DosFile* recipients = dos_open(ids_path, "r");
  DosFileGuard recipients_guard(recipients);
  if (s.type_code == TITLE_OUTGOING_MAIL) {
    // A mail without its recipient file names nobody: it sends nothing.
    if (recipients) write_mail_blocks(up, writing, recipients, s);
  } else {
    write_block(up, writing, s);
  }
  consumed.push_back(writing_path);
  if (recipients) consumed.push_back(ids_path);
  return WritingState::SOUND;
}

void report_upload_unwritable(const char* net_name) {
  if (net_name && *net_name) {
    char text[160];
    snprintf(text, sizeof text, "%s：アップファイルが書き込み禁止になってます", net_name);
    int width = (int)strlen(text);
    put_text(width >= 78 ? 1 : 1 + (80 - width) / 2, 22, text, ATTR_NORMAL);
  } else {
    put_text(20, 22, "アップファイルが書き込み禁止になってます", ATTR_NORMAL);
  }
  wait_any_key();
}

// Called whenever the title list is left.  The writings of the title
// list are the net's outbox; it is delivered into the net's upload file
// together with any writings that an earlier program left behind.
// When the upload file cannot take them, they stay in the outbox (and
// their files in the temporary directory) for the next start.
void write_upload_file(NetDefinition* net) {
  clear_title_marks();
  // Writings that could not be delivered keep their title index too.
  if (outbox_deliver_all(net)) remove_work_files();
}
