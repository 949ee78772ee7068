// Folding Shift_JIS characters and finding a folded text in raw
// Shift_JIS bytes.  The scan looks for the byte pairs that can begin a
// match sixteen bytes at a time and checks each hit character by
// character, so long texts go by at the speed of memory.
#include "reader/search_match.h"

#include <cstring>

#include "core/settings.h"
#include "core/sjis.h"
#include "reader/search_fold_table.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Every character's folded code: single bytes at their byte value,
// double-byte characters at lead << 8 | trail (never below 0x8140).
uint16_t fold_codes[65536];
// Half-width kana (A0h + n) followed by the voiced (0) or semi-voiced
// (1) mark: the full-width character they make, 0 for none.
uint16_t voiced_codes[64][2];
bool tables_ready = false;

// Fills the dense tables from the generated lists, once.
void ensure_tables() {
  if (tables_ready) return;
  for (int i = 0; i < 65536; i++) fold_codes[i] = static_cast<uint16_t>(i);
  for (int i = 0; i < FOLD_PAIR_COUNT; i++) fold_codes[FOLD_PAIRS[i].from] = FOLD_PAIRS[i].to;
  std::memset(voiced_codes, 0, sizeof voiced_codes);
  for (int i = 0; i < FOLD_VOICED_COUNT; i++) {
    const FoldVoiced& v = FOLD_VOICED[i];
    voiced_codes[v.kana - 0xA0][v.mark - 0xDE] = v.to;
  }
  tables_ready = true;
}

// true when position p of data starts a character.  `known` is a
// position before p known to start one (data[0] does): going back from
// p over bytes that could be lead bytes, at most to `known`, an even
// number of them ends in front of p.  An odd number makes p a trail
// byte, unless p cannot be one.  Afterwards `known` is p or the
// character start after it, so that a scan going forward never walks
// the same bytes back twice.
bool starts_character(const uint8_t* data, size_t p, size_t& known) {
  size_t k = 0;
  while (p - k > known && sjis_is_lead(data[p - k - 1])) k++;
  bool start = k % 2 == 0 || !sjis_is_trail(data[p]);
  // A voiced or semi-voiced mark right after a half-width kana that it
  // combines with is the second half of one character (ｶﾞ), not a
  // character of its own.
  if (start && p > known && (data[p] == 0xDE || data[p] == 0xDF) && sjis_is_kana(data[p - 1]) &&
      voiced_codes[data[p - 1] - 0xA0][data[p] - 0xDE] != 0) {
    size_t before = known;
    if (starts_character(data, p - 1, before)) start = false;
  }
  known = start ? p : p + 1;
  return start;
}

// Past a line end between two characters: the CR LF (or LF), then a
// quote prefix with one blank after it at the next line's start.
// Returns where the next character stands, or `at` when no line ends
// there.
const uint8_t* past_line_end(const SearchQuery& q, const uint8_t* at, const uint8_t* end) {
  const uint8_t* p = at;
  if (p < end && *p == '\r' && p + 1 < end && p[1] == '\n')
    p += 2;
  else if (p < end && *p == '\n')
    p += 1;
  else
    return at;
  size_t best = 0;
  for (int k = 0; k < q.prefix_count; k++) {
    size_t n = strnlen(q.prefixes[k], sizeof q.prefixes[k]);
    if (n > best && static_cast<size_t>(end - p) >= n && std::memcmp(p, q.prefixes[k], n) == 0)
      best = n;
  }
  p += best;
  if (best > 0 && p < end && *p == ' ') p++;
  return p;
}

// Folds the text from p and compares it with the query; the match's
// byte length goes to *used.
bool matches_at(const SearchQuery& q, const uint8_t* data, size_t length, size_t p,
                int* used) {
  const uint8_t* end = data + length;
  const uint8_t* at = data + p;
  for (int i = 0; i < q.length; i++) {
    if (i > 0) at = past_line_end(q, at, end);
    if (at >= end) return false;
    int n;
    if (fold_character(at, end, &n) != q.folded[i]) return false;
    at += n;
  }
  *used = static_cast<int>(at - (data + p));
  return true;
}

// Adds a value to a small set (false when it is full).
bool add_unique(uint8_t* set, int& count, int limit, uint8_t v) {
  for (int i = 0; i < count; i++)
    if (set[i] == v) return true;
  if (count >= limit) return false;
  set[count++] = v;
  return true;
}

// The raw forms of one folded character: its single bytes and its
// two-byte forms (double-byte characters and kana with a mark).
struct Forms {
  uint8_t singles[16];
  int single_count;
  uint8_t first[64], second[64];
  int pair_count;
};

