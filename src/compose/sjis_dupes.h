// The duplicate codes of Shift_JIS as this network's machines wrote it,
// and the code each machine kind expects for a character typed anew.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/settings.h"

// One double-byte code that iconv's CP932 decodes but encodes back as
// another code (the same character has two or three codes).
struct SjisDuplicate {
  uint16_t code;       // the code as written
  uint16_t canonical;  // what iconv's CP932 gives for its character
  uint32_t character;  // the Unicode character both stand for
};

// The table made from iconv by tools/make_sjis_dupes.py, and how many
// double-byte codes iconv's CP932 decodes at all.
const SjisDuplicate* sjis_duplicates(size_t* count);
int sjis_valid_double_codes();

// The code to write for a character that iconv's CP932 encodes as
// `canonical`, on the given machine kind.  PC-98 and FM machines get the
// NEC-selected IBM extensions (ED40-EEFC) for what iconv puts in the IBM
// extensions (FA40-FC4B); iconv already gives the JIS X 0208 code for
// the NEC row 13 symbols that JIS has, and the row 13 code for the
// others.  DOS/V and other machines keep iconv's choice, which is the
// IBM extensions for those kanji.
uint16_t sjis_code_for_machine(uint16_t canonical, MachineType kind);
