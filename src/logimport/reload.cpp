// Reloading an upload file that was not sent yet.
//
// An import finds the upload file of an earlier session still waiting
// for the terminal program.  The member may delete it (a backup copy is
// kept) or keep it; then every command block in it becomes a writing
// file and a title line again, so the writings show in the title list
// and are written out again when the title list is left.
#include "core/text.h"
#include "logimport/reload.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "logimport/writing_format.h"
#include "platform/dosfile.h"
#include "platform/dosreplace.h"

UploadReadBack upload_read_back;

namespace {

// What a command line asks for.
enum class Command { NONE, POST, REPLY, MAIL, DELETE, PLAZA, PROFILE, HANDLE, MEMO, UNKNOWN };

// The highest writing number that fits the 11-byte file name column.
constexpr int MAX_WRITING_NUMBER = 999;
// Subject bytes that fit behind the 16-byte kind field of a title.
constexpr int TITLE_SUBJECT_WIDTH = 62;

// Where the reading stands within a block.  The upload file writer puts
// its confirmation and end lines at fixed places of each block, and only
// there are such lines taken for what the writer meant by them; anywhere
// else a line reading "Y", "0" or "Q" is the member's text.
enum class Part { SUBJECT, CONFIRMATION, BODY };

// The state of the block being reloaded.
struct Block {
  Command command = Command::NONE;  // NONE: the next line starts a block
  Part part = Part::BODY;
  int body_lines = 0;
  int board = 0;
  int article = 0;
  bool awaiting_subject = false;
  bool after_slashes = false;  // a profile's "//" line was just read
  bool in_text = false;        // an unknown block's text, after its "Y"
  DosFile* out = nullptr;      // the writing file, when one is open
  // The end lines the writer puts after the line that ended the block,
  // passed over where the next block would begin.
  const char* const* trailer = nullptr;
};

// What the writer puts after a block's "W" (or a deletion request's "0").
const char* const* const AFTER_BOARD_W = trailer_after(BOARD_TRAILER, "W\n");
const char* const* const AFTER_MAIL_W = trailer_after(MAIL_TRAILER, "W\n");
const char* const* const AFTER_PROFILE_W = trailer_after(PROFILE_TRAILER, "W\n");
const char* const* const AFTER_DELETE_ZERO = trailer_after(DELETE_TRAILER, "0\n");

// The type code of a kind whose header is fixed.
int fixed_type(Command c) {
  switch (c) {
    case Command::PLAZA: return TITLE_PLAZA_ENTRY;
    case Command::PROFILE: return TITLE_PROFILE_ENTRY;
    case Command::HANDLE: return TITLE_HANDLE_ENTRY;
    default: return TITLE_MEMO_ENTRY;
  }
}

// A writing or recipient file that did not reach the disk whole.
bool write_failed = false;

// What went wrong on the way, for the report at the end.
struct Losses {
  bool unknown_command = false;
  bool too_many = false;
  bool unwritable = false;
};

bool is_line(const char* line, const char* text) { return strcmp(line, text) == 0; }

bool equal_ignoring_case(const char* line, const char* text) {
  for (size_t i = 0;; ++i) {
    unsigned char a = static_cast<unsigned char>(line[i]);
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 'a' + 'A');
    if (a != b) return false;
    if (a == '\0') return true;
  }
}

// The decimal number at byte column of the line (leading blanks
// skipped), 0 when the line is shorter or holds no digits; at most 4
// digits are taken, so the number always fits its title columns.
int number_at(const char* line, size_t column) {
  return static_cast<int>(read_decimal(text_field(line, column), 9999));
}

// Recognises a command line, in the order the upload file writer's
// command kinds are tested.
Command recognise(const char* line) {
  size_t len = strlen(line);
  if (len > 5 && line[0] == 'B') {
    if (line[5] == 'E') return Command::POST;
    if (line[5] == 'R') return Command::REPLY;
  }
  if (len >= 3 && (line[0] == 'M' || line[0] == 'm') && (line[1] == 'E' || line[1] == 'e') &&
      line[2] == MAIL_COMMAND[2])
    return Command::MAIL;
  if (len > 5 && line[0] == 'B' && line[5] == 'K') return Command::DELETE;
  if (equal_ignoring_case(line, PLAZA_COMMAND)) return Command::PLAZA;
  if (equal_ignoring_case(line, PROFILE_COMMAND)) return Command::PROFILE;
  if (equal_ignoring_case(line, HANDLE_COMMAND)) return Command::HANDLE;
  if (is_line(line, MEMO_COMMAND)) return Command::MEMO;
  return Command::UNKNOWN;
}