void forms_of(uint16_t code, Forms& f) {
  f.single_count = f.pair_count = 0;
  for (int b = 0x01; b < 0x100; b++)
    if (!sjis_is_lead(static_cast<uint8_t>(b)) && fold_codes[b] == code &&
        f.single_count < 16)
      f.singles[f.single_count++] = static_cast<uint8_t>(b);
  {
    for (int lead = 0x81; lead <= 0xFC; lead++) {
      if (!sjis_is_lead(static_cast<uint8_t>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; trail++) {
        if (!sjis_is_trail(static_cast<uint8_t>(trail))) continue;
        if (fold_codes[lead << 8 | trail] == code && f.pair_count < 64) {
          f.first[f.pair_count] = static_cast<uint8_t>(lead);
          f.second[f.pair_count++] = static_cast<uint8_t>(trail);
        }
      }
    }
  }
  for (int k = 0; k < 64; k++)
    for (int m = 0; m < 2; m++)
      if (voiced_codes[k][m] == code && f.pair_count < 64) {
        f.first[f.pair_count] = static_cast<uint8_t>(0xA0 + k);
        f.second[f.pair_count++] = static_cast<uint8_t>(0xDE + m);
      }
}

// Adds one begin pair unless it is there already; false when full.
bool add_pair(SearchQuery& q, uint8_t a, uint8_t b) {
  for (int i = 0; i < q.pairs; i++)
    if (q.pair_first[i] == a && q.pair_second[i] == b) return true;
  if (q.pairs >= static_cast<int>(sizeof q.pair_first)) return false;
  q.pair_first[q.pairs] = a;
  q.pair_second[q.pairs++] = b;
  return true;
}

// true when a match may begin at p (the pair or single-byte filter).
bool may_begin(const SearchQuery& q, const uint8_t* data, size_t length, size_t p) {
  for (int k = 0; k < q.single_count; k++)
    if (data[p] == q.singles[k]) return true;
  if (p + 1 >= length) return false;
  for (int k = 0; k < q.pairs; k++)
    if (data[p] == q.pair_first[k] && data[p + 1] == q.pair_second[k]) return true;
  return false;
}

}  // namespace

// The folded code of the character at p: a double-byte character by
// the table, a half-width kana together with a voiced mark after it as
// the one full-width character they make, any other byte by itself (a
// lead byte without its trail byte stands for itself).
uint16_t fold_character(const uint8_t* p, const uint8_t* end, int* used) {
  ensure_tables();
  uint8_t b = p[0];
  if (sjis_is_lead(b) && p + 1 < end && sjis_is_trail(p[1])) {
    *used = 2;
    return fold_codes[b << 8 | p[1]];
  }
  if (sjis_is_kana(b) && p + 1 < end && (p[1] == 0xDE || p[1] == 0xDF)) {
    uint16_t v = voiced_codes[b - 0xA0][p[1] - 0xDE];
    if (v) {
      *used = 2;
      return v;
    }
  }
  *used = 1;
  return fold_codes[b];
}

