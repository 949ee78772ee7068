// Line-level helpers of the log parser: cleaning the host's colour
// sequences, dropping the paging prompt, prefix tests and numbers.
#include <cstring>

#include "logimport/line_prefix.h"
#include "logimport/parser_state.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"

namespace {

// clean_line for a raw line of raw_length bytes (raw[raw_length] is its
// terminating zero): the text between the sequences goes over in whole
// runs, found with memchr.
int clean_text(const char* raw, int raw_length, char* clean) {
  constexpr int LIMIT = LINE_BUFFER - 1;
  int out = 0;
  int i = 0;
  while (i < raw_length && out < LIMIT) {
    const void* found = std::memchr(raw + i, '\x1b', static_cast<size_t>(raw_length - i));
    int esc = found ? static_cast<int>(static_cast<const char*>(found) - raw) : raw_length;
    int run = esc - i < LIMIT - out ? esc - i : LIMIT - out;
    std::memcpy(clean + out, raw + i, static_cast<size_t>(run));
    out += run;
    i += run;
    if (i != esc || esc == raw_length || out >= LIMIT) break;
    if (raw[i + 1] != '[') {  // an ESC of its own is text
      clean[out++] = raw[i++];
      continue;
    }
    i += 2;
    while (i < raw_length && raw[i] != '\n' && raw[i] != 'm') ++i;
    if (i < raw_length && raw[i] == 'm') ++i;
  }
  clean[out] = '\0';
  return out;
}

}  // namespace

// Copies `raw` into `clean` (both LINE_BUFFER bytes) without the host's
// colour sequences: an ESC followed by "[" starts a sequence that is
// dropped up to and including the next "m".  A sequence that meets a
// line feed or the end of the line first stops there, so the line feed
// survives.  Returns the length of the clean line.
int clean_line(const char* raw, char* clean) {
  return clean_text(raw, static_cast<int>(std::strlen(raw)), clean);
}

// The clean form of a raw line of raw_length bytes (zero-terminated),
// its length, and whether it may hold a BEL; `holds` says what the
// reader saw in it (LINE_HOLDS_*).  A zero byte ends the line as it
// would end a text.  A line without an escape is used as it stands,
// without a copy (the read loop does not even call here for a line that
// holds nothing).
const char* cleaned_line(const char* raw, int raw_length, unsigned holds, char* clean,
                         int& length, bool& bell) {
  bell = (holds & LINE_HOLDS_BEL) != 0;
  length = raw_length;
  if (holds & LINE_HOLDS_ZERO) length = static_cast<int>(std::strlen(raw));
  if (!(holds & LINE_HOLDS_ESC)) return raw;
  length = clean_text(raw, length, clean);
  return clean;
}

// The host's paging prompt: when a line starts with it, its first 46
// bytes (the prompt, the key and what the host sent to erase them) are
// not part of the text.  A line that holds nothing after them becomes
// an empty line.  Returns the line to use and updates its length.
const char* drop_more_prompt(const char* line, int& length) {
  static constexpr char prompt[] = "--- More --- (0:中止) >";
  static constexpr LinePrefix PROMPT = make_prefix(prompt, sizeof prompt - 1, false);
  constexpr int DROPPED = 46;
  if (line[0] != '-' || length < PROMPT.length ||
      !has_prefix(line, length, PROMPT))
    return line;
  if (length > DROPPED) {
    length -= DROPPED;
    return line + DROPPED;
  }
  length = 1;
  return "\n";
}

// true when the line begins with the text, compared byte for byte.
bool starts_with(const char* line, int length, const char* text, int text_length) {
  return length >= text_length && std::memcmp(line, text, text_length) == 0;
}

// Raises a block's line number by one.  A block longer than the counter
// can count keeps its last number: every test on it only asks whether
// the line is past the block's first few lines.
int16_t raise_line(int16_t n) { return n < INT16_MAX ? static_cast<int16_t>(n + 1) : n; }
