// Recognising the host's output: the dispatch rules that start and end
// blocks, and the copy step that hands every line to the block owning it.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>

#include "logimport/line_prefix.h"
#include "logimport/parser_state.h"

ParserState parser;

// Every counter and flag back to 0, the files forgotten; called when an
// import starts.
void reset_parser_state() { std::memset(&parser, 0, sizeof parser); }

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
// written here once; the rules name them, and which rules a line's first
// byte can reach is worked out from the same table, so that no rule can
// be left out of that choice.
enum LineText {
  READ_SUBJECTS,
  MAIL_STACKS,
  SECTION_HEAD,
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

#define TEXT(s, any_case) make_prefix(s, static_cast<int>(sizeof(s) - 1), any_case)

constexpr LinePrefix LINE_TEXTS[] = {
    TEXT("Read subjects:", false),
    TEXT("Mail stacks:", false),
    TEXT("ｾｸｼｮﾝ名 : ", false),
    TEXT("DIRECTIVE :", false),
    TEXT("[RET]:次へ L:今の P:戻る R:ﾚｽ ", false),
    TEXT("SELECT : (", false),
    TEXT("MAIL (N,T,R,K,F,L,E,H,nn,?,0) >", false),
    TEXT("ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) >", false),
    TEXT("#", false),
    TEXT("NEWS :日付指定", false),
    TEXT("FILE NEWS :日付指定", false),
    TEXT("Ch.", false),
    TEXT(" Board/Mail --------------  ", false),
    TEXT("--- Disconnected ---", false),
    TEXT("NO CARRIER", true),
    TEXT("OK", true),
    TEXT("ID       Handle   Ch  Baud/ptcl ", false),
    TEXT("ID       Handle   Lastdate Lasttime", false),
    TEXT("Common plaza\n", false),
    TEXT("ID / Handle_name  : ", false),
    TEXT("[", false),
};
static_assert(sizeof LINE_TEXTS / sizeof LINE_TEXTS[0] == LINE_TEXT_COUNT,
              "one text per LineText");

// A "#" report line of the unread tour or of the file tour: longer than
// 50 bytes (line feed counted) and the given result text from byte 48 to
// the end of the line (the "#" is the rule's text).
bool is_tour_report(const char* line, int length, const char* result) {
  return length > 50 && std::strcmp(line + 48, result) == 0;
}

// ---- what a line must show beyond its text --------------------------------

// The whole section line of this net's mail (it begins with the section
// head like every section line).
bool is_mail_section(const char* line, int length) {
  int n = static_cast<int>(parser.mail_section_length);
  return n && length >= n && std::memcmp(line, parser.mail_section, n) == 0;
}

bool is_unread_tour_report(const char* line, int length) {
  return !parser.file_listing && (is_tour_report(line, length, "検索中 ...\n") ||
                                  is_tour_report(line, length, "新しい ﾒｯｾｰｼﾞはありません\n"));
}

bool is_library_line(const char* line, int length) {
  return parser.file_listing && is_tour_report(line, length, "検索中 ... \n");
}

// Someone entered the chat room: "[" time "]" at bytes 0 and 9, and
// exactly "is chat room in." from byte 20.
bool is_chat_heading(const char* line, int length) {
  static const char tail[] = "is chat room in.\n";
  return length == 20 + static_cast<int>(sizeof tail - 1) && line[9] == ']' &&
         std::memcmp(line + 20, tail, sizeof tail - 1) == 0;
}

// The modem's answer after a hang-up is a line of its own: "OK" in
// either case, blanks after it at most.  A line that merely begins with
// OK ("OK、…", "Okay") is text.
bool is_modem_answer(const char* line, int length) {
  for (int i = 2; i < length; ++i) {
    char c = line[i];
    if (c == ' ' || c == '\t') continue;
    if (c == '\n' && i == length - 1) continue;
    return false;
  }
  return true;
}

// ---- what each rule does ----------------------------------------------------

void act_read_subjects(const char*, int) {
  reset_counters(KEEP_BOARD);
  parser.file_listing = false;
  parser.board_line = open_article() ? 1 : 0;
}

void act_mail_stacks(const char*, int) {
  reset_counters(KEEP_MAIL);
  reset_flags();
  parser.mail_line = open_article() ? 1 : 0;
}

void act_mail_section(const char*, int) {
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
}

// The host prompts end whatever block was being read.
void act_prompt(const char*, int) {
  reset_counters(KEEP_CHAT);
  parser.file_listing = false;
}

void act_tour_report(const char* line, int length) {
  reset_counters(KEEP_NONE);
  parser.file_listing = false;
  if (parser.news_listing) learn_board(line, length);
}

void act_news(const char*, int) {
  reset_counters(KEEP_NONE);
  parser.file_listing = false;
  parser.news_listing = true;
}

void act_file_news(const char*, int) {
  reset_counters(KEEP_NONE);
  parser.file_listing = true;
}

void act_library(const char* line, int) { start_files_listing(line); }

// Menus, the end of a listing and the end of the connection.
void act_block_end(const char*, int) {
  reset_counters(KEEP_NONE);
  reset_flags();
}

void act_access(const char*, int) {
  reset_counters(KEEP_ACCESS);
  reset_flags();
  start_access_listing();
}

void act_roster(const char*, int) {
  reset_counters(KEEP_ROSTER);
  reset_flags();
  parser.roster_line = 1;
}

void act_plaza(const char*, int) {
  reset_counters(KEEP_PLAZA | KEEP_PROFILE);
  reset_flags();
  start_plaza_listing();
}

void act_profile(const char* line, int length) {
  reset_counters(KEEP_PROFILE);
  reset_flags();
  start_profile(line, length);
}

void act_chat(const char*, int) {
  reset_counters(KEEP_CHAT);
  reset_flags();
  start_chat_log();
}

// ---- the rules ------------------------------------------------------------

// One rule: it matches a line that begins with one of its texts and, when
// `also` is given, passes it; then `act` runs.
struct Rule {
  LineText texts[5];
  int text_count;
  bool (*also)(const char* line, int length);
  void (*act)(const char* line, int length);
};

// In the order they are tested.
const Rule RULES[] = {
    {{READ_SUBJECTS}, 1, nullptr, act_read_subjects},
    {{MAIL_STACKS}, 1, nullptr, act_mail_stacks},
    {{SECTION_HEAD}, 1, is_mail_section, act_mail_section},
    {{DIRECTIVE_PROMPT, READ_PROMPT, SELECT_PROMPT, MAIL_PROMPT, PROFILE_PROMPT}, 5, nullptr,
     act_prompt},
    {{TOUR_REPORT}, 1, is_unread_tour_report, act_tour_report},
    {{NEWS_TOUR}, 1, nullptr, act_news},
    {{FILE_NEWS_TOUR}, 1, nullptr, act_file_news},
    {{TOUR_REPORT}, 1, is_library_line, act_library},
    {{CHANNEL_MENU, BOARD_MENU, DISCONNECTED, NO_CARRIER}, 4, nullptr, act_block_end},
    {{MODEM_OK}, 1, is_modem_answer, act_block_end},
    {{ACCESS_HEADING}, 1, nullptr, act_access},
    {{ROSTER_HEADING}, 1, nullptr, act_roster},
    {{PLAZA_HEADING}, 1, nullptr, act_plaza},
    {{PROFILE_HEADING}, 1, nullptr, act_profile},
    {{CHAT_HEADING}, 1, is_chat_heading, act_chat},
};
constexpr int RULE_COUNT = sizeof RULES / sizeof RULES[0];

// For every first byte, the texts that begin with it (both cases where
// case is ignored) with their rules, in the order the rules and their
// texts are tested; most body lines start with a byte that no text has.
// The entries of one byte lie side by side, each with what its test
// and its rule need, so that a line's tests read one short run.
struct TextsByFirstByte {
  struct Entry {
    int length;
    uint8_t rule;
    const LinePrefix* text;
    bool (*also)(const char* line, int length);
    void (*act)(const char* line, int length);
  };
  static constexpr int MOST = 2 * LINE_TEXT_COUNT;  // every text under two first bytes at most
  uint8_t count[256] = {};
  uint8_t start[256] = {};
  Entry entries[MOST] = {};
  TextsByFirstByte() {
    int used = 0;
    for (int byte = 0; byte < 256; ++byte) {
      start[byte] = static_cast<uint8_t>(used);
      for (int r = 0; r < RULE_COUNT; ++r) {
        for (int i = 0; i < RULES[r].text_count; ++i) {
          const LinePrefix& p = LINE_TEXTS[RULES[r].texts[i]];
          auto first = static_cast<unsigned char>(p.text[0]);
          bool begins = first == byte;
          if (p.any_case && first < 0x80)
            begins |= std::tolower(first) == byte || std::toupper(first) == byte;
          if (!begins) continue;
          entries[used++] =
              Entry{p.length, static_cast<uint8_t>(r), &p, RULES[r].also, RULES[r].act};
          count[byte]++;
        }
      }
    }
  }
};
const TextsByFirstByte texts_by_first_byte;

}  // namespace

