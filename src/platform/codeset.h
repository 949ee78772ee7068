// Conversions between Shift_JIS and another character set (the
// terminal's, the editor's), shared by every part that hands text to
// the world outside: messages on standard error, the edit text.
#pragma once
#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>

// The geta mark, which stands for a character that cannot be shown.
constexpr char GETA_SJIS[] = "\x81\xAC";

// Runs cd over the whole text.  An input sequence the conversion refuses
// is skipped by `step` bytes and replaced by `mark`; each replacement is
// counted in *replaced (when given).
std::string convert_text(iconv_t cd, std::string_view text, size_t step,
                         const std::string& mark, int* replaced);
// The whole text through cd into out; false when a sequence could not
// be converted (out then holds what convert_text made of the rest).
bool convert_all(iconv_t cd, std::string_view text, std::string& out);
// Shift_JIS text to the character set; bytes that are no Shift_JIS
// character become the geta mark.  The text as it is when the set is
// unknown.
std::string sjis_to_codeset(std::string_view text, const char* codeset);
// Text of the character set back to Shift_JIS; every character without
// a Shift_JIS form becomes the geta mark and is counted in *replaced.
std::string codeset_to_sjis(std::string_view text, const char* codeset,
                            int* replaced);

// The hiragana that have no Shift_JIS form (ゔ, and the small ゕ ゖ) as
// the katakana that have one (ヴ ヵ ヶ), which every search folds them
// to anyway; any other code point as it is.
uint32_t kana_with_sjis_form(uint32_t code);
// The same over UTF-8 text.
std::string utf8_kana_with_sjis_form(std::string_view text);
// true when every byte of text belongs to a well-formed UTF-8 sequence
// and at least one sequence is not ASCII: text saved as UTF-8.  (The
// other way round does not work: most UTF-8 text is also valid
// Shift_JIS.)  With may_be_cut, a sequence cut off by the end of the
// text still counts as well formed.
bool is_utf8_text(std::string_view text, bool may_be_cut = false);
// The length of the well-formed UTF-8 sequence at the start of text (1
// for ASCII), 0 when there is none; -1 when text ends inside one.
int utf8_sequence_length(std::string_view text);

// The codeset the member's locale names (LC_ALL, LC_CTYPE, LANG, the
// first set), asked without touching the program's own locale:
// nl_langinfo's name ("UTF-8", "ANSI_X3.4-1968" for the C locale,
// "SHIFT_JIS"), or for a locale that is not installed the part of its
// name after the dot ("ja_JP.SJIS" gives "SJIS"); "" when it names none.
// *installed (when given) tells whether the locale is installed.
std::string locale_codeset(bool* installed = nullptr);
// Whether a codeset name is UTF-8 (any spelling).
bool codeset_is_utf8(const std::string& codeset);
// Whether it says nothing about the terminal: empty, or the C locale's.
bool codeset_is_plain(const std::string& codeset);

// Shift_JIS text appended to out as UTF-8, through a table built once
// from the system's CP932 conversion: the fast way for whole archives.
// A code with no Unicode form (a lone or broken byte, a user-defined
// character) becomes 〓; the byte after a broken lead byte is read again
// on its own.
void append_sjis_as_utf8(std::string& out, std::string_view sjis);
