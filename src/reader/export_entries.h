// What an export takes from the archive: every article, mail and host
// listing of a net's capture logs as a plain record, handed out log by
// log, oldest log first, each log in the order it was captured.  The
// writers (mbox, web pages) see only these records.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

struct NetDefinition;

enum class EntryKind { ARTICLE, MAIL, LISTING };

// A date and time as the host wrote it (four-digit year); all zero when
// the entry carries none.
struct EntryDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool valid() const { return year != 0; }
};

// All text is Shift_JIS as captured.
struct ExportEntry {
  EntryKind kind = EntryKind::LISTING;
  int board = 0;            // board number, or the listing's pseudo-board
  int number = 0;           // article number (board articles), else 0
  int reply_to = -1;        // "Res [#n]": the article replied to on the same board
  std::string board_name;   // the section as the title shows it
  std::string sender_id;    // member ID ("Host" for listings)
  std::string handle;       // the sender's handle as the article gives it
  std::string subject;      // the title as the list shows it
  EntryDate date;           // the article's own date, or the log's time
  std::string log_name;     // the capture log, without its directory
  long offset = 0;          // where the entry's text begins in its log's entries
  std::vector<std::string> header;  // the four header rows
  std::string body;         // the rows from the sixth on, each ended by LF
};

// One capture log of a net, as found.
struct ArchiveLog {
  std::string path;
  std::string name;
  time_t modified = 0;
  long long size = 0;
};

// Every log the net's LOGFILE pattern matches, oldest first (last-write
// time, then name).  A log that cannot be opened for reading is left
// out, and its path with the reason goes to `unreadable`.
std::vector<ArchiveLog> archive_logs(const NetDefinition& net, std::vector<std::string>& unreadable);

// Reads the log's entries into a private work directory and hands each
// to `take` in capture order.  false (with `error` saying why) when the
// log or the work files cannot be read or written.
bool read_log_entries(const NetDefinition& net, const ArchiveLog& log, const std::string& work,
                      const std::function<void(ExportEntry&)>& take, std::string& error);

// A private directory for the work files (removed by remove_work_directory).
std::string make_work_directory(std::string& error);
void remove_work_directory(const std::string& path);

// The date as local time of the host (+0900) when it has none of its own.
EntryDate date_of_time(time_t t);
// The date's fields as seconds from 1970 (as if it were UTC; 0 before
// 1970), and back: one word an entry where millions are kept.
uint32_t seconds_of(const EntryDate& d);
EntryDate date_of_seconds(uint32_t seconds);
// Years written with two digits: 80-99 are 19YY, 00-79 20YY.
int full_year(int two_digits);
