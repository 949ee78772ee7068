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
