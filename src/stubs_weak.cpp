// Temporary weak stand-ins so that every part links while the others
// are being written.  Each real definition overrides its stand-in.
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>
#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "logimport/logfind.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "logimport/reload.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/dosfind.h"
#include "platform/emm.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "platform/terminal.h"
#include "reader/actions.h"
#include "reader/article.h"
#include "reader/boardmenu.h"
#include "reader/membermenu.h"
#include "reader/netmenu.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Supplies fallback definitions for functions and global variables from many parts of the program,
// so that it links while some of them are absent. A weak symbol yields to a strong one of the same
// name in another linked object, and that choice falls separately for each symbol. C++ link names
// include the parameter types, so a signature here has to change together with the real one. The
// fallback bodies do no work: value results are zero, null, false or empty, apart from dos_printf,
// and the three functions that end the program abort.
#define W __attribute__((weak))
W int run_editor(const char* edit_path, const char* second_argument, int page) { return {}; }
W void expand_template(DosFile* out, const char* tmpl, int board, int article_number, const char* id, const char* handle, int clock_flag) {}
W void report_temp_unwritable() {}
W void compose_board_writing(NetDefinition* net, RecordNode* current, RecordNode* lines, int board, const char* board_name, int mode) {}
W void write_bulk_quotes(DosFile* edit, NetDefinition* net) {}
W void compose_mail(NetDefinition* net, RecordNode* current, RecordNode* lines, int mode) {}
W void change_mail_recipients(NetDefinition* net, RecordNode* current, RecordNode* lines) {}
W void submit_plaza_entry(RecordNode* current, RecordNode* lines, int mode) {}
W void request_article_deletion(RecordNode* lines, int board) {}
W void submit_handle_or_memo(RecordNode* current, RecordNode* lines, int mode) {}
W void submit_profile(RecordNode* current, RecordNode* lines, int mode) {}
W void cut_articles(NetDefinition* net) {}
W void edit_cut_file_name(char* name) {}
W void write_upload_file(NetDefinition* net) {}
// The result is a reference, so an object has to stand behind it. The local static starts zeroed
// and is the same one on each call, so what one caller writes the next one reads.
W DateTime& compose_time() { static DateTime t{}; return t; }
W const char* edit_text_path() { return {}; }
W void finish_edit_text(DosFile* edit) {}
W bool writing_number_available() { return {}; }
W RecordNode* append_writing_title(int type_code, const char* title_text, int number) { return {}; }
// Returns 0 at once instead of blocking, so a loop that waits for some nonzero key would spin
// without end on it.
W uint16_t get_key(int mode) { return {}; }
W void flush_keyboard() {}
W void reset_keyboard() {}
W void set_stop_key(int mode) {}
W void read_date_time(DateTime& dt) {}
W void stamp_clock(uint16_t& last_second) {}
W void put_text(int x, int y, const char* text, int attr) {}
W void clear_screen() {}
W void clear_span(int first, int last, int y) {}
W void set_cursor_visible(int mode) {}
W int detect_line_count() { return {}; }
W void draw_status_lines() {}
W void show_bar(int x, int y, int width, const char* text, int attr) {}
W void draw_box(int top, int bottom) {}
W int ask_yes_no(int question) { return {}; }
W void wait_any_key() {}
W void park_cursor() {}
W void show_help(int page) {}
// For a variable, the strong definition brings its own storage and starting value, and references
// elsewhere go to that single object. Without one, the null head and tail read as an empty list.
W RecordNode* log_list_head = {};
W RecordNode* log_list_tail = {};
W DosFindRecord log_search = {};
W void collect_logs(const char* pattern, int& count) {}
W bool find_next_log(const char* pattern, int count) { return {}; }
W void free_log_list() {}
W RecordNode* member_table_head = {};
W RecordNode* member_table_tail = {};
W RecordNode* change_list_head = {};
W RecordNode* change_list_tail = {};
W void load_member_table(NetDefinition* net) {}
W void save_member_table(NetDefinition* net) {}
W MemberRecord* parse_member_line(const char* line, int id_column, int handle_column, DosFile* change_file, int* change_count, ChangeRow* rows, int operation) { return {}; }
W void free_member_table() {}
W void free_change_list() {}
W RecordNode* board_list_head = {};
W RecordNode* board_list_tail = {};
W void parse_logs(NetDefinition* net, char* name_buffer) {}
W void sort_board_list() {}
W void free_board_list() {}
W void reload_upload_file(NetDefinition* net, DosFile* title_index) {}
W uint16_t sequence_counter = {};
W uint16_t writing_counter = {};
W void make_outbox_names(char* data_path, char* id_path, int number, int kind) {}
W void write_article_line(DosFile* f, const char* text) {}
W int write_clipped(DosFile* f, int width, const char* text, int stop) { return {}; }
W DosFile* dos_open(const char* path, const char* mode) { return {}; }
W int dos_close(DosFile* f) { return {}; }
// Null without writing to buf: a read loop that runs until null ends before its first pass, and
// buf holds only what the caller had put there.
W char* dos_gets(char* buf, int size, DosFile* f) { return {}; }
W int dos_puts(const char* s, DosFile* f) { return {}; }
W int dos_write(const char* s, int length, DosFile* f) { return {}; }
W int dos_putc(int c, DosFile* f) { return {}; }
// The printf family returns a negative value on an output error, so a caller testing for that sees
// a failed write here, whereas dos_puts and dos_write above report 0.
W int dos_printf(DosFile* f, const char* format, ...) { return -1; }
W long dos_tell(DosFile* f) { return {}; }
W int dos_seek(DosFile* f, long offset) { return {}; }
W bool dos_error(DosFile* f) { return {}; }
W int dos_remove(const char* path) { return {}; }
W int dos_rename(const char* from, const char* to) { return {}; }
W bool dos_find_first(const char* pattern, DosFindRecord* r) { return {}; }
W bool dos_find_next(DosFindRecord* r) { return {}; }
W void dos_find_close(DosFindRecord* r) {}
W bool dos_name_matches(const char* pattern, const char* name) { return {}; }
// False makes the real ems_open return -1 at its first check with ems_handle still -1, and
// src/store/lists.cpp then puts net, member and title records on the heap.
W bool emm_installed() { return {}; }
W int emm_status() { return {}; }
// The version is not written. ems_open passes a variable set to 0 and demands at least 0x40, so it
// gives up here even when emm_installed and emm_status are real and succeed.
W int emm_version(int* version) { return {}; }
W int emm_unallocated_pages(int* free_pages, int* total_pages) { return {}; }
W int emm_allocate(int pages, int* handle) { return {}; }
W int emm_page_frame(uint8_t** frame) { return {}; }
W int emm_set_handle_name(int handle, const char name[8]) { return {}; }
W int emm_map_multiple(int handle, const int (*pairs)[2], int count) { return {}; }
W int emm_reallocate(int handle, int pages) { return {}; }
W int emm_deallocate(int handle) { return {}; }
W void emm_configure(bool installed, int version, int pool_pages) {}
W long emm_calls() { return {}; }
W int run_program(const char* const* argv) { return {}; }
W int run_command_line(const char* shell, const char* command) { return {}; }
W int run_interactive(const char* shell) { return {}; }
W void restore_start_directory() {}
W void term_start() {}
W void term_finish() {}
W void term_suspend() {}
W void term_resume() {}
W bool term_running() { return {}; }
W int term_rows() { return {}; }
W std::string screen_row_text(int y) { return {}; }
W bool screen_cell_reverse(int x, int y) { return {}; }
W void screen_reset() {}
W void term_script_keys(const std::vector<uint16_t>& codes) {}
W int term_script_pending() { return {}; }
W void member_data_menu(RecordNode** current) {}
W void run_shell(int page) {}
W void run_child_program(NetDefinition* net, const char* log_name) {}
W void expand_child_command(const NetDefinition* net, const char* log_name, char* out, int size) {}
W int view_article(NetDefinition* net, TitleCursor& cursor, char* log_name) { return {}; }
W RecordNode* load_article(RecordNode* title) { return {}; }
W void free_article_lines(RecordNode* head) {}
W void select_board(NetDefinition* net, RecordNode** current, RecordNode* lines, int mode) {}
W int select_members(NetDefinition* net, RecordNode** current, RecordNode* lines, int mode) { return {}; }
W void select_net(int argc, char** argv) {}
W int open_net(RecordNode* net) { return {}; }
W RecordNode* title_list_head = {};
W RecordNode* title_list_tail = {};
W int browse_titles(NetDefinition* net, char* log_name, int found_logs) { return {}; }
W void load_titles() {}
W void sort_titles(int order) {}
W void clear_title_marks() {}
W void free_title_list() {}
W GlobalSettings settings = {};
W char frame_top[65] = {};
W char frame_middle[65] = {};
W char frame_bottom[65] = {};
W char rule_1[78] = {};
W char rule_2[60] = {};
W char rule_mark[3] = {};
// new_net_node calls this on a record it has just zeroed, by memset in the frame or calloc on the
// heap, so with this body a new net record stays all zero.
W void set_net_defaults(NetDefinition* net) {}
W void read_configuration(const char* path) {}
W void reset_configuration() {}
W char config_path[PATH_BUFFER] = {};
W int16_t start_drive = {};
W char start_directory[PATH_BUFFER] = {};
W char temp_directory[PATH_BUFFER] = {};
W const char* command_processor = {};
W char title_index_path[PATH_BUFFER] = {};
W char park_sequence[16] = {};
W bool no_expanded_memory = {};
W RecordNode* net_list_head = {};
W RecordNode* net_list_tail = {};
W void start_up(int argc, char** argv) {}
W void show_closing_screen() {}
W void fatal_exit() { std::abort(); }
W void final_exit(int code) { std::abort(); }
// Must not return: checked_calloc in src/store/lists.cpp passes its pointer on right after this
// call, and pool_node_alloc writes a block header through its own, so coming back would put a null
// pointer to use.
W void out_of_memory() { std::abort(); }
// The strong definitions in src/store/ems.cpp start these three at -1, null and 100 instead. There
// -1 is the closed state that ems_map, ems_resize and ems_close test for, and 100 means no window
// is known to be mapped.
W int16_t ems_handle = {};
W uint8_t* ems_frame = {};
W uint16_t ems_mapped = {};
W int ems_open() { return {}; }
W void ems_map(int page) {}
W int ems_resize(int pages) { return {}; }
W void ems_close() {}
W void ems_forget_mapping() {}
W uint16_t next_member_offset = {};
W uint16_t next_title_offset = {};
// The real node makers in src/store/lists.cpp return a linked node or end the program, so callers
// may use the result unchecked. The null given here does not keep that promise.
W RecordNode* new_net_node(RecordNode* tail) { return {}; }
W RecordNode* drop_last_net_node(RecordNode* node) { return {}; }
W void* alloc_net_record() { return {}; }
W RecordNode* new_log_node(RecordNode* tail) { return {}; }
W RecordNode* drop_log_node(RecordNode* node) { return {}; }
W RecordNode* new_board_node(RecordNode* tail) { return {}; }
W RecordNode* drop_board_node(RecordNode* node) { return {}; }
W RecordNode* new_member_node(RecordNode* tail, int heap_only) { return {}; }
W RecordNode* drop_member_node(RecordNode* node) { return {}; }
W RecordNode* new_title_node(RecordNode* tail) { return {}; }
W RecordNode* drop_title_node(RecordNode* node) { return {}; }
W RecordNode* new_line_node(RecordNode* tail) { return {}; }
W RecordNode* drop_line_node(RecordNode* node) { return {}; }
// A const variable at namespace scope has internal linkage in C++ by default, while a weak symbol
// must be visible to the linker; extern gives it external linkage.
W extern const char BANNER[] = "";
