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

// Copies at most width bytes of text into out (which holds width + 1),
// a double-byte character at the cut left out whole.
inline void sjis_clip(char* out, const char* text, int width) {
  int n = 0;
  for (int i = 0; text[i] && n < width;) {
    if (sjis_is_lead((unsigned char)text[i]) && text[i + 1]) {
      if (n + 2 > width) break;
      out[n++] = text[i++];
      out[n++] = text[i++];
    } else {
      out[n++] = text[i++];
    }
  }
  out[n] = '\0';
}
