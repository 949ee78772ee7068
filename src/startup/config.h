// Reading ruko.cfg into the global settings, the screen text set and the
// net definitions (core/settings.h).
#pragma once
#include "core/settings.h"
#include "core/text.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Reads ruko.cfg; ends the program when it cannot be opened.
void read_configuration(const char* path);
// Resets settings, the text set and the net list to the start-up state
// (for tests).
void reset_configuration();

// ---- The file's text ----------------------------------------------------

// The text both readers take: Shift_JIS with LF line ends.
struct ConfigText {
  std::string text;
  bool from_utf8 = false;  // the file was saved as UTF-8 and converted
  int replaced = 0;        // UTF-8 characters without a Shift_JIS form
  int nul_line = 0;        // the first line holding a NUL byte, 0: none
  bool empty = false;      // nothing but blanks and line ends
};
enum ConfigLoad { CONFIG_LOADED, CONFIG_MISSING, CONFIG_IS_DIRECTORY, CONFIG_NOT_A_FILE, CONFIG_UNREADABLE };
// Reads the file whole; *error is the system's reason when it cannot.
ConfigLoad load_configuration_text(const char* path, ConfigText& out, int* error);
// Hands out the pieces of the text as the file is read: each line with
// its line feed, a line over 511 bytes in 511-byte pieces (continued is
// true for the pieces after the first), with its line number from 1.
void for_each_configuration_piece(const std::string& text,
                                  const std::function<void(std::string_view, int, bool)>& each);

// ---- What the reading found (for --check) ---------------------------------

// Where the keys of one net stood (0: not given).
struct NetKeyLines {
  int start = 0;
  int logfile = 0, upfile = 0, cutfile = 0, member = 0;
};
// A note the reading made about one line, for --check.
struct ConfigNote {
  int line;
  std::string text;  // Shift_JIS
};
struct ConfigFacts {
  bool from_utf8 = false;
  int replaced = 0;
  bool empty = false;
  int line_key_line = 0;     // the LINE key that took effect
  long line_written = 25;    // its value as written (0: detection)
  int editor_line = 0;
  bool open_block_at_end = false;  // the last block has no .END
  int open_block_line = 0;
  std::vector<NetKeyLines> nets;      // in the order of the net list
  std::vector<ConfigNote> infos;      // paths found by their converted spelling
  std::vector<ConfigNote> refusals;   // values the program would stop at
};
// What the last read_configuration found.
const ConfigFacts& configuration_facts();
// While set, a value the program would stop at is noted in the facts and
// left out instead (the check goes on through the whole file).
void set_configuration_check_mode(bool on);

// ---- Path values ------------------------------------------------------------

// How a path value was found on the file system.
enum PathSpelling { PATH_AS_WRITTEN, PATH_CONVERTED };
// The path a value names: a leading "~/" or "$HOME/" is the home
// directory; then the spelling as written when that file (or for a
// pattern its directory) exists, else the other spelling (Shift_JIS text
// as UTF-8, the file system's encoding, or the other way round) when
// that one exists; for a file not there yet, the spelling whose
// directory exists, the UTF-8 one when both or neither do.
// written_utf8: the value was written as UTF-8 (and is held as its
// Shift_JIS conversion).
std::string resolve_path_value(std::string_view value, bool written_utf8, bool pattern,
                               PathSpelling* how);
// The configuration file's name for messages (Shift_JIS).
std::string configuration_display_name(const char* path);
