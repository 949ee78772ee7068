// Private mail: replies to mail, mail to an article's author, mail over
// the marked titles, new mail, the editing of an own mail, and changing
// the recipients of an own mail.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "compose/editor.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "logimport/members.h"
#include "logimport/titlefile.h"
#include "logimport/writing_format.h"
#include "platform/dosfile.h"
#include "platform/dosreplace.h"
#include "store/store.h"

namespace {

constexpr int SAVE_DONE = 0;
constexpr int SAVE_AGAIN = 1;


/* IDs of every member carrying the selection mark, in table order. */
std::vector<std::string> marked_members() {
  std::vector<std::string> ids;
  ems_map(0);
  for (RecordNode* n = member_table.head; n; n = n->next) {
    MemberRecord* m = member_of(n);
    if (m->mark == '*') ids.emplace_back(m->id, strnlen(m->id, sizeof m->id));
  }
  return ids;
}

/* Removes every member's selection mark. */
void clear_member_marks() {
  ems_map(0);
  for (RecordNode* n = member_table.head; n; n = n->next) member_of(n)->mark = ' ';
}

/* The sender ID of an article's line 2 (6 bytes from byte 10, trailing
 * blanks removed). */
std::string sender_id(RecordNode* lines) {
  std::string line = article_line(lines, 2);
  std::string id = line.size() > 10 ? line.substr(10, 6) : "";
  while (!id.empty() && (id.back() == ' ' || id.back() == '\n')) id.pop_back();
  return id;
}

/* Writes the recipient file: one ID and a line feed per recipient.
 * It replaces an existing one only once complete and on the disk, so a
 * failed write leaves it as it was. */
bool write_recipients(const std::string& path,
                      const std::vector<std::string>& ids) {
  std::string side;
  DosFile* f = dos_open_side(path.c_str(), LinkRule::REPLACE_NAME, side);
  if (!f) return false;
  for (const std::string& id : ids) dos_printf(f, "%s\n", id.c_str());
  return dos_replace_file(f, side, path.c_str(), LinkRule::REPLACE_NAME) == REPLACE_DONE;
}

/* The stored subject of the mail on screen (title_text from byte 17). */
std::string stored_subject(RecordNode* title) {
  if (!title) return "";
  TitleRecord* t = title_of(title);
  size_t n = strnlen(t->title_text, sizeof t->title_text);
  return n > 17 ? std::string(t->title_text + 17, n - 17) : "";
}

/* The text the editor starts on, by mode. */
void prepare_mail_text(DosFile* edit, NetDefinition* net, RecordNode* current,
                       RecordNode* lines, MailMode mode) {
  if (mode == MailMode::REPLY_TO_MAIL) {
    std::string line = article_line(lines, 4);
    std::string subject = line.size() > 10 ? line.substr(10) : "";
    if (!subject.empty() && subject.back() == '\n') subject.pop_back();
    dos_printf(edit, "Re:%s\n\n", subject.c_str());
  } else if (mode == MailMode::EDIT_MAIL) {
    dos_printf(edit, "%s\n\n", stored_subject(current).c_str());
  } else if (mode == MailMode::ABOUT_MARKED) {
    write_bulk_quotes(edit, net);
  } else {
    dos_puts("\n\n", edit);
  }
  if (mode == MailMode::REPLY_TO_MAIL || mode == MailMode::TO_AUTHOR)
    write_quoted_body(edit, lines);
  else if (mode == MailMode::EDIT_MAIL)
    write_copied_body(edit, lines);
  if (mode != MailMode::EDIT_MAIL) write_signature_block(edit);
}

/* Saves a new mail: writing file, recipient file and title record, all
 * three or none. */
int save_new_mail(DosFile* edit, DosFile* out, NetDefinition* net, int number,
                  const std::vector<std::string>& recipients) {
  char first[512];
  if (!read_subject_line(edit, first, sizeof first)) {
    discard_writing_stage(out);
    return SAVE_DONE;
  }
  if (first[0] == '\n') {
    discard_writing_stage(out);
    tell_empty_subject();
    return SAVE_AGAIN;
  }
  std::string subject = take_subject(first);
  dos_printf(out, "%s\n", subject.c_str());
  if (1 + copy_edited_body(edit, out, net) <= 1) {
    discard_writing_stage(out);
    return SAVE_DONE;
  }
  std::string ids = writing_path(number, 2);
  if (!write_recipients(ids, recipients)) {
    discard_writing_stage(out);
    report_temp_unwritable();
    return SAVE_DONE;
  }
  if (!commit_writing_stage(out, writing_path(number, 0).c_str())) {
    dos_remove(ids.c_str());
    return SAVE_DONE;
  }
  append_writing_title(TITLE_OUTGOING_MAIL, (MAIL_TITLE_KIND + subject).c_str(),
                       number);
  return SAVE_DONE;
}

/* Rewrites an own mail; an empty first line keeps the old subject.  The
 * recipients stay as they are. */
void save_mail_edit(DosFile* edit, DosFile* out, NetDefinition* net,
                    RecordNode* current, int number) {
  char first[512];
  bool has_first = read_subject_line(edit, first, sizeof first);
  std::string subject = stored_subject(current);
  bool changed = has_first && first[0] != '\n';
  if (changed) subject = take_subject(first);
  dos_printf(out, "%s\n", subject.c_str());
  // Only empty lines under the subject leave the writing without a
  // body: the old version stays.
  bool emptied = !has_first;
  if (!emptied) {
    copy_edited_body(edit, out, net);
    emptied = edited_body_text_lines == 0;
  }
  if (emptied) {
    discard_writing_stage(out);
    tell_edit_kept();
    return;
  }
  if (!commit_writing_stage(out, writing_path(number, 0).c_str())) return;
  if (changed) {
    TitleRecord* t = title_of(current);
    std::snprintf(t->title_text + 17, sizeof t->title_text - 17, "%s",
                  subject.c_str());
  }
}

}  // namespace

