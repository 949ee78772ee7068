// The archive index's entry file: its one stored format, shared by the
// writer (archive.cpp) and the reader (archive_entries.cpp).
//
// Shift_JIS text, CR LF lines.  The first line is the header:
//   "RUKOARCHIVE 1" TAB log size TAB log mtime (ns) TAB article file size
//   TAB entry count TAB body bytes TAB body checksum (hex) TAB log name
// then one line per entry, its fields separated by TABs (a TAB inside a
// text became a blank):
//   kind (B board, M mail, L listing) TAB type TAB board number TAB
//   article number TAB date (yyyymmddhhmmss, empty for none) TAB log
//   offset TAB text offset TAB text end TAB member ID TAB handle TAB board
//   name TAB subject TAB title text
// An entry file is trusted only when every one of these agrees: its size
// is the header's and the body's, the checksum matches, the log's size,
// time and name are the ones found, and the article file beside it is a
// plain file of ours of the size the header gives.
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
  int64_t header_bytes = 0;  // the header line's bytes, its CR LF included
};

constexpr char ARCHIVE_MAGIC[] = "RUKOARCHIVE 1";
constexpr char ARCHIVE_ENTRY_SUFFIX[] = ".ent";
constexpr char ARCHIVE_TEXT_SUFFIX[] = ".art";

uint64_t archive_checksum(std::string_view bytes);
// The whole entry file for the entries (header first).
std::string format_archive_file(ArchiveHeader header, const std::vector<ArchiveEntry>& entries);
// The header at the start of bytes; false when it is no sound header.
bool parse_archive_header(std::string_view bytes, ArchiveHeader& header);
// The entries of a whole entry file whose header was parsed; false when
// the body does not agree with it.
bool parse_archive_body(std::string_view bytes, const ArchiveHeader& header,
                        std::vector<ArchiveEntry>& entries);
// "yy/mm/dd hh:mm:ss" (the time may be cut short); year 0 when the text
// is no date.
ArchiveDate parse_archive_date(std::string_view text);
