// Exports of a net's archive for other programs: one mbox file for mail
// and news readers, and a static web site.
#pragma once
#include <cstdint>
#include <string>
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

// A file written through a side name beside its final place and put in
// place whole (flushed, renamed) only when everything was written.
struct DosFile;
struct ExportFile {
  std::string path;   // where it goes
  std::string side;   // where it is written
  DosFile* file = nullptr;
  std::string buffer;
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

// 64-bit keys with a 32-bit value each, in two flat arrays (open
// addressing, at most half full): about 24 bytes a key, where a node
// container would take some 50.  The archive's articles are counted in
// millions.
struct KeyTable {
  std::vector<uint64_t> keys;  // 0: free (stored keys have their top bit set)
  std::vector<uint32_t> values;
  size_t used = 0;
  // Adds key with value; false (nothing changed) when the key is there.
  bool insert(uint64_t key, uint32_t value);
  // Adds key or changes its value.
  void put(uint64_t key, uint32_t value);
  // The value of key, or nullptr.
  const uint32_t* find(uint64_t key) const;
};
