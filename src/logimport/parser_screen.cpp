// The import screen: the frame of the member changes, the name of the
// log being read with the running entry count, and the failure notes.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/screen.h"
#include "core/settings.h"
#include "logimport/parser_state.h"
#include "logimport/titlefile.h"

// The heading over the member changes, and rows 5 to 15 blanked with the
// inner line of the framed box.
void show_import_frame() {
  put_text(24, 4, " ハンドル変更者及び新規会員です ", ATTR_NORMAL);
  char inner[65];
  if (frame_middle[0]) {
    std::snprintf(inner, sizeof inner, "%s", frame_middle);
  } else {
    std::memset(inner, ' ', 64);
    std::memcpy(inner, "\x86\xA5", 2);
    std::memcpy(inner + 62, "\x86\xA5", 2);
    inner[64] = '\0';
  }
  for (int y = 5; y <= 15; ++y) put_text(8, y, inner, ATTR_NORMAL);
}

// "【 name 】読み込み中  Count : " on row 17; the count follows at column 57.
void show_log_name(const char* name) {
  char text[LINE_BUFFER];
  std::snprintf(text, sizeof text, "【 %-12s 】読み込み中  Count : ", name);
  put_text(19, 17, text, ATTR_NORMAL);
}

namespace {

// Copies a fixed-width, zero-terminated field, never reading past it.
void field_text(const char* field, size_t width, char* out) {
  size_t n = strnlen(field, width - 1);
  std::memcpy(out, field, n);
  out[n] = '\0';
}

}  // namespace

// Whether the import screen is due for a new picture: every
// PROGRESS_ENTRIES entries or after PROGRESS_GAP_MS, whichever comes
// first, so that the count keeps moving without costing the import.
// Asked only when an entry or a change was added.
constexpr int PROGRESS_ENTRIES = 32;
constexpr long PROGRESS_GAP_MS = 40;
namespace {

struct timespec progress_drawn = {0, 0};

bool progress_due() {
  if (static_cast<uint16_t>(sequence_counter - parser.shown_sequence) >= PROGRESS_ENTRIES)
    return true;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  long ms = (now.tv_sec - progress_drawn.tv_sec) * 1000 +
            (now.tv_nsec - progress_drawn.tv_nsec) / 1000000;
  return ms >= PROGRESS_GAP_MS;
}

}  // namespace

// Shows the entry count and the member changes, each only when it
// changed since it was last shown; while the logs are being read (force
// false) at most every few dozen entries or every 40 ms.
void show_progress(bool force) {
  if (parser.facts) return;  // the archive index shows its own progress
  bool count_changed = sequence_counter != parser.shown_sequence;
  bool rows_changed = parser.change_count != parser.shown_changes;
  if (!count_changed && !rows_changed) return;
  if (!force && !progress_due()) return;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &progress_drawn);
  if (count_changed) {
    char count[8];  // "%5u"
    unsigned v = sequence_counter;
    for (int i = 4; i >= 0; --i) {
      count[i] = (v || i == 4) ? static_cast<char>('0' + v % 10) : ' ';
      v /= 10;
    }
    count[5] = '\0';
    put_text(57, 17, count, ATTR_NORMAL);
    parser.shown_sequence = sequence_counter;
  }
  if (rows_changed) {
    for (int i = 0; i < MAX_CHANGE_ROWS; ++i) {
      const ChangeRow& row = parser.rows[i];
      if (!row.id[0]) break;
      char id[sizeof row.id], old_handle[sizeof row.old_handle], new_handle[sizeof row.new_handle];
      field_text(row.id, sizeof row.id, id);
      field_text(row.old_handle, sizeof row.old_handle, old_handle);
      field_text(row.new_handle, sizeof row.new_handle, new_handle);
      char text[80];
      std::snprintf(text, sizeof text, "%-6s:「%-8s」→「%-8s」", id, old_handle, new_handle);
      put_text(10, 5 + i, text, ATTR_NORMAL);
    }
    parser.shown_changes = parser.change_count;
  }
}

// The work files cannot be created in the temporary directory.
void show_open_failure() {
  put_text(21, 17, "テンポラリファイルがオープンできません", ATTR_NORMAL);
}

// The title index holds as many entries as it can number; the rest of
// the logs is read to its end but makes no more entries.
void report_index_full() {
  if (parser.facts) return;
  if (parser.full_reported) return;
  parser.full_reported = true;
  put_text(14, 18, "タイトル数が上限に達しました。これ以降は読み込みません", ATTR_NORMAL);
}