// Builds the section line that announces a mail on this net: the
// section head and MAILSEC.
void set_mail_section(const char* mailsec) {
  parser.mail_section[0] = '\0';
  parser.mail_section_length = 0;
  if (!mailsec || !mailsec[0]) return;
  const LinePrefix& head = LINE_TEXTS[SECTION_HEAD];
  size_t room = sizeof parser.mail_section - 1;
  size_t n = static_cast<size_t>(head.length);
  std::memcpy(parser.mail_section, head.text, n);
  size_t m = strnlen(mailsec, room - n);
  std::memcpy(parser.mail_section + n, mailsec, m);
  parser.mail_section[n + m] = '\0';
  parser.mail_section_length = n + m;
}

// Tests the rules in their order; the first that matches resets the
// counters it names and acts.  A line that matches none changes nothing.
// A rule matches when the line begins with one of its texts and passes
// the rule's further test; its texts are tried in their order and the
// first that the line begins with decides.  Only the texts the line's
// first byte can begin are tried.
void dispatch_line(const char* line, int length) {
  if (length == 0) return;
  auto first = static_cast<unsigned char>(line[0]);
  int n = texts_by_first_byte.count[first];
  if (n == 0) return;
  const TextsByFirstByte::Entry* e = &texts_by_first_byte.entries[texts_by_first_byte.start[first]];
  int decided = -1;  // a rule whose text matched but whose further test failed
  for (int k = 0; k < n; ++k, ++e) {
    if (length < e->length || e->rule == decided || !has_prefix(line, length, *e->text)) continue;
    if (!e->also || e->also(line, length)) {
      e->act(line, length);
      return;
    }
    decided = e->rule;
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

// One clean line: the paging prompt dropped, the dispatch rules, the
// copy step.  A line whose first byte begins none of the rules' texts
// (most lines of an article's body) is neither the prompt nor a
// heading; it goes straight to the block that owns it.
void handle_line(const char* line, int length) {
  if (texts_by_first_byte.count[static_cast<unsigned char>(line[0])] != 0) {
    line = drop_more_prompt(line, length);
    dispatch_line(line, length);
  }
  copy_line(line, length);
}

// After a line of an article's body has gone to rukoart.rkd: the body
// lines that follow it and that need nothing but that copy (no rule can
// start with their first byte, the reader reports nothing in them) join
// the copy where they lie in the log's read buffer, and only the line
// counter of the block learns of them.  The block's later lines (its
// header lines are all behind it) would each have gone the same way.
// Returns how many lines were taken.
int copy_body_lines(DosFile* log) {
  int16_t* counter;
  constexpr int16_t FIRST_BODY_LINE = 8;
  if (parser.board_line >= FIRST_BODY_LINE)
    counter = &parser.board_line;
  else if (parser.board_line <= 0 && parser.mail_line >= FIRST_BODY_LINE)
    counter = &parser.mail_line;
  else
    return 0;
  int taken = dos_run_on(log, parser.article_file, texts_by_first_byte.count, INT_MAX);
  if (taken > 0) {
    int n = *counter + taken;
    *counter = static_cast<int16_t>(n < INT16_MAX ? n : INT16_MAX);
    parser.line_bell = false;
  }
  return taken;
}
