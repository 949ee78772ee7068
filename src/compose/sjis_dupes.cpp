// The duplicate-code table and the code chosen per machine kind.
#include "compose/sjis_dupes.h"

#include "compose/sjis_dupes_table.h"

/* The generated table, for the tests that check it against iconv. */
const SjisDuplicate* sjis_duplicates(size_t* count) {
  if (count) *count = sizeof SJIS_DUPLICATES / sizeof SJIS_DUPLICATES[0];
  return SJIS_DUPLICATES;
}

int sjis_valid_double_codes() { return SJIS_VALID_DOUBLE_CODES; }

namespace {

/* An IBM extension code (what iconv writes) has at most one
 * NEC-selected twin; the table is small, so a walk finds it. */
uint16_t nec_selected_twin(uint16_t canonical) {
  for (const SjisDuplicate& d : SJIS_DUPLICATES)
    if (d.canonical == canonical && d.code >= 0xED40 && d.code <= 0xEEFC)
      return d.code;
  return canonical;
}

}  // namespace

/* PC-98 and FM machines cannot show the IBM extension codes: they get
 * the NEC-selected twin; every other code is iconv's own. */
uint16_t sjis_code_for_machine(uint16_t canonical, MachineType kind) {
  if (kind != PC98 && kind != FM) return canonical;
  if (canonical < 0xFA40 || canonical > 0xFC4B) return canonical;
  return nec_selected_twin(canonical);
}
