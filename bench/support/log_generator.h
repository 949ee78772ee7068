// A seeded generator of capture logs as the terminal program records
// them for this host: Shift_JIS, CR LF, colour sequences, one session
// after another (connection, the unread tour of the boards with the
// paging and reading prompts, the mail stack, new files, today's
// access status, the member roster, the Common Plaza, a profile, the
// chat room, log-off).  The same seed gives the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Members the generated host knows.  Every tenth one is missing from the
// member file (a new member for the import) and every fiftieth shows
// up in the logs with another handle than the file's (a handle change).
constexpr int GENERATED_MEMBERS = 600;

// What the sessions look like.  LOG_LONG_ARTICLES: long board articles
// (about 3 KB, some 300 entries per MB), so that 200 MB stay below the
// title index's capacity.  LOG_SESSION: the entry density of a typical
// session log (about 900 entries per MB): short articles, many mails,
// a listing in most sessions.
enum LogProfile { LOG_LONG_ARTICLES = 0, LOG_SESSION = 1 };

// Appends sessions to `out` until it holds at least `bytes` bytes.
void generate_log_text(std::string& out, long bytes, uint64_t seed,
                       LogProfile profile = LOG_LONG_ARTICLES);

// Writes logs SOYO0000.LOG, SOYO0001.LOG ... of about per_log bytes each
// into dir (ending in '/') until they hold total bytes; returns their
// names.  Ends the program when a file cannot be written.
std::vector<std::string> generate_capture_logs(const std::string& dir, long total,
                                               long per_log, uint64_t seed,
                                               LogProfile profile = LOG_LONG_ARTICLES);

// The member data file the generated logs go with (format of the
// member file: "%-6s   %-8s" lines, SYSOP first).
bool write_generated_member_file(const std::string& path);