// A command line as the upload file writer writes it.  After a block
// that could not be read, only such a line starts the next one, so that
// text of the unknown block is not taken for a command by chance.
bool writer_command(const char* line) {
  Command c = recognise(line);
  if (c == Command::POST || c == Command::REPLY || c == Command::DELETE)
    return line[1] == '#' && line[4] == '|';
  return c != Command::UNKNOWN;
}

// The confirmation and end lines of the writer: at a place where a block
// would begin they belong to no writing.
bool is_end_line(const char* line) {
  return is_line(line, "Y\n") || is_line(line, "Q\n") || is_line(line, "0\n") ||
         is_line(line, "//\n") || is_line(line, "W\n");
}

// The bare name of the board with that number (without the separator
// blank the learned name begins with), or an empty text.  The mail
// pseudo-board at the head of the list is never matched.
const char* board_name(int number) {
  static char name[sizeof(BoardRecord::name)];
  name[0] = '\0';
  if (board_list.head == nullptr) return name;
  for (RecordNode* n = board_list.head->next; n != nullptr; n = n->next) {
    const BoardRecord* b = board_of(n);
    if (b->number != number) continue;
    size_t len = strnlen(b->name, sizeof b->name - 1);
    if (len > 0) {
      memcpy(name, b->name + 1, len - 1);
      name[len - 1] = '\0';
    }
    break;
  }
  return name;
}

// Writes the header block of a writing of the given kind.  Post, reply
// and mail headers stop after "Subject : " (or "Res [#n]:"), waiting
// for the subject line.
void write_header(DosFile* out, const Block& b, int number, const DateTime& t) {
  if (out == nullptr) return;
  switch (b.command) {
    case Command::POST:
    case Command::REPLY:
    case Command::DELETE: {
      std::string section = board_section_line(board_name(b.board), b.board);
      dos_write(section.data(), static_cast<int>(section.size()), out);
      if (b.command == Command::DELETE) {
        write_delete_request_rest(out, number, b.board, b.article, &t);
        break;
      }
      write_writing_header_rest(out, number, b.board, &t);
      if (b.command == Command::REPLY) dos_puts(reply_subject_head(b.article).c_str(), out);
      break;
    }
    case Command::MAIL:
      dos_puts(MAIL_SECTION_LINE, out);
      write_writing_header_rest(out, number, -1, &t);
      break;
    case Command::PLAZA:
    case Command::PROFILE:
    case Command::HANDLE:
    case Command::MEMO: {
      // Only a profile carries the moment it was read back.
      const FixedWritingKind& kind = *fixed_writing_kind(fixed_type(b.command));
      write_fixed_header(out, kind, number, b.command == Command::PROFILE ? &t : nullptr);
      break;
    }
    default:
      break;
  }
}

// The fixed columns of the title line of the writing being reloaded:
// the next sequence, board 500 and the next writing file.
void write_writing_title_head(DosFile* index, int type_code) {
  char name[16];
  writing_file_name(name, writing_counter);
  write_title_head(index, type_code, sequence_counter + 1, BOARD_WRITING, name, 0);
}

// Writes the title line a command gives at once (all but the reply,
// whose type depends on its subject line).  Post and mail lines stay
// open for the subject.
void write_command_title(DosFile* index, const Block& b) {
  switch (b.command) {
    case Command::POST:
      write_writing_title_head(index, TITLE_NEW_POST);
      dos_puts(post_title(b.board, "").c_str(), index);
      break;
    case Command::MAIL:
      write_writing_title_head(index, TITLE_OUTGOING_MAIL);
      dos_puts(MAIL_TITLE_KIND, index);
      break;
    case Command::DELETE:
      write_writing_title_head(index, TITLE_DELETE_REQUEST);
      dos_puts(delete_request_title(b.board, title_article_text(b.article)).c_str(), index);
      dos_puts("\n", index);
      break;
    case Command::PLAZA:
    case Command::PROFILE:
    case Command::HANDLE:
    case Command::MEMO: {
      int type = fixed_type(b.command);
      write_writing_title_head(index, type);
      dos_puts(fixed_writing_kind(type)->title_text, index);
      dos_puts("\n", index);
      break;
    }
    default:
      break;
  }
}

