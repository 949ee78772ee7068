// The whole import of one log: parser, host listings and member table.
// The first byte chooses whether MAILSEC is set.
#include <cstring>

#include "console/keyboard.h"
#include "fuzz_common.h"
#include "console/screen.h"
#include "logimport/logfind.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_setup_paths();
  screen_reset();
  NetDefinition& net = fuzz_net();
  snprintf(net.log_directory, sizeof net.log_directory, "%s", fuzz_dir().c_str());
  snprintf(net.MEMBER, sizeof net.MEMBER, "%sID.DAT", fuzz_dir().c_str());
  snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", fuzz_dir().c_str());
  if (data[0] & 1) snprintf(net.MAILSEC, sizeof net.MAILSEC, "%s", "ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ");
  fuzz_write("FUZZ.LOG", data + 1, size - 1);
  fuzz_write("ID.DAT", reinterpret_cast<const uint8_t*>("SYSOP    SYSOP   \r\n"), 19);

  // Answer "no" to every question, so nothing outside the scratch
  // directory is touched and the run always ends.
  term_script_keys(std::vector<uint16_t>(64, 'n'));
  char name[LOG_NAME_BUFFER] = {};
  try {
    load_member_table(&net);
    log_list.head = log_list.tail = new_log_node(nullptr);
    LogRecord* log = log_of(log_list.head);
    log->mark = '*';
    strcpy(log->name, "FUZZ.LOG");
    parse_logs(&net, name);
  } catch (const FuzzExit&) {
  }
  if (memchr(name, 0, sizeof name) == nullptr) __builtin_trap();
  free_board_list();
  free_change_list();
  free_member_table();
  free_log_list();
  term_script_keys({});
  return 0;
}
