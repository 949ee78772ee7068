// Writings: the editor cycle, every kind of writing, cutting and the
// upload file.
#pragma once

struct RecordNode;
struct NetDefinition;
struct DosFile;

constexpr int SUBJECT_MAX = 60;
constexpr int PLAZA_CHUNK_LINES = 10;

int run_editor(const char* edit_path, const char* second_argument, int page);
void expand_template(DosFile* out, const char* tmpl, int board,
                     int article_number, const char* id, const char* handle,
                     int clock_flag);
void report_temp_unwritable();

// The writings compose_board_writing makes: new ones (NEW_POST to
// BULK_POST) and rewrites of an own writing.
enum class BoardWritingMode {
  NEW_POST = 0,           // a new post on board
  POST_FROM_ARTICLE = 1,  // a new post on the board of the article on screen
  QUOTING_POST = 2,       // a post on board quoting the article
  REPLY = 3,              // a reply to the article
  BULK_POST = 4,          // a post quoting every marked article
  EDIT_POST = 5,          // edits of an own new post, plain reply, reply
  EDIT_PLAIN_REPLY = 6,
  EDIT_REPLY = 7,
  MOVE_POST = 8,          // moves of an own new post, plain reply, reply to board
  MOVE_PLAIN_REPLY = 9,
  MOVE_REPLY = 10,
};

void compose_board_writing(NetDefinition* net, RecordNode* current,
                           RecordNode* lines, int board,
                           const char* board_name, BoardWritingMode mode);
void write_bulk_quotes(DosFile* edit, NetDefinition* net);

// The mails compose_mail makes: new ones to the marked members (up to
// NEW_MAIL) and the edit of an own mail.
enum class MailMode {
  REPLY_TO_MAIL = 0,      // a reply to the mail on screen
  TO_AUTHOR = 1,          // to the author of the article on screen
  ABOUT_MARKED = 2,       // quoting every marked article
  NEW_MAIL = 3,           // from nothing
  EDIT_MAIL = 4,          // an own mail rewritten
};

void compose_mail(NetDefinition* net, RecordNode* current, RecordNode* lines,
                  MailMode mode);
// At most this many recipients a mail.
constexpr int MAX_MAIL_RECIPIENTS = 16;
// Shows the recipients of the own mail on screen; E lets the member mark
// them again through choose (the member menu, which the reader passes:
// it lies above this layer), which returns true when the marks are to be
// kept.
void change_mail_recipients(NetDefinition* net, RecordNode* current,
                            RecordNode* lines,
                            bool (*choose)(NetDefinition* net, RecordNode* current));

// Common Plaza entries: typed from nothing, from the roster on screen,
// or an own entry edited.
enum class PlazaMode { NEW = 0, FROM_ROSTER = 1, EDIT = 2 };
void submit_plaza_entry(RecordNode* current, RecordNode* lines, PlazaMode mode);
void request_article_deletion(RecordNode* lines, int board);
// Handle changes and memos, new or an own one edited.
enum class HandleMemoMode { NEW_HANDLE = 0, NEW_MEMO = 1, EDIT_HANDLE = 2, EDIT_MEMO = 3 };
void submit_handle_or_memo(RecordNode* current, RecordNode* lines, HandleMemoMode mode);
// Profiles, new or an own one edited.
enum class ProfileMode { NEW = 0, EDIT = 1 };
void submit_profile(RecordNode* current, RecordNode* lines, ProfileMode mode);

void cut_articles(NetDefinition* net);
void edit_cut_file_name(char* name);
// The cut-file name buffer: eight bytes, a dot, three bytes, a zero.
constexpr int CUT_NAME_BUFFER = 14;
// The longest cut file path.
constexpr int CUT_PATH_MAX = 79;

void write_upload_file(NetDefinition* net);
// Removes the import's work files (article file, handle file, title
// index) once their writings have been delivered.
void remove_work_files();

// Pieces of the edit cycle shared by every kind of writing.
struct DateTime;
// The time stamp of the writing being saved (filled by read_date_time
// when the writing file is opened; expand_template's clock macros use it).
DateTime& compose_time();
// temp_directory + "rukotmp.rkd".
const char* edit_text_path();
// Closes the edit text file (when open) and deletes it and rukotmp.bak.
void finish_edit_text(DosFile* edit);
// false (after telling the member) when no further writing number fits
// the writing file names.
bool writing_number_available();
// Commits a new writing: sequence_counter + 1, writing_counter + 1, and a
// title record of the given type and text appended at the tail (board
// 500, offset 0, file name of writing `number`).  Returns the new node.
RecordNode* append_writing_title(int type_code, const char* title_text,
                                 int number);

// Writing files of the member-data submissions.
//
// A writing being saved: its text goes to the shared stage file and
// takes the writing's name only when complete.
struct WritingDraft {
  DosFile* file;
  int number;
  char path[280];
};
// Opens the stage for writing `number`; false (member told) when the
// temporary directory refuses it.
bool open_writing_draft(WritingDraft& draft, int number);
// Puts the complete writing in place; false (member told, an old writing
// untouched) when any write failed.
bool commit_writing_draft(WritingDraft& draft);
// The number of the writing shown in `lines` (bytes 32 to 35 of its
// second line); the current title's file name when that is unreadable.
int shown_writing_number(RecordNode* lines, RecordNode* current);
// The expanded-memory page of the current title (-1 when none).
int title_page(RecordNode* current);

// Sends writings that an earlier title list could not put into the
// upload file (its title index is still there) before an import makes
// new work files.  false when they are still pending: then the import
// must not run, or it would overwrite them.
bool send_left_writings(NetDefinition* net);
