// The article number on the sender line (line 2) of a host article.
//
// The host prints the number right-aligned in the four columns from
// byte 43, behind the sender's ID and an eight-column handle.  A longer
// handle pushes everything after it to the right, so the number is the
// first one at or after byte 43, wherever the shift put it.
#include <string>

#include "compose/editor.h"

namespace {

constexpr size_t NUMBER_COLUMN = 43;
constexpr size_t NUMBER_WIDTH = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the number's digits begin (the line's size when it has none at
// or after the number column), and where they end.
size_t number_start(const std::string& line, size_t& end) {
  size_t first = NUMBER_COLUMN;
  while (first < line.size() && !is_digit(line[first]) && line[first] != '\n')
    first++;
  if (first >= line.size() || !is_digit(line[first])) first = line.size();
  end = first;
  while (end < line.size() && is_digit(line[end])) end++;
  return first;
}

}  // namespace

/* The article number: the first number at or after byte 43 (on a line
 * of the usual layout, the number at byte 43 with its leading blanks
 * skipped); 0 when the line holds none there. */
int sender_article_number(const std::string& line) {
  size_t end;
  size_t first = number_start(line, end);
  return first < line.size() ? number_at(line, static_cast<int>(first)) : 0;
}

/* The article number as four columns for a title.  On a line of the
 * usual layout these are bytes 43 to 46 as they stand; a number that a
 * long handle pushed past them is set right-aligned into the four
 * columns.  Blanks where the line holds no number. */
std::string sender_article_text(const std::string& line) {
  size_t end;
  size_t first = number_start(line, end);
  if (first < line.size() && end > NUMBER_COLUMN + NUMBER_WIDTH &&
      end - first <= NUMBER_WIDTH)
    return std::string(NUMBER_WIDTH - (end - first), ' ') +
           line.substr(first, end - first);
  std::string four;
  for (size_t i = NUMBER_COLUMN; i < NUMBER_COLUMN + NUMBER_WIDTH; i++) {
    char c = i < line.size() ? line[i] : ' ';
    four += (c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
  }
  return four;
}
