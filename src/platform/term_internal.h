// Pieces of the terminal stand-in shared by its own sources: the machine
// stand-ins (term_device.h), the screen writer and the Shift_JIS <->
// terminal character conversions.  Kept as plain functions over plain
// records so that tests can check each table directly.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/term_device.h"

// Sends one collected screen update to the terminal (one write unless
// the terminal takes less).  The writer is a seam for tests (nullptr:
// the system's write).
void term_write_screen(const char* bytes, size_t n);
void term_set_screen_writer(ssize_t (*writer)(int, const void*, size_t));

// ---- Character conversion -------------------------------------------------

// How a grid character is shown on the terminal: one character and how
// many blanks follow it so that it covers exactly the cells it owns.
struct DisplayGlyph {
  wchar_t ch;
  int pad;         // cells to fill after ch
  wchar_t pad_ch;  // what fills them: a blank, or the line of a box
                   // drawing character that reaches to its right
  bool placed = false;  // an ambiguous-width character the terminal draws
                        // two cells wide while ncursesw counts one: it is
                        // sent on its own, at its place
};

// ---- Ambiguous-width characters ---------------------------------------------

enum AmbiguousWidth { AMBIGUOUS_NARROW, AMBIGUOUS_WIDE };
// Asks the terminal how it draws an ambiguous-width character (see
// term_probe.cpp); RUKO_AMBIGUOUS=narrow|wide decides without asking.
// Bytes that arrived meanwhile (keys typed) are left in typed.
AmbiguousWidth probe_ambiguous_width(std::string& typed);
// The column of a cursor-position report in bytes (0: none), the report
// taken out of them.
int take_cursor_report(std::string& bytes);
// How the glyphs below are fitted (narrow until set).
void set_ambiguous_width(AmbiguousWidth width);
AmbiguousWidth ambiguous_width();
// A double-byte Shift_JIS pair (two cells).  NEC's own line-drawing
// pairs come from our own table; pairs without a character are shown as
// the substitute mark.  A character the terminal draws one column wide
// is padded with one cell (a blank, or for line drawing the horizontal
// line that continues it, so that frames look closed).
DisplayGlyph display_glyph_pair(uint8_t lead, uint8_t trail);
// A single-byte cell: ASCII, half-width katakana; anything else blank.
DisplayGlyph display_glyph_single(uint8_t byte);
// The substitute mark for pairs that have no character.
constexpr wchar_t DISPLAY_SUBSTITUTE = 0x3013;

// A Unicode character typed on the terminal as Shift_JIS bytes (1 or 2,
// written to out); 0 when it has no Shift_JIS form.
int unicode_to_sjis(uint32_t code, uint8_t out[2]);
// Shift_JIS text converted for the user's terminal (UTF-8), double-byte
// pairs and katakana included; used for messages written after the
// terminal was given back.
std::string sjis_to_utf8(const char* text);
