// What an export takes from the archive: every article, mail and host
// listing of a net's archive index (every capture log its LOGFILE
// pattern matches) as a plain record, handed out log by log, oldest log
// first, each log in the order it was captured.  The writers (mbox, web
// pages) see only these records.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "logimport/archive.h"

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
  int64_t offset = 0;       // where the entry's block begins in its log
  std::vector<std::string> header;  // the four header rows
  std::string body;         // the rows from the sixth on, each ended by LF
};

// The net's archive index brought up to date (a progress line on
// standard error when `progress`), its logs oldest first.  Each log left
// out (unreadable, changing while read, not indexed) is told on standard
// error; false (error says why) when there is no index at all.
bool open_net_archive(const NetDefinition& net, bool progress, ArchiveIndex& index,
                      std::string& error);

// What the order of an export needs of an entry, its text unread: its
// kind, board, number (articles), the article it replies to, its date.
struct EntryKey {
  EntryKind kind = EntryKind::LISTING;
  int board = 0;
  int number = 0;
  int reply_to = -1;
  EntryDate date;
};
EntryKey entry_key(const ArchiveEntry& ae, const ArchiveLog& log);
// The record of an index entry whose text (the slice of its log's
// article file between its text offsets) is `text`.
void fill_export_entry(const ArchiveEntry& ae, std::string_view text, const ArchiveLog& log,
                       ExportEntry& e);

// How reading a log's entries went.
enum class LogRead {
  DONE,     // every entry handed out
  SKIPPED,  // its entry list cannot be read: nothing handed out, `error` says so
  FAILED,   // its text could not be read part way: `error` says so
};
// Hands each entry of index.logs[log] to `take`, in capture order.
LogRead read_log_entries(const ArchiveIndex& index, size_t log,
                         const std::function<void(ExportEntry&)>& take, std::string& error);

// A private directory for an export's own work files (removed with
// everything in it by remove_work_directory): in $TMPDIR when it is
// set, else in the cache folder beside the archive index, not /tmp: a
// large archive's work files are hundreds of megabytes, too much for a
// /tmp held in memory.  Those an export killed part way left are
// removed first.
std::string make_work_directory(std::string& error);
void remove_work_directory(const std::string& path);

// The date as local time of the host (+0900) when it has none of its own.
EntryDate date_of_time(time_t t);
// The date's fields as seconds from 1970 (as if it were UTC; 0 before
// 1970), and back: one word an entry where millions are kept.
uint32_t seconds_of(const EntryDate& d);
EntryDate date_of_seconds(uint32_t seconds);