/* A private mail in one of five modes.  The new ones go to the members
 * carrying the selection mark (for a reply with nobody marked, to the
 * sender of the mail or article on screen); EDIT_MAIL rewrites the own
 * mail on screen.  The marks are left to the caller. */
void compose_mail(NetDefinition* net, RecordNode* current, RecordNode* lines,
                  MailMode mode) {
  // Replies and edits work from the lines on screen.
  if (!lines && (mode == MailMode::REPLY_TO_MAIL || mode == MailMode::TO_AUTHOR ||
                 mode == MailMode::EDIT_MAIL))
    return;
  bool fresh = mode != MailMode::EDIT_MAIL;
  int own_number = 0;
  std::vector<std::string> recipients;
  if (fresh) {
    if (!writing_number_available()) return;
    recipients = marked_members();
    if (recipients.empty() &&
        (mode == MailMode::REPLY_TO_MAIL || mode == MailMode::TO_AUTHOR) &&
        !sender_id(lines).empty())
      recipients.push_back(sender_id(lines));
    if (recipients.empty()) {
      // A mail to nobody would vanish at upload: say so before typing.
      put_text(22, 22, "メールの送付先が選ばれていません", ATTR_NORMAL);
      wait_any_key();
      return;
    }
  } else {
    own_number = writing_number_of(lines);
    if (!current || own_number < 1 || own_number > 999) return;
  }
  int page = current ? current->page : -1;
  if (current) ems_map(page);

  DosFile* edit = create_edit_text();
  if (!edit) return;
  prepare_mail_text(edit, net, current, lines, mode);
  if (dos_close(edit) != 0) {
    report_temp_unwritable();
    finish_edit_text(nullptr);
    return;
  }

  for (;;) {
    if (edit_round(page, fresh, &edit) != EditRound::READY) return;
    int number = fresh ? writing_counter : own_number;
    DosFile* out = open_writing_stage();
    if (!out) break;
    write_writing_header(out, MAIL_SECTION_LINE, number, -1);
    if (!fresh) {
      save_mail_edit(edit, out, net, current, number);
      break;
    }
    if (save_new_mail(edit, out, net, number, recipients) != SAVE_AGAIN) break;
    dos_close(edit);
  }
  finish_edit_text(edit);
}

/* Shows the recipients of an own mail in a box; E lets the member choose
 * them again in the member menu, which rewrites the recipient file.  A
 * recipient that is no longer in the member table is shown with its ID
 * and an empty handle; empty lines are skipped. */
void change_mail_recipients(NetDefinition* net, RecordNode* current,
                            RecordNode* lines,
                            bool (*choose)(NetDefinition* net, RecordNode* current)) {
  ems_map(0);
  std::string ids_path = writing_path(writing_number_of(lines), 2);
  DosFile* f = dos_open(ids_path.c_str(), "r");
  if (f) {
    draw_box(5, 17);
    put_text(22, 5, "  このメールの送付先の会員一覧です  ", ATTR_NORMAL);
    put_text(10, 15, "送付先会員を変更するのなら [Ｅ] を押して下さい。",
             ATTR_NORMAL);
    put_text(28, 16, "それ以外のキーを押すと元の画面に戻ります。", ATTR_NORMAL);
    int x = 11, y = 6, shown = 0;
    char line[512];
    while (dos_gets(line, sizeof line, f)) {
      line[strcspn(line, "\r\n")] = '\0';
      size_t len = std::strlen(line);
      if (len == 0) continue;
      std::string id = line, handle;
      ems_map(0);
      for (RecordNode* n = member_table.head; n; n = n->next) {
        MemberRecord* m = member_of(n);
        if (strnlen(m->id, sizeof m->id) >= len &&
            strncasecmp(m->id, line, len) == 0) {
          m->mark = '*';
          id.assign(m->id, strnlen(m->id, sizeof m->id));
          handle.assign(m->handle, strnlen(m->handle, sizeof m->handle));
          break;
        }
      }
      if (shown >= MAX_MAIL_RECIPIENTS) continue;
      char entry[64];
      std::snprintf(entry, sizeof entry, "%-6.8s:「%-8s」", id.c_str(),
                    handle.c_str());
      put_text(x, y, entry, ATTR_NORMAL);
      shown++;
      if (++y > 13) {
        x = 43;
        y = 6;
      }
    }
    dos_close(f);
    if (get_key(0) == 'e' && choose(net, current)) {
      if (!write_recipients(ids_path, marked_members())) report_temp_unwritable();
    }
    clear_member_marks();
  }
  if (current) ems_map(current->page);
}
