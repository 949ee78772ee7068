// The screen text set: the frame and rule strings that boxes and the
// article viewer draw.  PC-98 machines have NEC's own double-width
// line-drawing characters; every other machine gets the JIS box-drawing
// characters, which take the same number of bytes.
#include <cstring>
#include <initializer_list>
#include <utility>
#include "core/settings.h"

char frame_top[65];
char frame_middle[65];
char frame_bottom[65];
char rule_1[78];
char rule_2[60];
char rule_mark[3];

namespace {

// Appends `count` copies of the two-byte (or one-byte) piece at *pos,
// never writing past end (which leaves room for the terminator).
void repeat_piece(char*& pos, const char* end, const char* piece, int count) {
  size_t len = strlen(piece);
  for (int i = 0; i < count; i++) {
    if (pos + len > end) return;
    memcpy(pos, piece, len);
    pos += len;
  }
}

struct TextPieces {
  const char* top_left;
  const char* top_right;
  const char* bottom_left;
  const char* bottom_right;
  const char* heavy;  // horizontal of the frame
  const char* side;   // vertical of the frame
  const char* light;  // horizontal of the rules
};

const TextPieces PC98_PIECES = {"\x86\xB1", "\x86\xB5", "\x86\xB9", "\x86\xBD",
                                "\x86\xA3", "\x86\xA5", "\x86\xA2"};
const TextPieces OTHER_PIECES = {"┏", "┓", "┗", "┛", "━", "┃", "─"};

// Builds one string from (piece, count) steps into a zeroed buffer.
template <size_t N>
void build(char (&out)[N], std::initializer_list<std::pair<const char*, int>> steps) {
  memset(out, 0, N);
  char* pos = out;
  const char* end = out + N - 1;
  for (auto& step : steps) repeat_piece(pos, end, step.first, step.second);
}

}  // namespace

// Fills the six strings with the PC-98 forms (pc98 true) or the forms for
// the other machines.  Both forms have the same byte lengths.
void use_text_set(bool pc98) {
  const TextPieces& p = pc98 ? PC98_PIECES : OTHER_PIECES;
  build(frame_top, {{p.top_left, 1}, {p.heavy, 30}, {p.top_right, 1}});
  build(frame_middle, {{p.side, 1}, {" ", 60}, {p.side, 1}});
  build(frame_bottom, {{p.bottom_left, 1}, {p.heavy, 30}, {p.bottom_right, 1}});
  build(rule_1, {{" ", 1}, {p.light, 38}});
  build(rule_2, {{" ", 1}, {p.light, 7}, {" ", 14}, {p.light, 15}});
  build(rule_mark, {{p.light, 1}});
}

namespace {

// The strings hold their PC-98 form from the start, before any
// configuration has been read.
const bool text_set_ready = (use_text_set(true), true);

}  // namespace