// Takes the subject line of a post, reply or mail: it ends the title
// line and the header's subject line (followed by the empty fifth line).
// A subject is clipped in the title to what the title text can hold.
void take_subject(DosFile* index, Block& b, const char* subject) {
  if (b.command == Command::REPLY) {
    if (subject[0] == '\n' || subject[0] == '\0') {
      if (b.out != nullptr) dos_puts(PLAIN_REPLY_SUBJECT, b.out);
      write_writing_title_head(index, TITLE_PLAIN_REPLY);
      dos_puts(plain_reply_title(b.board, title_article_text(b.article)).c_str(), index);
    } else {
      write_writing_title_head(index, TITLE_REPLY);
      dos_puts(reply_title(b.board, title_article_text(b.article), "").c_str(), index);
    }
  }
  write_clipped(index, TITLE_SUBJECT_WIDTH, subject, '\n');
  dos_puts("\n", index);
  if (b.out != nullptr) {
    write_article_line(b.out, subject);
    dos_puts("\n", b.out);
  }
  b.awaiting_subject = false;
}

// Ends the current writing: a subject that never came is taken as an
// empty one, so that the title line and the header are whole; the
// counters move on so that the number is not given twice.  `trailer`
// names the end lines that may follow.
void end_writing(DosFile* index, Block& b, const char* const* trailer = nullptr) {
  if (b.command != Command::NONE && b.command != Command::UNKNOWN) {
    if (b.awaiting_subject) take_subject(index, b, "\n");
    // On the disk before the outbox's manifest names it.
    if (b.out != nullptr) {
      bool failed = dos_flush_to_disk(b.out) != 0;
      if (dos_close(b.out) != 0 || failed) write_failed = true;
    }
    ++sequence_counter;
    writing_counter = static_cast<uint16_t>(first_free_writing_number(writing_counter + 1));
  }
  b = Block{};
  b.trailer = trailer;
}

// Starts a block at its command line: creates its writing file (and a
// mail's recipient file), writes its header and its title line.  A
// block that cannot be reloaded is passed over up to the next command
// line (see unknown_block_line) and noted in losses, for the report.
void start_block(DosFile* index, Block& b, const char* line, Losses& losses) {
  b.command = recognise(line);
  if (b.command == Command::UNKNOWN) {
    losses.unknown_command = true;
    return;
  }
  char data_path[PATH_BUFFER + 16];
  char id_path[PATH_BUFFER + 16];
  snprintf(data_path, sizeof data_path, "%s", temp_directory);
  id_path[0] = '\0';
  make_outbox_names(data_path, id_path, writing_counter, 1);
  b.out = dos_open(data_path, "w");
  DosFile* recipients = nullptr;
  if (b.out != nullptr && b.command == Command::MAIL) {
    recipients = dos_open(id_path, "w");
    if (recipients == nullptr) {
      dos_close(b.out);
      b.out = nullptr;
      dos_remove(data_path);
    }
  }
  if (b.out == nullptr) {
    // Nothing to show it with: the block is passed over and kept in the
    // backup copy of the upload file.
    losses.unwritable = true;
    b.command = Command::UNKNOWN;
    return;
  }
  DateTime now{};
  read_date_time(now);
  if (b.command == Command::POST || b.command == Command::REPLY || b.command == Command::DELETE)
    b.board = number_at(line, 2);
  if (b.command == Command::REPLY || b.command == Command::DELETE) b.article = number_at(line, 7);
  write_header(b.out, b, writing_counter, now);
  write_command_title(index, b);
  if (b.command == Command::POST || b.command == Command::REPLY || b.command == Command::MAIL) {
    b.awaiting_subject = true;
    b.part = Part::SUBJECT;
  }
  if (b.command == Command::MAIL) {
    dos_puts(line + 3, recipients);
    if (line[strlen(line) - 1] != '\n') dos_puts("\n", recipients);
    bool failed = dos_flush_to_disk(recipients) != 0;
    if (dos_close(recipients) != 0 || failed) write_failed = true;
  }
}

// The backup name of the upload file: its last four characters become
// ".BAK" (UP.TXT gives UP.BAK).  A name too short for that, one whose
// last four characters reach into its directory part, and one that is
// already the backup name get ".BAK" appended instead, so the backup is
// never the upload file itself.
void backup_name(const char* upfile, char* out, size_t size) {
  size_t len = strlen(upfile);
  bool replace = len >= 4;
  for (size_t i = len >= 4 ? len - 4 : 0; i < len; ++i)
    if (upfile[i] == '/' || upfile[i] == '\\') replace = false;
  if (replace && equal_ignoring_case(upfile + len - 4, ".BAK")) replace = false;
  if (replace)
    snprintf(out, size, "%.*s.BAK", static_cast<int>(len - 4), upfile);
  else
    snprintf(out, size, "%s.BAK", upfile);
}

