// Shift_JIS byte classes, shared by every part that walks text byte by byte.
#pragma once
#include <cstdint>

inline bool sjis_is_lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
inline bool sjis_is_trail(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}
// Half-width katakana (and the half-width punctuation before it).
inline bool sjis_is_kana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
