// Recognising the host's output: the dispatch rules that start and end
// blocks, and the copy step that hands every line to the block owning it.
#include <cstring>

#include "logimport/parser_state.h"

ParserState parser;

// Every counter and flag back to 0, the files forgotten; called when an
// import starts.
void reset_parser_state() { std::memset(&parser, 0, sizeof parser); }

// Builds the section line prefix that announces a mail on this net.
void set_mail_section(const char* mailsec) {
  parser.mail_section[0] = '\0';
  parser.mail_section_length = 0;
  if (!mailsec || !mailsec[0]) return;
  static const char head[] = "ｾｸｼｮﾝ名 : ";
  size_t room = sizeof parser.mail_section - 1;
  size_t n = std::strlen(head);
  std::memcpy(parser.mail_section, head, n);
  size_t m = strnlen(mailsec, room - n);
  std::memcpy(parser.mail_section + n, mailsec, m);
  parser.mail_section[n + m] = '\0';
  parser.mail_section_length = n + m;
}

// Sets every line counter to 0 except those named in keep.
static void reset_counters(unsigned keep) {
  if (!(keep & KEEP_BOARD)) parser.board_line = 0;
  if (!(keep & KEEP_MAIL)) parser.mail_line = 0;
  if (!(keep & KEEP_ACCESS)) parser.access_line = 0;
  if (!(keep & KEEP_ROSTER)) parser.roster_line = 0;
  if (!(keep & KEEP_PLAZA)) parser.plaza_line = 0;
  if (!(keep & KEEP_PROFILE)) parser.profile_line = 0;
  if (!(keep & KEEP_CHAT)) parser.chat_line = 0;
  if (!(keep & KEEP_FILES)) parser.files_line = 0;
}

static void reset_flags() {
  parser.news_listing = false;
  parser.file_listing = false;
}

#define TEXT(s) s, static_cast<int>(sizeof(s) - 1)

// A "#" report line of the unread tour or of the file tour: longer than
// 50 bytes (line feed counted), "#" first, and the given result text from
// byte 48 to the end of the line.
static bool is_tour_report(const char* line, int length, const char* result) {
  return length > 50 && line[0] == '#' && std::strcmp(line + 48, result) == 0;
}

// The host prompts that end whatever block was being read.
static bool is_prompt(const char* line, int length) {
  return starts_with(line, length, TEXT("DIRECTIVE :")) ||
         starts_with(line, length, TEXT("[RET]:次へ L:今の P:戻る R:ﾚｽ ")) ||
         starts_with(line, length, TEXT("SELECT : (")) ||
         starts_with(line, length, TEXT("MAIL (N,T,R,K,F,L,E,H,nn,?,0) >")) ||
         starts_with(line, length, TEXT("ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) >"));
}

// Menus, the end of a listing and the end of the connection.
static bool is_block_end(const char* line, int length) {
  return starts_with(line, length, TEXT("Ch.")) ||
         starts_with(line, length, TEXT(" Board/Mail --------------  ")) ||
         starts_with(line, length, TEXT("--- Disconnected ---")) ||
         starts_with_nocase(line, length, TEXT("NO CARRIER")) ||
         starts_with_nocase(line, length, TEXT("OK"));
}

// The announcement that someone entered the chat room: "[" time "]" at
// bytes 0 and 9, and exactly "is chat room in." from byte 20.
static bool is_chat_heading(const char* line, int length) {
  static const char tail[] = "is chat room in.\n";
  return length == 20 + static_cast<int>(sizeof tail - 1) && line[0] == '[' &&
         line[9] == ']' && std::memcmp(line + 20, tail, sizeof tail - 1) == 0;
}

// The rules, one procedure each; true when the rule matched and acted.
static bool rule_read_subjects(const char* line, int length) {
  if (!starts_with(line, length, TEXT("Read subjects:"))) return false;
  reset_counters(KEEP_BOARD);
  parser.file_listing = false;
  parser.board_line = open_article() ? 1 : 0;
  return true;
}

static bool rule_mail_stacks(const char* line, int length) {
  if (!starts_with(line, length, TEXT("Mail stacks:"))) return false;
  reset_counters(KEEP_MAIL);
  reset_flags();
  parser.mail_line = open_article() ? 1 : 0;
  return true;
}

static bool rule_mail_section(const char* line, int length) {
  if (!parser.mail_section_length ||
      !starts_with(line, length, parser.mail_section,
                   static_cast<int>(parser.mail_section_length)))
    return false;
  reset_counters(KEEP_MAIL);
  reset_flags();
  // The section line is the third line of a mail block.  Below that it
  // belongs to the mail "Mail stacks:" opened; past it, a mail already
  // has its title line, so this section line starts the next one.
  if (parser.mail_line == 0 || parser.mail_line > 3) {
    if (!open_article()) {
      parser.mail_line = 0;
      return true;
    }
  }
  parser.mail_line = 3;
  return true;
}

static bool rule_prompt(const char* line, int length) {
  if (!is_prompt(line, length)) return false;
  reset_counters(KEEP_CHAT);
  parser.file_listing = false;
  return true;
}