// Copies the upload file's bytes, exactly as read, into its backup.  A
// link at the backup's name is replaced, not written through.  Returns
// false when the backup could not be written whole.
bool copy_to_backup(const std::string& bytes, const char* backup) {
  return dos_replace_whole(backup, bytes, LinkRule::REPLACE_NAME) == REPLACE_DONE;
}

// Tells the member which writings were not reloaded and where the old
// upload file's whole content was kept (inside the question's box,
// which stays on screen until the title list is drawn).
// Returns false when nothing holds what was not read back: the upload
// file must then stay as it is.
bool report_losses(const char* upfile, const std::string& bytes, const Losses& losses) {
  if (!losses.unknown_command && !losses.too_many && !losses.unwritable) return true;
  char backup[sizeof(NetDefinition::UPFILE) + 8];
  backup_name(upfile, backup, sizeof backup);
  bool saved = copy_to_backup(bytes, backup);
  const char* reason = losses.too_many     ? "書き込みが999件を超えたので、それ以降は読み込みません"
                       : losses.unwritable ? "テンポラリファイルが書き込み禁止になってます"
                                           : "アップファイルに解釈できないコマンドがありました";
  // The backup lies beside the upload file: its bare name is enough.
  const char* base = backup + path_directory_length(backup);
  char where[160];
  if (saved && strlen(base) <= 20)
    snprintf(where, sizeof where, "元のアップファイルを【%s】に保存しました", base);
  else if (saved)
    snprintf(where, sizeof where, "元のアップファイルを保存しました");
  else
    snprintf(where, sizeof where, "元のアップファイルを保存できませんでした");
  put_text(10, 21, reason, ATTR_NORMAL);
  put_text(10, 22, where, ATTR_NORMAL);
  wait_any_key();
  return saved;
}

// The upload file's bytes for the reload: a Ctrl-Z anywhere in it (as
// DOS concatenation leaves one) is dropped so that reading goes on past
// it.  The reload reads them from a work copy, so that what it reads is
// exactly what the fingerprint is taken of.
constexpr char RELOAD_COPY[] = "rukoupl.rkd";

std::string reload_copy_path() { return std::string(temp_directory) + RELOAD_COPY; }

DosFile* open_reload_copy(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes)
    if (c != '\x1a') text += c;
  std::string path = reload_copy_path();
  if (dos_write_whole(path.c_str(), text) != 0) {
    dos_remove(path.c_str());
    return nullptr;
  }
  return dos_open(path.c_str(), "r");
}

// One line of a block's body, by the kind of block: the writer's end
// lines are recognised where the writer puts them and nowhere else.
void body_line(DosFile* index, Block& b, const char* line, int length) {
  bool text = true;
  switch (b.command) {
    case Command::POST:
    case Command::REPLY:
    case Command::MAIL:
      // "//" ends the text for the host; the block ends at "W".
      text = !is_line(line, "//\n");
      break;
    case Command::PROFILE:
      // "//", "0", then the "W" that ends the block.
      if (is_line(line, "//\n")) {
        b.after_slashes = true;
        return;
      }
      if (b.after_slashes && is_line(line, "0\n")) return;
      break;
    case Command::PLAZA:
      if (is_line(line, "//\n")) {
        end_writing(index, b);
        return;
      }
      break;
    case Command::DELETE:
      if (is_line(line, "0\n")) {
        end_writing(index, b, AFTER_DELETE_ZERO);
        return;
      }
      break;
    case Command::HANDLE:
      // The new handle is the line after the command, whatever it reads.
      if (b.body_lines > 0 && is_line(line, "0\n")) {
        end_writing(index, b);
        return;
      }
      break;
    default:
      break;
  }
  b.after_slashes = false;
  if (!text) return;
  // As read, a zero byte in it included.
  if (b.out != nullptr) write_article_text(b.out, line, length);
  ++b.body_lines;
  if (b.command == Command::MEMO) end_writing(index, b);
}

