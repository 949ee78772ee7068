// The archive index's file of one log: its one stored format, shared by
// the writer (archive.cpp) and the reader (archive_entries.cpp).
//
// Shift_JIS text, CR LF lines.  First the log's article text, exactly as
// the import's rukoart.rkd would hold it (so its offsets are the
// import's); then the entry list, one line per entry; last the trailer
// line:
//   "RUKOARCHIVE 1" TAB log size TAB log mtime (ns) TAB article text size
//   TAB entry count TAB entry list bytes TAB its checksum (hex) TAB log name
// An entry line holds these fields separated by TABs (a TAB inside a
// text became a blank):
//   kind (B board, M mail, L listing) TAB type TAB board number TAB
//   article number TAB date (yyyymmddhhmmss, empty for none) TAB log
//   offset TAB text offset TAB text end TAB member ID TAB handle TAB board
//   name TAB subject TAB title text
// A file is trusted only when it is a plain file of ours (no link) and
// every one of these agrees: its size is the text's, the list's and the
// trailer's, the list's checksum matches, and the log's size, time and
// name are the ones found.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logimport/archive.h"

struct ArchiveHeader {
  int64_t log_size = 0;
  int64_t log_mtime_ns = 0;
  int64_t article_size = 0;
  int64_t count = 0;
  int64_t body_bytes = 0;
  uint64_t checksum = 0;
  std::string log_name;
  int64_t trailer_bytes = 0;  // the trailer line's bytes, its CR LF included
};

constexpr char ARCHIVE_MAGIC[] = "RUKOARCHIVE 1";
constexpr char ARCHIVE_SUFFIX[] = ".idx";
// The trailer is found in this many last bytes of the file.
constexpr int ARCHIVE_TAIL_BYTES = 1024;

// A checksum of the bytes as stored.
uint64_t archive_checksum(std::string_view bytes);
// The entry list and the trailer as they are written after the article
// text, with line feeds (stored as CR LF); the header's list bytes and
// checksum are filled in.
std::string format_archive_tail(ArchiveHeader& header, const std::vector<ArchiveEntry>& entries);
// The trailer in the last bytes of a file of `file_size` bytes; false
// when there is no sound one that accounts for every byte.
bool parse_archive_trailer(std::string_view tail, int64_t file_size, ArchiveHeader& header);
// The entry list whose trailer was parsed, checked and split into its
// entries' lines; false when it does not agree with the trailer.
bool parse_archive_list(std::string&& list, const ArchiveHeader& header, ArchiveEntryList& out);
// "yy/mm/dd hh:mm:ss" (the time may be cut short); year 0 when the text
// is no date.
ArchiveDate parse_archive_date(std::string_view text);