static bool rule_tour_report(const char* line, int length) {
  if (parser.file_listing || !(is_tour_report(line, length, "検索中 ...\n") ||
                               is_tour_report(line, length, "新しい ﾒｯｾｰｼﾞはありません\n")))
    return false;
  reset_counters(KEEP_NONE);
  parser.file_listing = false;
  if (parser.news_listing) learn_board(line);
  return true;
}

static bool rule_news(const char* line, int length) {
  if (!starts_with(line, length, TEXT("NEWS :日付指定"))) return false;
  reset_counters(KEEP_NONE);
  parser.file_listing = false;
  parser.news_listing = true;
  return true;
}

static bool rule_file_news(const char* line, int length) {
  if (!starts_with(line, length, TEXT("FILE NEWS :日付指定"))) return false;
  reset_counters(KEEP_NONE);
  parser.file_listing = true;
  return true;
}

static bool rule_library(const char* line, int length) {
  if (!parser.file_listing || !is_tour_report(line, length, "検索中 ... \n")) return false;
  start_files_listing(line);
  return true;
}

static bool rule_block_end(const char* line, int length) {
  if (!is_block_end(line, length)) return false;
  reset_counters(KEEP_NONE);
  reset_flags();
  return true;
}

static bool rule_access(const char* line, int length) {
  if (!starts_with(line, length, TEXT("ID       Handle   Ch  Baud/ptcl "))) return false;
  reset_counters(KEEP_ACCESS);
  reset_flags();
  start_access_listing();
  return true;
}

static bool rule_roster(const char* line, int length) {
  if (!starts_with(line, length, TEXT("ID       Handle   Lastdate Lasttime"))) return false;
  reset_counters(KEEP_ROSTER);
  reset_flags();
  parser.roster_line = 1;
  return true;
}

static bool rule_plaza(const char* line, int length) {
  if (!starts_with(line, length, TEXT("Common plaza\n"))) return false;
  reset_counters(KEEP_PLAZA | KEEP_PROFILE);
  reset_flags();
  start_plaza_listing();
  return true;
}

static bool rule_profile(const char* line, int length) {
  if (!starts_with(line, length, TEXT("ID / Handle_name  : "))) return false;
  reset_counters(KEEP_PROFILE);
  reset_flags();
  start_profile(line, length);
  return true;
}

static bool rule_chat(const char* line, int length) {
  if (!is_chat_heading(line, length)) return false;
  reset_counters(KEEP_CHAT);
  reset_flags();
  start_chat_log();
  return true;
}

// Tests the rules in their order; the first that matches resets the
// counters it names and acts.  A line that matches none changes nothing.
// Every text a rule looks for has a fixed first byte (the net's mail
// section line begins "ｾｸｼｮﾝ名" like every section line), so the line's
// first byte picks the few rules that can match, still tested in the
// table's order; most body lines start with a byte that none has.
void dispatch_line(const char* line, int length) {
  if (length == 0) return;
  switch (static_cast<unsigned char>(line[0])) {
    case 'R':
      rule_read_subjects(line, length);
      return;
    case 'M':
      rule_mail_stacks(line, length) || rule_prompt(line, length);
      return;
    case 0xBE:  // ｾ
      rule_mail_section(line, length);
      return;
    case 'D':
    case 'S':
    case 0xCC:  // ﾌ
      rule_prompt(line, length);
      return;
    case '[':
      rule_prompt(line, length) || rule_chat(line, length);
      return;
    case '#':
      rule_tour_report(line, length) || rule_library(line, length);
      return;
    case 'N':
      rule_news(line, length) || rule_block_end(line, length);
      return;
    case 'F':
      rule_file_news(line, length);
      return;
    case 'C':
      rule_block_end(line, length) || rule_plaza(line, length);
      return;
    case ' ':
    case '-':
    case 'n':
    case 'O':
    case 'o':
      rule_block_end(line, length);
      return;
    case 'I':
      rule_access(line, length) || rule_roster(line, length) || rule_profile(line, length);
      return;
    default:
      return;
  }
}

// The first active counter, in priority order, handles the line and is
// raised by one; a line that no block owns is dropped.
void copy_line(const char* line, int length) {
  if (parser.board_line > 0) {
    board_article_line(line, length);
    parser.board_line = raise_line(parser.board_line);
  } else if (parser.mail_line > 0) {
    mail_line_step(line, length);
    parser.mail_line = raise_line(parser.mail_line);
  } else if (parser.access_line > 0) {
    access_line_step(line, length);
    parser.access_line = raise_line(parser.access_line);
  } else if (parser.roster_line > 0) {
    roster_line_step(line, length);
    parser.roster_line = raise_line(parser.roster_line);
  } else if (parser.plaza_line > 0) {
    plaza_line_step(line, length);  // may end the listing
    if (parser.plaza_line > 0) parser.plaza_line = raise_line(parser.plaza_line);
  } else if (parser.profile_line > 0) {
    profile_line_step(line, length);
    parser.profile_line = raise_line(parser.profile_line);
  } else if (parser.chat_line > 0) {
    chat_line_step(line, length);
    parser.chat_line = raise_line(parser.chat_line);
  } else if (parser.files_line > 0) {
    files_line_step(line, length);
    parser.files_line = raise_line(parser.files_line);
  }
}
