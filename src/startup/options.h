// The command-line words that do not start the screen (--help,
// --version, --init, --check), where the configuration is looked for,
// and the configuration check.
#pragma once
#include <string>
#include <vector>

// ---- Where the configuration is ----------------------------------------

// Fills config_path: ruko.cfg beside the program when that file exists;
// otherwise the first existing of $RUKO_CONFIG and
// $XDG_CONFIG_HOME/ruko/ruko.cfg (~/.config/ruko/ruko.cfg).  When none
// exists, config_path stays the file beside the program, and the places
// looked at are kept for the missing-configuration message.
void find_configuration(const char* argv0);
// The places find_configuration looked at, in order.
const std::vector<std::string>& configuration_places();
// Where --init writes: $RUKO_CONFIG when set, else the XDG place; empty
// when neither can be named (no HOME).
std::string user_configuration_path();
// Why $RUKO_CONFIG is not the file that was read (a directory, not
// there, or the file beside the program coming first); empty when it is
// unset or is the file read.  *mistaken tells a name that holds no
// configuration (a typo, a folder), as against one read later in turn.
std::string unused_own_configuration(const char* read_path, bool* mistaken);
// The message for a configuration file that cannot be opened, with the
// places looked at, on standard error.
void report_missing_configuration(const char* path);

// ---- Command-line words ----------------------------------------------------

// One word of the command line that answers without the screen: the
// word, how many arguments may follow it, and its work (given the
// arguments after the word), which returns the exit code.
struct CommandWord {
  const char* word;
  int min_arguments;
  int max_arguments;
  int (*run)(int count, char** arguments);
};
// When the first argument is one of the words (with an allowed number of
// arguments), does its work and returns the exit code.  An argument
// starting with "--", or "-h", that is no word, and a word with other
// arguments, print the usage on standard error: exit code 2.  Otherwise
// returns -1 and the program starts as usual (a log name, a switch).
int run_command_line_word(int argc, char** argv);
// Writes the starter configuration to path (never over an existing
// file).  Returns the exit code; messages go to standard output/error.
int write_starter_configuration(const std::string& path);

// ---- The configuration check ----------------------------------------------

// One problem found on a line of the configuration file.
struct ConfigWarning {
  int line;          // 1-based line number
  std::string text;  // Shift_JIS
};
// Reads the file as the program does and lists every line that is
// ignored or probably not what was meant.  false when the file cannot
// be opened.
bool check_configuration_lines(const char* path, std::vector<ConfigWarning>& warnings);
// The whole check (--check): warnings, then per net its logs and files.
// Returns the exit code: 0 when there is nothing to warn about, else 1.
int run_configuration_check(const char* path);

// Shift_JIS text in the encoding of the user's locale.
std::string sjis_to_locale_text(const char* sjis_text);

// ---- The locale ------------------------------------------------------------

// The codeset of a locale that is not UTF-8 (empty for UTF-8 and the
// plain C locale).
std::string non_utf8_locale_codeset();
// Tells the member that the screen is UTF-8 only, under such a locale.
void tell_if_not_utf8_locale();