// Folds the text and works out the byte pairs every match must begin
// with: a two-byte form of the first character, or a single-byte form
// of it followed by the first byte of a form of the second.  A text of
// one character with a single-byte form is looked for byte by byte.
bool make_search_query(const char* text, SearchQuery& q) {
  ensure_tables();
  std::memset(&q, 0, sizeof q);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* end = p + strnlen(text, SEARCH_TEXT_MAX);
  while (p < end && q.length < SEARCH_TEXT_MAX) {
    int n;
    q.folded[q.length++] = fold_character(p, end, &n);
    p += n;
  }
  if (q.length == 0) return false;
  // The quote prefixes a match passes over after a line end.
  auto add_prefix = [&q](const char* field, size_t size) {
    size_t n = strnlen(field, size);
    while (n > 0 && field[n - 1] == ' ') n--;
    if (n == 0 || n >= sizeof q.prefixes[0] || q.prefix_count >= 11) return;
    std::memcpy(q.prefixes[q.prefix_count++], field, n);
  };
  add_prefix(settings.RES, sizeof settings.RES);
  for (const auto& mark : settings.Q_MARK) add_prefix(mark, sizeof mark);
  Forms first;
  forms_of(q.folded[0], first);
  bool fits = true;
  for (int i = 0; i < first.pair_count; i++)
    fits = fits && add_pair(q, first.first[i], first.second[i]);
  if (q.length == 1) {
    for (int i = 0; i < first.single_count; i++)
      fits = fits && add_unique(q.singles, q.single_count, 8, first.singles[i]);
  } else if (first.single_count > 0) {
    Forms second;
    forms_of(q.folded[1], second);
    uint8_t starts[80];
    int start_count = 0;
    for (int i = 0; i < second.single_count; i++)
      add_unique(starts, start_count, 80, second.singles[i]);
    // the second character may stand after a line end
    add_unique(starts, start_count, 80, '\r');
    add_unique(starts, start_count, 80, '\n');
    for (int i = 0; i < second.pair_count; i++)
      add_unique(starts, start_count, 80, second.first[i]);
    for (int i = 0; i < first.single_count; i++)
      for (int j = 0; j < start_count; j++)
        fits = fits && add_pair(q, first.singles[i], starts[j]);
  }
  if (!fits) {
    // Too many forms to filter by: every byte is a possible beginning.
    q.pairs = 0;
    q.single_count = -1;
  }
  return true;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// The same scan 32 bytes at a time, on processors that have AVX2.
// Returns the position reached (a multiple of 32 past from, short of
// the end) and the match in *found, -1 when none was found so far.
__attribute__((target("avx2"))) size_t scan_wide(const SearchQuery& q, const uint8_t* data,
                                                 size_t length, size_t i, size_t& known,
                                                 long* found, int* match_length) {
  __m256i first[32], second[32], singles[8];
  for (int k = 0; k < q.pairs; k++) {
    first[k] = _mm256_set1_epi8(static_cast<char>(q.pair_first[k]));
    second[k] = _mm256_set1_epi8(static_cast<char>(q.pair_second[k]));
  }
  for (int k = 0; k < q.single_count; k++)
    singles[k] = _mm256_set1_epi8(static_cast<char>(q.singles[k]));
  int used = 0;
  *found = -1;
  while (i + 33 <= length) {
    __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
    __m256i hit = _mm256_setzero_si256();
    for (int k = 0; k < q.pairs; k++)
      hit = _mm256_or_si256(hit, _mm256_and_si256(_mm256_cmpeq_epi8(v0, first[k]),
                                                  _mm256_cmpeq_epi8(v1, second[k])));
    for (int k = 0; k < q.single_count; k++)
      hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v0, singles[k]));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    while (mask) {
      size_t p = i + static_cast<size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      if (starts_character(data, p, known) && matches_at(q, data, length, p, &used)) {
        if (match_length) *match_length = used;
        *found = static_cast<long>(p);
        return p;
      }
    }
    i += 32;
  }
  return i;
}

bool has_wide_scan() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}

}  // namespace
#endif

// Scans data[from, length) for the query.  With SSE2, sixteen positions
// are tested against every begin pair at once; each hit is checked to
// start a character and then compared character by character.
long find_match(const SearchQuery& q, const char* text, size_t length, size_t from,
                int* match_length) {
  if (q.length == 0) return -1;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(text);
  int used = 0;
  size_t i = from;
  size_t known = 0;
  if (q.single_count < 0) {
    // no filter: every character start is tried
    for (; i < length; i++)
      if (starts_character(data, i, known) && matches_at(q, data, length, i, &used)) {
        if (match_length) *match_length = used;
        return static_cast<long>(i);
      }
    return -1;
  }
#if defined(__x86_64__) || defined(__i386__)
  if (has_wide_scan()) {
    long found;
    i = scan_wide(q, data, length, i, known, &found, match_length);
    if (found >= 0) return found;
  }
#endif
#if defined(__SSE2__)
  __m128i first[32], second[32], singles[8];
  for (int k = 0; k < q.pairs; k++) {
    first[k] = _mm_set1_epi8(static_cast<char>(q.pair_first[k]));
    second[k] = _mm_set1_epi8(static_cast<char>(q.pair_second[k]));
  }
  for (int k = 0; k < q.single_count; k++)
    singles[k] = _mm_set1_epi8(static_cast<char>(q.singles[k]));
  while (i + 17 <= length) {
    __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
    __m128i hit = _mm_setzero_si128();
    for (int k = 0; k < q.pairs; k++)
      hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(v0, first[k]),
                                            _mm_cmpeq_epi8(v1, second[k])));
    for (int k = 0; k < q.single_count; k++)
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v0, singles[k]));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask) {
      size_t p = i + static_cast<size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      if (starts_character(data, p, known) && matches_at(q, data, length, p, &used)) {
        if (match_length) *match_length = used;
        return static_cast<long>(p);
      }
    }
    i += 16;
  }
#endif
  for (; i < length; i++) {
    if (!may_begin(q, data, length, i)) continue;
    if (starts_character(data, i, known) && matches_at(q, data, length, i, &used)) {
      if (match_length) *match_length = used;
      return static_cast<long>(i);
    }
  }
  return -1;
}

const char* search_scope_name(SearchScope scope) {
  switch (scope) {
    case SearchScope::SUBJECT:
      return "題名";
    case SearchScope::SENDER:
      return "送信者";
    default:
      return "全文";
  }
}

SearchScope next_search_scope(SearchScope scope) {
  switch (scope) {
    case SearchScope::ALL:
      return SearchScope::SUBJECT;
    case SearchScope::SUBJECT:
      return SearchScope::SENDER;
    default:
      return SearchScope::ALL;
  }
}
