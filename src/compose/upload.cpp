// The upload file: one block of host commands per pending writing, in
// title-list order, for the terminal program to play to the host at the
// next connection.
//
// The file is written whole under a side name beside UPFILE and renamed
// over it only when every write and the close succeeded; the writing
// and recipient files are deleted only after that.  A full disk or an
// unwritable directory therefore leaves the old upload file and every
// writing as they were.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/text.h"
#include "logimport/titlefile.h"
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

BlockSource block_source(const TitleRecord* t) {
  BlockSource s{};
  s.type_code = t->type_code;
  size_t length = strnlen(t->title_text, sizeof t->title_text);
  std::string_view text(t->title_text, length);
  s.board = static_cast<int>(read_decimal(text_field(text, 7), 99999));
  s.article = static_cast<int>(read_decimal(text_field(text, 12), 99999));
  if (length > 17) memcpy(s.subject, t->title_text + 17, length - 17);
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
    dos_printf(up, "ME|%s%s\nY\n", id, s.subject);
    copy_body(up, writing);
    dos_puts("//\nW\n0\n", up);
  }
}

// The block of every kind but mail.  A writing without its full header
// sends nothing: a block without its command would only confuse the
// host.
void write_block(DosFile* up, DosFile* writing, const BlockSource& s) {
  if (!skip_header(writing)) return;
  const char* end = "";
  switch (s.type_code) {
    case TITLE_NEW_POST:
      dos_printf(up, "B#%2d|E\n%s\nY\n", s.board, s.subject);
      end = "//\nW\n0\nQ\n";
      break;
    case TITLE_PLAIN_REPLY:
      dos_printf(up, "B#%2d|R|%d\n\nY\n", s.board, s.article);
      end = "//\nW\n0\nQ\n";
      break;
    case TITLE_REPLY:
      dos_printf(up, "B#%2d|R|%d\n%s\nY\n", s.board, s.article, s.subject);
      end = "//\nW\n0\nQ\n";
      break;
    case TITLE_PROFILE_ENTRY:
      dos_puts("PWN\n", up);
      end = "//\n0\nW\n0\n";
      break;
    case TITLE_PLAZA_ENTRY:
      dos_puts("G\n", up);
      end = "//\n";
      break;
    case TITLE_DELETE_REQUEST:
      dos_printf(up, "B#%2d|K|%d|Y\n0\nQ\n", s.board, s.article);
      return;
    case TITLE_HANDLE_ENTRY:
    case TITLE_MEMO_ENTRY: {
      // These lines go into the commands unchanged.
      char line[LINE_BUFFER + 1];
      while (dos_gets_text(line, sizeof line, writing)) {
        end_line(line, sizeof line);
        if (s.type_code == TITLE_HANDLE_ENTRY)
          dos_printf(up, "IH\n%s0\n", line);
        else
          dos_printf(up, "\\\n%s", line);
      }
      return;
    }
    default:
      return;
  }
  copy_body(up, writing);
  dos_puts(end, up);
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

// The first own writing: own writings (types 4 and up) always follow the
// imported entries, also after sorting (their board 500 sorts last).
RecordNode* first_writing() {
  RecordNode* node = title_list_tail;
  if (!node || title_of(node)->type_code < TITLE_NEW_POST) return nullptr;
  while (node->prev && title_of(node->prev)->type_code >= TITLE_NEW_POST)
    node = node->prev;
  return node;
}

// Writes every pending writing's block into `up`; the files that are
// used up are collected in `consumed` for deletion once the upload file
// is safely in place.  Returns how many writings were sent or withdrawn.
int write_blocks(DosFile* up, std::vector<std::string>& consumed) {
  int writings = 0;
  for (RecordNode* node = first_writing(); node; node = node->next) {
    const TitleRecord* t = title_of(node);
    if (t->type_code < TITLE_NEW_POST) continue;
    char file_name[sizeof t->file_name + 1] = {};
    memcpy(file_name, t->file_name, sizeof t->file_name);
    BlockSource s = block_source(t);
    char writing_path[PATH_BUFFER], ids_path[PATH_BUFFER];
    if (!temp_path(writing_path, sizeof writing_path, file_name)) continue;
    recipient_path(ids_path, sizeof ids_path, writing_path);

    if (s.type_code >= TYPE_WITHDRAWN_OFFSET) {
      ++writings;
      consumed.push_back(ids_path);
      consumed.push_back(writing_path);
      continue;
    }
    // A writing whose file is gone counts for nothing: it must not make
    // an empty result look like "everything withdrawn".
    DosFile* writing = dos_open(writing_path, "r");
    if (!writing) continue;
    ++writings;
    DosFileGuard writing_guard(writing);
    DosFile* recipients = dos_open(ids_path, "r");
    DosFileGuard recipients_guard(recipients);
    if (s.type_code == TITLE_OUTGOING_MAIL) {
      if (recipients) write_mail_blocks(up, writing, recipients, s);
    } else {
      write_block(up, writing, s);
    }
    consumed.push_back(writing_path);
    if (recipients) consumed.push_back(ids_path);
  }
  return writings;
}

void report_upload_unwritable() {
  put_text(20, 22, "アップファイルが書き込み禁止になってます", ATTR_NORMAL);
  wait_any_key();
}

// The import's work files are made anew by the next import.
void remove_work_files() {
  char path[PATH_BUFFER];
  if (temp_path(path, sizeof path, "rukoart.rkd")) dos_remove(path);
  if (temp_path(path, sizeof path, "rukohdl.rkd")) dos_remove(path);
  dos_remove(title_index_path);
}

}  // namespace

// Called whenever the title list is left.  With writing_counter still 1
// nothing was written or reloaded since the import, and the upload file
// is not touched at all.
void write_upload_file(NetDefinition* net) {
  if (writing_counter > 1) {
    clear_title_marks();
    char upfile[sizeof net->UPFILE + 1], side[sizeof upfile + 8];
    snprintf(upfile, sizeof upfile, "%.*s", (int)sizeof net->UPFILE,
             net->UPFILE);
    snprintf(side, sizeof side, "%s.new", upfile);
    DosFile* up = dos_open(side, "w");
    if (!up) {
      report_upload_unwritable();
      return;  // the title index is kept: the next import sends them
    }
    {
      std::vector<std::string> consumed;
      int writings = write_blocks(up, consumed);
      long size = dos_tell(up);
      bool failed = dos_error(up);
      if (dos_close(up) != 0) failed = true;
      if (!failed && size == 0) {
        // Nothing is pending (every writing withdrawn): no upload file.
        // A title list that lost its writings altogether says nothing
        // about them, so then the old upload file stays as it is.
        dos_remove(side);
        if (writings > 0) dos_remove(upfile);
      } else if (failed || dos_rename(side, upfile) != 0) {
        dos_remove(side);
        report_upload_unwritable();
        // Everything stays: the writings, and the title index that
        // names them, so that the next import sends them after all.
        return;
      }
      for (const std::string& path : consumed) dos_remove(path.c_str());
    }
  }
  remove_work_files();
}
