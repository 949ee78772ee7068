// Recognising the host's output: the dispatch rules that start and end
// blocks, and the copy step that hands every line to the block owning it.
#include <cctype>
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

namespace {

// Sets every line counter to 0 except those named in keep.
void reset_counters(unsigned keep) {
  if (!(keep & KEEP_BOARD)) parser.board_line = 0;
  if (!(keep & KEEP_MAIL)) parser.mail_line = 0;
  if (!(keep & KEEP_ACCESS)) parser.access_line = 0;
  if (!(keep & KEEP_ROSTER)) parser.roster_line = 0;
  if (!(keep & KEEP_PLAZA)) parser.plaza_line = 0;
  if (!(keep & KEEP_PROFILE)) parser.profile_line = 0;
  if (!(keep & KEEP_CHAT)) parser.chat_line = 0;
  if (!(keep & KEEP_FILES)) parser.files_line = 0;
}

void reset_flags() {
  parser.news_listing = false;
  parser.file_listing = false;
}

// The fixed texts the rules look for at the start of a line.  Each is
// written here once; the rules name them, and the first-byte filter of
// dispatch_line is built from the same table, so that no rule can be
// left out of it.
enum LineText {
  READ_SUBJECTS,
  MAIL_STACKS,
  DIRECTIVE_PROMPT,
  READ_PROMPT,
  SELECT_PROMPT,
  MAIL_PROMPT,
  PROFILE_PROMPT,
  TOUR_REPORT,
  NEWS_TOUR,
  FILE_NEWS_TOUR,
  CHANNEL_MENU,
  BOARD_MENU,
  DISCONNECTED,
  NO_CARRIER,
  MODEM_OK,
  ACCESS_HEADING,
  ROSTER_HEADING,
  PLAZA_HEADING,
  PROFILE_HEADING,
  CHAT_HEADING,
  LINE_TEXT_COUNT
};

struct LineTextEntry {
  const char* text;
  int length;
  bool any_case;  // ASCII case ignored
};

#define TEXT(s) s, static_cast<int>(sizeof(s) - 1)

constexpr LineTextEntry LINE_TEXTS[] = {
    {TEXT("Read subjects:"), false},
    {TEXT("Mail stacks:"), false},
    {TEXT("DIRECTIVE :"), false},
    {TEXT("[RET]:次へ L:今の P:戻る R:ﾚｽ "), false},
    {TEXT("SELECT : ("), false},
    {TEXT("MAIL (N,T,R,K,F,L,E,H,nn,?,0) >"), false},
    {TEXT("ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) >"), false},
    {TEXT("#"), false},
    {TEXT("NEWS :日付指定"), false},
    {TEXT("FILE NEWS :日付指定"), false},
    {TEXT("Ch."), false},
    {TEXT(" Board/Mail --------------  "), false},
    {TEXT("--- Disconnected ---"), false},
    {TEXT("NO CARRIER"), true},
    {TEXT("OK"), true},
    {TEXT("ID       Handle   Ch  Baud/ptcl "), false},
    {TEXT("ID       Handle   Lastdate Lasttime"), false},
    {TEXT("Common plaza\n"), false},
    {TEXT("ID / Handle_name  : "), false},
    {TEXT("["), false},
};
static_assert(sizeof LINE_TEXTS / sizeof LINE_TEXTS[0] == LINE_TEXT_COUNT,
              "one text per LineText");

// true when the line begins with the text.
bool line_is(const char* line, int length, LineText t) {
  const LineTextEntry& e = LINE_TEXTS[t];
  return e.any_case ? starts_with_nocase(line, length, e.text, e.length)
                    : starts_with(line, length, e.text, e.length);
}

// A "#" report line of the unread tour or of the file tour: longer than
// 50 bytes (line feed counted), "#" first, and the given result text from
// byte 48 to the end of the line.
bool is_tour_report(const char* line, int length, const char* result) {
  return length > 50 && line_is(line, length, TOUR_REPORT) &&
         std::strcmp(line + 48, result) == 0;
}

// The host prompts that end whatever block was being read.
bool is_prompt(const char* line, int length) {
  return line_is(line, length, DIRECTIVE_PROMPT) || line_is(line, length, READ_PROMPT) ||
         line_is(line, length, SELECT_PROMPT) || line_is(line, length, MAIL_PROMPT) ||
         line_is(line, length, PROFILE_PROMPT);
}

// Menus, the end of a listing and the end of the connection.
bool is_block_end(const char* line, int length) {
  return line_is(line, length, CHANNEL_MENU) || line_is(line, length, BOARD_MENU) ||
         line_is(line, length, DISCONNECTED) || line_is(line, length, NO_CARRIER) ||
         line_is(line, length, MODEM_OK);
}

// The announcement that someone entered the chat room: "[" time "]" at
// bytes 0 and 9, and exactly "is chat room in." from byte 20.
bool is_chat_heading(const char* line, int length) {
  static const char tail[] = "is chat room in.\n";
  return length == 20 + static_cast<int>(sizeof tail - 1) &&
         line_is(line, length, CHAT_HEADING) && line[9] == ']' &&
         std::memcmp(line + 20, tail, sizeof tail - 1) == 0;
}

// The first bytes of the texts above (both cases where case is ignored);
// a line starting with any other byte, as most body lines do, matches no
// rule but the mail section's, which dispatch_line checks by itself.
struct RuleStarts {
  bool byte[256] = {};
  RuleStarts() {
    for (const LineTextEntry& e : LINE_TEXTS) {
      auto first = static_cast<unsigned char>(e.text[0]);
      byte[first] = true;
      if (e.any_case && first < 0x80) {
        byte[static_cast<unsigned char>(std::tolower(first))] = true;
        byte[static_cast<unsigned char>(std::toupper(first))] = true;
      }
    }
  }
};
const RuleStarts rule_starts;

}  // namespace

