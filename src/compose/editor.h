// The edit cycle's inner pieces, shared by the board, mail and other
// writing kinds: the editor's argument list, the terminal-encoding
// conversion of the edit text, and the small steps every composition
// repeats (edit text, writing stage, header, subject, body, signature).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeset.h"

#include "core/settings.h"

struct DosFile;
struct RecordNode;
struct NetDefinition;

// ---- the editor program -------------------------------------------------

// The editor program's command: the EDITOR key, or when the
// configuration has none, $VISUAL, then $EDITOR; "" when none is set.
// *from (when given) names where it came from ("EDITOR", "VISUAL",
// "$EDITOR").
std::string editor_command(const char** from = nullptr);

// The editor's arguments: EDITOR (editor_command), OP1, the second argument and the edit
// text path joined as a DOS command tail would join them and split on
// blanks.  A blank second argument adds nothing; a file name there and
// the edit text path stay one argument each.  Empty when EDITOR is blank.
std::vector<std::string> editor_arguments(const char* edit_path,
                                          const char* second_argument);

// ---- terminal encoding --------------------------------------------------

// The character set the edit text is handed over in: the screen's,
// UTF-8 ("" would hand over the Shift_JIS bytes as they are).
std::string editor_codeset();
// "NAME=value" entries the editor's environment gets so that it works in
// that character set (LC_CTYPE=C.UTF-8 under a locale that is not UTF-8).
std::vector<std::string> editor_environment();
// The conversions themselves (sjis_to_codeset, codeset_to_sjis) are
// platform/codeset.h's.

// One line of a text as it was handed to the editor.
struct EditLine {
  std::string sjis;              // the stored bytes, line end left off
  std::u32string chars;          // its characters (geta for a broken byte)
  std::u32string seen;           // what the editor was shown of them
  std::vector<uint32_t> starts;  // where each character starts, and the end
};
// A whole text handed to the editor, remembered so that what the member
// leaves alone gets its own bytes back.
struct EditOrigin {
  std::string stored;  // the file's bytes before the hand-over
  bool existed = true;  // false: there was no file
  std::vector<EditLine> lines;
};
// The edited text on its way back.
struct TakenText {
  std::string sjis;         // Shift_JIS with CR LF, as it is to be stored
  int replaced = 0;         // characters Shift_JIS has no form for
  int broken_line = 0;      // first line that reads in no set (from 1)
  bool read_as_sjis = false;  // the editor saved Shift_JIS
};

// Stored Shift_JIS text (CR LF) for the editor: LF line ends, the
// locale's character set ("" keeps the bytes), remembered in *origin.
std::string sjis_to_editor_text(std::string_view stored, const char* codeset,
                                EditOrigin* origin);
// The editor's text back to stored Shift_JIS.  Lines and characters the
// member did not change keep the bytes in origin (may be null); new text
// gets the codes the machine kind expects.  Text that is not in the
// locale's set but is Shift_JIS is read as Shift_JIS; text that is
// neither gives broken_line and no text.  NUL bytes are left out.
TakenText editor_text_to_sjis(std::string_view text, const char* codeset,
                              const EditOrigin* origin, MachineType kind);

// The same on the files.  A file is never rewritten in place: the new
// bytes are written beside it and take its name, so a failure leaves it
// as it was.
bool hand_file_to_editor(const char* path, const char* codeset,
                         EditOrigin* origin);
enum class Take {
  DONE,    // the file holds the Shift_JIS text
  BROKEN,  // not readable; file left as the editor did
  FAILED,  // could not be read or replaced; untouched
};
Take take_file_from_editor(const char* path, const char* codeset,
                          const EditOrigin* origin, MachineType kind,
                          TakenText* taken);
// Puts a file's bytes back as they were before the hand-over.
bool restore_file(const char* path, const EditOrigin& origin);

// ---- edit cycle steps ---------------------------------------------------

// Creates the edit text anew; tells the member and returns nullptr when
// the temporary directory refuses it.  A text left by an earlier
// composition is offered back first; taken back, it stays as the
// editor's text and the file returned swallows the prepared text.
DosFile* create_edit_text();

// ---- an edit text that was never saved ----------------------------------

