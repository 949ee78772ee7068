// The search's character folding, generated from the CP932 codec and
// the Unicode compatibility mappings by tools/make_fold_table.py.
#pragma once
#include <cstdint>

// One character (a byte, or lead << 8 | trail) and what it folds to.
struct FoldPair {
  uint16_t from;
  uint16_t to;
};
// A half-width kana and a following voiced or semi-voiced mark that
// together fold to one full-width character.
struct FoldVoiced {
  uint8_t kana;
  uint8_t mark;
  uint16_t to;
};

extern const FoldPair FOLD_PAIRS[];
extern const int FOLD_PAIR_COUNT;
extern const FoldVoiced FOLD_VOICED[];
extern const int FOLD_VOICED_COUNT;
