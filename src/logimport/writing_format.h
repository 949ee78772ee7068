// The stored forms of the member's own writings: the writing file (five
// header lines, then the body) and its blocks in the upload file.  The
// compose writers write them, the reload reads the upload file back into
// writing files; every text of these two formats lives here.
#pragma once
#include <string>

struct DosFile;
struct DateTime;

// ---- writing files ---------------------------------------------------

// "ｾｸｼｮﾝ名 : §<board name> (#<board, 3 digits>)", without a line feed.
std::string board_section_line(const char* board_name, int board);
// The section line of a private mail, without a line feed.
extern const char MAIL_SECTION_LINE[];

// Header lines 2 to 4 after the section line (its line feed included):
// the sender line with the writing's number (and the board, unless
// board < 0), the date line (nullptr: the undated "@@/@@/@@ @@:@@:@@"),
// and "Subject : ", left open for the subject.
void write_writing_header_rest(DosFile* out, int number, int board, const DateTime* date);

// The kinds whose whole header is fixed: section and subject text, and
// the text of their title line.
struct FixedWritingKind {
  int type_code;
  const char* section;     // of the section line
  const char* subject;     // of the subject line
  const char* title_text;  // the title record's text
};
// The fixed kind of a type code (profile, handle, memo, Common Plaza);
// nullptr for the others.
const FixedWritingKind* fixed_writing_kind(int type_code);
// Its five header lines (the empty fifth one included); date nullptr
// for an undated header.
void write_fixed_header(DosFile* out, const FixedWritingKind& kind, int number,
                        const DateTime* date);
// A deletion request after its section line: header lines 2 to 5 and
// its one body line.
void write_delete_request_rest(DosFile* out, int number, int board, int article,
                               const DateTime* date);
// The subject a reply without one is given in its writing file.
extern const char PLAIN_REPLY_SUBJECT[];

// The title texts of board writings (the article number as the host
// shows it, four columns) and of mail: a 17-byte kind field, then text.
std::string post_title(int board, const std::string& subject);
std::string reply_title(int board, const std::string& article, const std::string& subject);
std::string plain_reply_title(int board, const std::string& article);
std::string delete_request_title(int board, const std::string& article);
extern const char MAIL_TITLE_KIND[];  // " MAIL            "
// The article number of a title as the reload writes it ("%4d").
std::string title_article_text(int article);
// The start of a reply's subject line in its writing file.
std::string reply_subject_head(int article);

// ---- the upload file -------------------------------------------------

// The lines of one block, LF text.  A board post or reply, a profile, a
// Common Plaza entry and a deletion request end with their trailer; a
// handle change and a memo are one command line each per body line.
void write_post_command(DosFile* up, int board, const char* subject);
void write_reply_command(DosFile* up, int board, int article, const char* subject);
void write_mail_command(DosFile* up, const char* recipient_line, const char* subject);
void write_delete_command(DosFile* up, int board, int article);
void write_handle_command(DosFile* up, const char* line);
void write_memo_command(DosFile* up, const char* line);
extern const char PROFILE_COMMAND[];  // "PWN\n"
extern const char PLAZA_COMMAND[];    // "G\n"
extern const char HANDLE_COMMAND[];   // "IH\n"
extern const char MEMO_COMMAND[];     // "\\\n"
extern const char MAIL_COMMAND[];     // "ME|"
// The lines after a kind's body, each ending in a line feed, the last
// one nullptr.  The text ends at "//"; "W", "0" and "Q" are the
// host's confirmations.
extern const char* const BOARD_TRAILER[];
extern const char* const MAIL_TRAILER[];
extern const char* const PROFILE_TRAILER[];
extern const char* const PLAZA_TRAILER[];
extern const char* const DELETE_TRAILER[];  // after the deletion command
// Writes a trailer.
void write_trailer(DosFile* up, const char* const* trailer);
// The line that confirms a block's subject: "Y\n".
extern const char CONFIRM_LINE[];
// The lines of a trailer after its first `line`: where the reload finds
// them at a block's end (nullptr when the trailer has no such line).
const char* const* trailer_after(const char* const* trailer, const char* line);
