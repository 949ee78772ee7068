// Key sequences through the title list and every menu below it, over a
// made-up index of a few pages; the cursor arithmetic must never leave
// the list or the screen.
#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "fuzz_common.h"
#include "console/screen.h"
#include "logimport/parser.h"
#include "platform/terminal.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

// Browses a generated title index with scripted keys. The first input byte sets the number of
// titles, and each later byte picks one key from this table by remainder, so every byte value is
// usable. The configuration and its single net are set up once and kept for the whole process,
// while the index, keys, screen and lists are renewed for each input.
const uint16_t ALPHABET[] = {
    KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ROLL_UP, KEY_ROLL_DOWN, KEY_SHIFT_UP,
    KEY_SHIFT_DOWN, KEY_RETURN, KEY_BS, KEY_TAB, KEY_SPACE, KEY_ESC, '1', '2', '3', '4',
    '5', '6', '7', '8', '9', 's', 'b', 'm', 'u', 'c', 'd', 'e', 'i', 'n', 'w', 'r', 'k', 'h',
    'y', 'q', '0', 'x'};

void write_index(int titles) {
  std::string index, article;
  for (int i = 1; i <= titles; i++) {
    char line[200];
    // The article size is read before this title's text is appended, so the number written grows
    // from entry to entry. Boards cycle through 1 to 7: title 6 gets board 7, title 7 gets board
    // 1.
    snprintf(line, sizeof line, " 1 %5d %3d rukoart.rkd %010ld  %4d handle%-8d board%-15d subject %d\n",
             i, 1 + i % 7, (long)article.size() + i, i, i, i % 7, i);
    index += line;
    article += "ｾｸｼｮﾝ名 : board (#001)\n送信者  : ABC123    handle    \nDate    : 96/01/01\nSubject : s\n\n> quoted\nbody\n";
  }
  fuzz_write("rukottl.rkd", reinterpret_cast<const uint8_t*>(index.data()), index.size());
  fuzz_write("rukoart.rkd", reinterpret_cast<const uint8_t*>(article.data()), article.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = false;
  static RecordNode* net_node = nullptr;
  fuzz_setup_paths();
  if (!once) {
    once = true;
    reset_configuration();
    settings.LINE = 25;
    settings.MACHINE = DOSV;  // no keyboard-reset pause after each child
    command_processor = "/bin/true";
    net_node = new_net_node(nullptr);
    net_list.head = net_list.tail = net_node;
  }
  screen_reset();
  write_index(size > 0 ? 1 + data[0] % 120 : 1);
  std::vector<uint16_t> keys;
  for (size_t i = 1; i < size && keys.size() < 400; i++)
    keys.push_back(ALPHABET[data[i] % (sizeof ALPHABET / sizeof ALPHABET[0])]);
  // Then a way out of wherever the keys left us: ESC cancels a name
  // being typed, BS leaves a menu, Q asks and Y answers.
  for (int i = 0; i < 60; i++) {
    keys.push_back(KEY_ESC);
    keys.push_back(KEY_BS);
    keys.push_back('q');
    keys.push_back('y');
  }
  term_script_keys(keys);
  char name[256] = "FUZZ.LOG";
  try {
    NetDefinition* net = net_of(net_node);
    snprintf(net->UPFILE, sizeof net->UPFILE, "%sUP.TXT", fuzz_dir().c_str());
    browse_titles(net, name, 1);
  } catch (const FuzzExit&) {
  }
  free_title_list();
  free_board_list();
  term_script_keys({});
  return 0;
}
