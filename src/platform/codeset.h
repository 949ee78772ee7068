// Conversions between Shift_JIS and another character set (the
// terminal's, the editor's), shared by every part that hands text to
// the world outside: messages on standard error, the edit text.
#pragma once
#include <iconv.h>

#include <string>
#include <string_view>

// The geta mark, which stands for a character that cannot be shown.
constexpr char GETA_SJIS[] = "\x81\xAC";

// Runs cd over the whole text.  An input sequence the conversion refuses
// is skipped by `step` bytes and replaced by `mark`; each replacement is
// counted in *replaced (when given).
std::string convert_text(iconv_t cd, std::string_view text, size_t step,
                         const std::string& mark, int* replaced);
// Shift_JIS text to the character set; bytes that are no Shift_JIS
// character become the geta mark.  The text as it is when the set is
// unknown.
std::string sjis_to_codeset(std::string_view text, const char* codeset);
// Text of the character set back to Shift_JIS; every character without
// a Shift_JIS form becomes the geta mark and is counted in *replaced.
std::string codeset_to_sjis(std::string_view text, const char* codeset,
                            int* replaced);

// Shift_JIS text appended to out as UTF-8, through a table built once
// from the system's CP932 conversion: the fast way for whole archives.
// A code with no Unicode form (a lone or broken byte, a user-defined
// character) becomes 〓; the byte after a broken lead byte is read again
// on its own.
void append_sjis_as_utf8(std::string& out, std::string_view sjis);
