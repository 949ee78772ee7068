// The title index and article loaders.  The input is split at its first
// NUL byte: the title index before it, the article file after it.
#include <cstring>

#include "fuzz_common.h"
#include "console/screen.h"
#include "logimport/titlefile.h"
#include "platform/terminal.h"
#include "reader/article.h"
#include "reader/titlelist.h"
#include "startup/startup.h"

// Splits the input into work files, loads the title list from them, then loads the article behind
// each of the first 64 titles. Title texts, file names and article lines must all hold a zero
// byte, or the run traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_paths();
  screen_reset();
  const uint8_t* cut = static_cast<const uint8_t*>(memchr(data, 0, size));
  size_t index_size = cut ? (size_t)(cut - data) : size;
  fuzz_write("rukottl.rkd", data, index_size);
  // The NUL itself belongs to neither part: 10 bytes with the NUL at index 4 give an index of 4
  // bytes and a rest of 5. Without a NUL the rest is empty.
  size_t rest = cut ? size - index_size - 1 : 0;
  fuzz_write("rukoart.rkd", cut ? cut + 1 : data, rest);
  fuzz_write("rukohdl.rkd", cut ? cut + 1 : data, rest);
  try {
    load_titles();
    int shown = 0;
    // The cap bounds the time spent on an index with very many titles.
    for (RecordNode* n = title_list.head; n && shown < 64; n = n->next, shown++) {
      TitleRecord* t = title_of(n);
      if (memchr(t->title_text, 0, sizeof t->title_text) == nullptr) __builtin_trap();
      if (memchr(t->file_name, 0, sizeof t->file_name) == nullptr) __builtin_trap();
      RecordNode* lines = load_article(n);
      for (RecordNode* l = lines; l; l = l->next)
        if (memchr(line_of(l)->text, 0, sizeof line_of(l)->text) == nullptr) __builtin_trap();
      free_article_lines(lines);
    }
  } catch (const FuzzExit&) {
  }
  free_title_list();
  return 0;
}
