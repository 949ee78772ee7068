// Finding a typed text in Shift_JIS text the way a Japanese reader
// expects: Latin letters case-blind, full-width ASCII equal to ASCII,
// half-width katakana (with their voiced marks) equal to full-width,
// hiragana equal to katakana.  A match always starts on a character.
#pragma once
#include <cstddef>
#include <cstdint>

// Longest search text in bytes.
constexpr int SEARCH_TEXT_MAX = 40;

// A folded search text and the byte pairs that can start a match.
struct SearchQuery {
  uint16_t folded[SEARCH_TEXT_MAX];
  int length;              // folded characters, 0 for an empty text
  // Where a match can start: two-byte beginnings, and single bytes
  // (only for a one-character text whose forms include a single byte).
  uint8_t pair_first[32];
  uint8_t pair_second[32];
  int pairs;
  uint8_t singles[8];
  int single_count;        // -1: too many forms, every character is tried
  // Between two characters a match may run across a line end: the CR LF
  // (or LF), and at the next line's start one of these quote prefixes
  // (the RES and Q_MARK settings, trailing blanks left out) with one
  // blank after it, are passed over.
  char prefixes[11][4];
  int prefix_count;
};

// The folded code of the character at p (at most end - p bytes); the
// number of bytes it takes goes to *used (1 or 2).
uint16_t fold_character(const uint8_t* p, const uint8_t* end, int* used);
// Prepares a query from a Shift_JIS text; false when it folds to nothing.
bool make_search_query(const char* text, SearchQuery& q);
// The first match in data[from, length) that starts on a character;
// data[0] must start a character.  Returns its position, or -1; its
// byte length goes to *match_length when given.
long find_match(const SearchQuery& q, const char* data, size_t length, size_t from,
                int* match_length = nullptr);

// What a search looks at (TAB on the prompt cycles them).
enum class SearchScope : uint8_t {
  ALL,      // 全文: subject, sender and body
  SUBJECT,  // 題名: the subject only
  SENDER,   // 送信者: the member ID or the handle only
};
// The scope's name on the prompt line ("全文", "題名", "送信者").
const char* search_scope_name(SearchScope scope);
SearchScope next_search_scope(SearchScope scope);