// A line of a block whose command could not be read: it is passed over.
// A command line as the writer writes it starts the next block, except
// inside the block's text (from a "Y" confirmation to its "//").
// Returns true when the line starts a block.
bool unknown_block_line(DosFile* index, Block& b, const char* line) {
  if (is_line(line, "W\n")) {
    end_writing(index, b);
  } else if (is_line(line, "Y\n")) {
    b.in_text = true;
  } else if (is_line(line, "//\n")) {
    b.in_text = false;
  } else if (!b.in_text && writer_command(line)) {
    b = Block{};
    return true;
  }
  return false;
}

// Turns every block of the open upload file into a writing file and a
// title line.  Lines are read so that one of 511 bytes, as the writer
// may write it, arrives whole with its line feed.
void reload_blocks(DosFile* up, DosFile* index, Losses& losses) {
  Block b;
  char line[513];
  int length;
  while ((length = dos_gets_text_length(line, sizeof line, up)) > 0) {
    if (b.command == Command::UNKNOWN && !unknown_block_line(index, b, line)) continue;
    if (b.command == Command::NONE) {
      // Where a block begins: the end lines of the block before it, and
      // stray end lines, belong to no writing.
      if (b.trailer != nullptr && *b.trailer != nullptr && is_line(line, *b.trailer)) {
        ++b.trailer;
        continue;
      }
      b.trailer = nullptr;
      if (is_end_line(line)) continue;
      if (writing_counter > MAX_WRITING_NUMBER) {
        losses.too_many = true;
        break;
      }
      start_block(index, b, line, losses);
      continue;
    }
    if (is_line(line, "W\n")) {
      const char* const* trailer = nullptr;
      if (b.command == Command::POST || b.command == Command::REPLY)
        trailer = AFTER_BOARD_W;
      else if (b.command == Command::MAIL)
        trailer = AFTER_MAIL_W;
      else if (b.command == Command::PROFILE)
        trailer = AFTER_PROFILE_W;
      end_writing(index, b, trailer);
      continue;
    }
    switch (b.part) {
      case Part::SUBJECT:
        take_subject(index, b, line);
        b.part = Part::CONFIRMATION;
        break;
      case Part::CONFIRMATION:
        b.part = Part::BODY;
        if (is_line(line, "Y\n")) break;
        body_line(index, b, line, length);
        break;
      case Part::BODY:
        body_line(index, b, line, length);
        break;
    }
  }
  end_writing(index, b);
}

}  // namespace

// Called as the last step of an import, with the title index open for
// writing.  Without an upload file nothing happens.  Otherwise the
// member is asked whether to delete it: yes keeps a backup copy and
// deletes it, no reloads its writings.  The upload file itself stays;
// it is written anew when the title list is left.
void reload_upload_file(NetDefinition* net, DosFile* title_index) {
  upload_read_back = UploadReadBack{};
  if (net == nullptr || title_index == nullptr) return;
  std::string bytes;
  if (!dos_read_whole(net->UPFILE, bytes)) return;
  upload_read_back.upfile.assign(net->UPFILE, strnlen(net->UPFILE, sizeof net->UPFILE));
  upload_read_back.read = true;
  upload_read_back.present = true;
  upload_read_back.bytes = bytes;
  char backup[sizeof(NetDefinition::UPFILE) + 8];
  backup_name(net->UPFILE, backup, sizeof backup);
  if (ask_yes_no(Question::DELETE_UPLOAD_FILE) == Answer::YES) {
    if (copy_to_backup(bytes, backup)) {
      // Through a symbolic link the file itself goes, not the link.
      dos_remove_synced(dos_final_target(net->UPFILE).c_str());
      upload_read_back.present = false;
      upload_read_back.bytes.clear();
      return;
    }
    // Without its copy the upload file is the writings' only home: it
    // stays, and its writings come back so that D can withdraw them.
    put_text(10, 21, "バックアップファイルを作れないので、アップファイルを残します",
             ATTR_NORMAL);
    wait_any_key();
  }
  DosFile* up = open_reload_copy(bytes);
  if (up == nullptr) up = dos_open(net->UPFILE, "r");
  if (up == nullptr) return;
  Losses losses;
  write_failed = false;
  reload_blocks(up, title_index, losses);
  dos_close(up);
  dos_remove(reload_copy_path().c_str());
  // The new writing files' names reach the disk too.
  dos_sync_directory_of(reload_copy_path().c_str());
  if (write_failed) losses.unwritable = true;
  if (!report_losses(net->UPFILE, bytes, losses)) upload_read_back.keep_as_is = true;
}
