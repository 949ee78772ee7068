// The archive index of a net: every capture log the net's LOGFILE
// pattern finds (not only the newest the log menu lists), each read
// once by the import's parser into files of its own under the net's
// cache folder, $XDG_CACHE_HOME/ruko/<net>/, and read again only when
// its size or last-write time changed.
//
// Per log the folder holds one file: the article text (exactly what the
// import's rukoart.rkd would hold for that log alone, so its offsets are
// the import's), then the entry list (one line per entry, with the
// fields below).  The file is replaced whole, so a reader sees either
// the old or the new version of a log.  A file that is damaged, not a
// plain file of ours, or reached through a link is never trusted: the
// log is read again.
//
// Indexing writes only into the net's cache folder: no work file of the
// temporary directory, no member table, no upload file, no question.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct NetDefinition;

// One indexed capture log.
struct ArchiveLog {
  std::string name;   // file name in the log directory (bytes as stored)
  std::string path;   // log directory and name
  int64_t size;       // bytes, when it was read
  int64_t mtime_ns;   // last-write time, nanoseconds since the epoch
  std::string stem;   // its file in the cache folder: stem + ".idx" (stem names its subfolder)
};

enum class ArchiveKind : uint8_t { BOARD_ARTICLE, MAIL, HOST_LISTING };

// The date of an entry's "Date    : yy/mm/dd hh:mm:ss" line; year 0
// when it has none (most host listings).
struct ArchiveDate {
  int16_t year;  // four digits (yy 80 to 99: 19yy, else 20yy)
  int8_t month, day, hour, minute, second;
};
// Orders dates (an undated entry is older than every dated one).
inline int64_t archive_date_key(const ArchiveDate& d) {
  return ((((int64_t(d.year) * 13 + d.month) * 32 + d.day) * 24 + d.hour) * 60 + d.minute) * 60 +
         d.second;
}

// One entry of a log, in log order.  Texts are Shift_JIS as the log
// holds them, without padding.
struct ArchiveEntry {
  ArchiveKind kind;
  int type_code;           // the title index's type (1 board, 2 mail, 0/3 listings)
  int board_number;        // 0 for mail; the pseudo-board of a listing
  std::string board_name;  // bare name ("メール" for mail; empty for a listing)
  int article_number;      // the sender line's number; 0 when the entry has none
  ArchiveDate date;
  std::string member_id;   // sender's ID (empty for a listing)
  std::string handle;      // sender's handle as the log gives it
  std::string subject;     // the subject alone (for a listing: its title)
  std::string title_text;  // the whole title text as the title list shows it
  int64_t log_offset;      // where the entry's block begins in the log
  int64_t text_offset;     // its text in the index file (= the import's rukoart.rkd): [offset, end)
  int64_t text_end;
};

// The index of one net as found or brought up to date.
struct ArchiveIndex {
  std::string folder;             // the cache folder, ending in '/'
  std::vector<ArchiveLog> logs;   // indexed logs, oldest first
  int unreadable = 0;             // logs that could not be read
  int changing = 0;               // logs that changed while they were read
  int left_out = 0;               // logs not indexed (full disk, unwritable cache)
  bool interrupted = false;       // the update was stopped (ESC)
  bool busy = false;              // another indexer holds the folder: what is there was taken
  std::string error;              // why there is no index at all (empty when there is one)
};

struct ArchiveProgress {
  int logs_done;
  int logs_total;       // logs that needed reading
  int64_t bytes_done;
  int64_t bytes_total;
};
// Called now and then while logs are read; returns true to stop (the
// logs read so far are kept).
using ArchiveProgressFn = std::function<bool(const ArchiveProgress&)>;

// Brings the net's index up to date: new and changed logs are read,
// logs that are gone drop out.  The index lists what can be searched.
// false (index.error says why) when no index can be had at all.
bool archive_update(const NetDefinition& net, ArchiveIndex& index,
                    const ArchiveProgressFn& progress = nullptr);
// The index as it stands, without reading any log (logs whose entry is
// out of date or absent are left out).
bool archive_open(const NetDefinition& net, ArchiveIndex& index);

// The entries of index.logs[log], in log order; false when its entry
// file cannot be read.
bool archive_read_entries(const ArchiveIndex& index, size_t log,
                          std::vector<ArchiveEntry>& entries);
// The entry list of a log as stored, checked but not taken apart: for a
// scan that needs only where each entry's text lies, and the fields of
// the few entries it finds.
struct ArchiveEntrySpan {
  int64_t text_offset, text_end;  // as ArchiveEntry's
  uint32_t line_begin, line_end;  // the entry's line in `bytes`
};
struct ArchiveEntryList {
  std::string bytes;
  int64_t bytes_at = 0;                 // where `bytes` begins in the file
  std::vector<ArchiveEntrySpan> spans;  // in log order
  uint64_t file_inode = 0;              // the file the list was read from
  int64_t file_bytes = 0;
};
bool archive_read_entry_list(const ArchiveIndex& index, size_t log, ArchiveEntryList& list);
// Entry k of the list, whole.
bool archive_parse_entry(const ArchiveEntryList& list, size_t k, ArchiveEntry& entry);
// Entry k's member ID, handle and subject, where they lie in the list.
bool archive_entry_fields(const ArchiveEntryList& list, size_t k, std::string_view& member_id,
                          std::string_view& handle, std::string_view& subject);

// The file of index.logs[log]; the entries' text offsets point into it.
std::string archive_article_path(const ArchiveIndex& index, size_t log);
// The entry's text as the article screen shows it: its header rows,
// then its body, each display line at most 80 columns (Shift_JIS).
bool archive_entry_lines(const ArchiveIndex& index, size_t log, const ArchiveEntry& entry,
                         std::vector<std::string>& lines);

// The cache folders' own ($XDG_CACHE_HOME/ruko/).
std::string archive_cache_root();
// The net's cache folder ($XDG_CACHE_HOME/ruko/<NETNAME in UTF-8>/).
std::string archive_folder(const NetDefinition& net);
