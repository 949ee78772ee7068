// Exports of a net's archive for other programs: one mbox file for mail
// and news readers, and a static web site.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct NetDefinition;

struct ExportRequest {
  std::string path;                          // the mbox file or the site's folder
  std::vector<const NetDefinition*> nets;    // the nets to export, in list order
  bool force = false;                        // replace an existing file, empty a folder
  bool progress = false;                     // a progress line on standard error
};

// Each returns the exit code (0, or 2 after a message on standard error
// naming the path).
int export_mbox(const ExportRequest& request);
// How the mbox export shares out its work: worker threads (-1: one a
// processor beside the writing one, at most seven; 0: none, the calling
// thread does all) and the text span of a piece (0: some hundred KB).
// Tests set it to show the file is the same however it is shared out.
struct MboxSharing {
  int workers = -1;
  int64_t piece_text = 0;
  size_t sort_run = 0;  // keys sorted in memory at a time (0: its own choice)
};
extern MboxSharing mbox_sharing;
int export_html(const ExportRequest& request);

// ---- shared by the writers (export_output.cpp) ---------------------------

// Shift_JIS text as UTF-8 (〓 for a code without a Unicode form).
std::string utf8_of(const std::string& sjis);
// The domain of a net's addresses and message IDs: "net-" and the hex
// of the NETNAME's Shift_JIS bytes, under ".invalid".
std::string net_domain(const NetDefinition& net);
// The NETNAME as stored (Shift_JIS).
std::string net_name(const NetDefinition& net);
// The mode new export files and folders get: 0666 / 0777 less the umask.
unsigned export_file_mode();
unsigned export_folder_mode();
// A message on standard error (UTF-8 text).
void export_error(const std::string& text);
// The progress line, when asked for: logs read of all, megabytes.
void export_progress(const ExportRequest& request, size_t done, size_t all, double megabytes);
void export_progress_end(const ExportRequest& request);
// The progress line counting entries (an article met twice counts twice).
void export_progress_messages(const ExportRequest& request, size_t done, size_t all);

// A file written through a side name beside its final place and put in
// place whole (flushed, renamed) only when everything was written.
struct DosFile;
struct ExportFile {
  std::string path;   // where it goes
  std::string side;   // where it is written
  DosFile* file = nullptr;
  std::string buffer;
  uint64_t written = 0, kicked = 0;  // bytes written; those the disk was set to work on
  bool failed = false;
  std::string error;  // what failed, with its path
};
bool export_file_open(ExportFile& f, const std::string& path);
void export_file_write(ExportFile& f, const char* data, size_t size);
inline void export_file_write(ExportFile& f, const std::string& s) {
  export_file_write(f, s.data(), s.size());
}
// Puts the file in place; false (the side file removed, the old file as
// it was) when any write failed.
bool export_file_commit(ExportFile& f);
void export_file_abandon(ExportFile& f);

// The date (as seconds_of gives it) of the last article seen under each
// net, board and number: a word a number, a board taking as many words as
// its highest number.  So what is kept grows with the host's numbering,
// which its four-digit article numbers bound, never with the number of
// logs or entries read.
struct ArticleDates {
  std::unordered_map<uint32_t, std::vector<uint32_t>> boards;  // net << 16 | board
  // 0 when no article was seen under the number.
  uint32_t get(size_t net, int board, int number) const;
  void set(size_t net, int board, int number, uint32_t seconds);
};
