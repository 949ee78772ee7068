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

void compose_board_writing(NetDefinition* net, RecordNode* current,
                           RecordNode* lines, int board,
                           const char* board_name, int mode);
void write_bulk_quotes(DosFile* edit, NetDefinition* net);

void compose_mail(NetDefinition* net, RecordNode* current, RecordNode* lines,
                  int mode);
void change_mail_recipients(NetDefinition* net, RecordNode* current,
                            RecordNode* lines);

void submit_plaza_entry(RecordNode* current, RecordNode* lines, int mode);
void request_article_deletion(RecordNode* lines, int board);
void submit_handle_or_memo(RecordNode* current, RecordNode* lines, int mode);
void submit_profile(RecordNode* current, RecordNode* lines, int mode);

void cut_articles(NetDefinition* net);
void edit_cut_file_name(char* name);

void write_upload_file(NetDefinition* net);