// Where a prepared text goes when the member took a left text back
// (removed with the edit text).
std::string prepared_aside_path();
// true when rukotmp.rkd holds a text (left by an earlier composition).
bool edit_text_left();
// At start: tells the member that such a text waits.
void tell_edit_text_left();
// The editor is about to get the text in `codeset` ("" for Shift_JIS).
void note_edit_text_codeset(const std::string& codeset);
// The text is Shift_JIS again.
void clear_edit_text_codeset();
// A writing could not be saved after the editor ran: the edit text
// stays (finish_edit_text leaves it) for the next composition.
void keep_edit_text_after_failure();
// true once after keep_edit_text_after_failure.
bool edit_text_kept();

enum class EditRound {
  READY,      // *edit is open on the edited text
  ABANDONED,  // editor failed or text unreadable
  DECLINED,   // member did not want to keep it
};
// Runs the editor on the edit text (the second argument " "), reopens
// the edited text and, when ask_save is set, asks whether to keep it.
// On EditRound::DECLINED the edit text has already been removed.
EditRound edit_round(int page, bool ask_save, DosFile** edit);

// Reads the first edited line (the subject) into buf; the rest of an
// overlong line is skipped.  false when the edited text has no line.
bool read_subject_line(DosFile* edit, char* buf, int size);
// The subject as stored: the line's bytes up to its line feed, at most
// SUBJECT_MAX, never ending inside a double-byte character.
std::string take_subject(const char* line);
// Copies every further edited line into the writing: a line equal to
// SIGMARK becomes the expanded SIGNAME, any other is a body line.
// Returns how many lines were read.
int copy_edited_body(DosFile* edit, DosFile* out, const NetDefinition* net);
// The lines of the body copied last that hold more than a line feed: 0
// when the member left only empty lines under the subject.
extern int edited_body_text_lines;

// The writing is written to a stage file first and moved over its real
// name only once it is complete, so that a refused or failed write never
// spoils an existing writing.  nullptr (member told) when refused.
DosFile* open_writing_stage();
// Closes the stage and moves it to path; false (member told, stage
// removed) when a write failed.
bool commit_writing_stage(DosFile* out, const char* path);
// Closes and removes the stage.
void discard_writing_stage(DosFile* out);

// Reads the clock into compose_time() and writes header lines 1 to 4 up
// to "Subject : "; board < 0 leaves the board number off line 2.
void write_writing_header(DosFile* out, std::string_view section_line,
                          int number, int board);

// temp_directory + the writing's file name: kind 0 "ruko%03d.rkd", kind 2
// the recipient file "ruko%03d.id".
std::string writing_path(int number, int kind);

// The message for a subject left empty, with a key press.
void tell_empty_subject();
// The message for an edit that emptied a writing (the old one stays).
void tell_edit_kept();

// ---- article lines ------------------------------------------------------

// An article's lines are display pieces of at most 80 columns; a piece
// without a line feed continues on the next.  Text line n (from 1) put
// back together, its line feed included; "" when the article is shorter.
std::string article_line(RecordNode* lines, int n);
// The first display piece of text line 6, where the body begins.
RecordNode* body_start(RecordNode* lines);
// One display piece's text.
const char* piece_text(RecordNode* node);
// Decimal number at byte column of text (leading blanks skipped); 0 when
// the text is shorter or holds no number there.
int number_at(const std::string& text, int column);
// The article number on a host article's sender line (line 2): the
// first number at or after byte 43, where it stands unless a handle
// longer than eight bytes pushed it to the right.
int sender_article_number(const std::string& line);
// The same as the four columns a title shows (bytes 43 to 46 of a line
// of the usual layout).
std::string sender_article_text(const std::string& line);
// The writing number an own writing's line 2 carries (bytes 32 to 35).
int writing_number_of(RecordNode* lines);
// Line 1 from its first byte through its first ")", or the whole line
// (without its line feed) when it has none.
std::string section_line_of(RecordNode* lines);
// Quotes body lines 6 on: a line starting with a line feed is left out,
// every other gets the RES prefix; each display piece becomes a quoted
// line of its own.
void write_quoted_body(DosFile* edit, RecordNode* lines);
// Copies body lines 6 on unchanged, which puts a writing's body back.
void write_copied_body(DosFile* edit, RecordNode* lines);
// "\n\n\n" and SIGMARK, when SIGMARK is set.
void write_signature_block(DosFile* edit);
// Looks the sender of line 2 up (ID at byte 10, handle at byte 20) and
// copies ID and handle out; a stand-alone record is released at once.
void find_sender(RecordNode* lines, std::string& id, std::string& handle);