// Tests the rules in their order; the first that matches resets the
// counters it names and acts.  A line that matches none changes nothing.
void dispatch_line(const char* line, int length) {
  if (length == 0) return;
  if (!rule_starts.byte[static_cast<unsigned char>(line[0])] &&
      !(parser.mail_section_length && line[0] == parser.mail_section[0]))
    return;
  if (line_is(line, length, READ_SUBJECTS)) {
    reset_counters(KEEP_BOARD);
    parser.file_listing = false;
    parser.section_held = false;
    parser.board_line = open_article() ? 1 : 0;
    return;
  }
  if (line_is(line, length, MAIL_STACKS)) {
    reset_counters(KEEP_MAIL);
    reset_flags();
    parser.mail_line = open_article() ? 1 : 0;
    return;
  }
  if (parser.mail_section_length &&
      starts_with(line, length, parser.mail_section,
                  static_cast<int>(parser.mail_section_length))) {
    reset_counters(KEEP_MAIL);
    reset_flags();
    // The section line is the third line of a mail block.  Below that it
    // belongs to the mail "Mail stacks:" opened; past it, a mail already
    // has its title line, so this section line starts the next one.
    if (parser.mail_line == 0 || parser.mail_line > 3) {
      if (!open_article()) {
        parser.mail_line = 0;
        return;
      }
    }
    parser.mail_line = 3;
    return;
  }
  if (is_prompt(line, length)) {
    reset_counters(KEEP_CHAT);
    parser.file_listing = false;
    return;
  }
  if (!parser.file_listing &&
      (is_tour_report(line, length, "検索中 ...\n") ||
       is_tour_report(line, length, "新しい ﾒｯｾｰｼﾞはありません\n"))) {
    reset_counters(KEEP_NONE);
    parser.file_listing = false;
    if (parser.news_listing) learn_board(line);
    return;
  }
  if (line_is(line, length, NEWS_TOUR)) {
    reset_counters(KEEP_NONE);
    parser.file_listing = false;
    parser.news_listing = true;
    return;
  }
  if (line_is(line, length, FILE_NEWS_TOUR)) {
    reset_counters(KEEP_NONE);
    parser.file_listing = true;
    return;
  }
  if (parser.file_listing && is_tour_report(line, length, "検索中 ... \n")) {
    start_files_listing(line);
    return;
  }
  if (is_block_end(line, length)) {
    reset_counters(KEEP_NONE);
    reset_flags();
    return;
  }
  if (line_is(line, length, ACCESS_HEADING)) {
    reset_counters(KEEP_ACCESS);
    reset_flags();
    start_access_listing();
    return;
  }
  if (line_is(line, length, ROSTER_HEADING)) {
    reset_counters(KEEP_ROSTER);
    reset_flags();
    parser.roster_line = 1;
    return;
  }
  if (line_is(line, length, PLAZA_HEADING)) {
    reset_counters(KEEP_PLAZA | KEEP_PROFILE);
    reset_flags();
    start_plaza_listing();
    return;
  }
  if (line_is(line, length, PROFILE_HEADING)) {
    reset_counters(KEEP_PROFILE);
    reset_flags();
    start_profile(line, length);
    return;
  }
  if (is_chat_heading(line, length)) {
    reset_counters(KEEP_CHAT);
    reset_flags();
    start_chat_log();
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
