// ruko --search [--subject|--sender] TEXT [NETNAME]: the archive search
// without the screen.  The configuration is found as the program finds
// it; every net's archive index (or the named net's) is brought up to
// date, and every hit is written as one UTF-8 line of tab-separated
// fields: log, date (YYYY-MM-DD HH:MM), board (メール for mail), number,
// handle, subject.  Exit 0: hits; 1: none; 2: an error.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "logimport/archive.h"
#include "platform/codeset.h"
#include "reader/archive_search.h"
#include "startup/config.h"
#include "startup/options.h"
#include "startup/search_command.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

// The terminal's encoding (UTF-8 for the plain C locale).
std::string terminal_codeset() {
  bool installed = false;
  std::string codeset = locale_codeset(&installed);
  if (!installed || codeset_is_plain(codeset)) codeset = "UTF-8";
  return codeset;
}

std::string utf8(const std::string& sjis) { return sjis_to_codeset(sjis, "UTF-8"); }

// A field of a hit line: TABs and line ends become blanks.
std::string field(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

void error_line(const std::string& sjis) {
  std::fprintf(stderr, "ruko --search: %s\n", sjis_to_locale_text(sjis.c_str()).c_str());
}

int usage() {
  std::fputs("usage: ruko --search [--subject|--sender] TEXT [NETNAME]\n", stderr);
  return 2;
}

std::string field_text(const char* f, size_t size) { return std::string(f, strnlen(f, size)); }

// The index of one net, brought up to date with its progress on
// standard error when that is a terminal.
void update_net(const NetDefinition& net, ArchiveIndex& index) {
  bool shown = isatty(2);
  std::string name = utf8(field_text(net.NETNAME, sizeof net.NETNAME));
  bool drew = false;
  archive_update(net, index, [&](const ArchiveProgress& p) {
    if (!shown || p.logs_total == 0) return false;
    std::fprintf(stderr, "\r%s: %d/%d logs, %lld/%lld MB ", name.c_str(), p.logs_done,
                 p.logs_total, static_cast<long long>(p.bytes_done >> 20),
                 static_cast<long long>(p.bytes_total >> 20));
    drew = true;
    return false;
  });
  if (drew) std::fputs("\n", stderr);
}

}  // namespace

std::string hit_line(const ArchiveIndex& index, size_t log, const ArchiveEntry& e) {
  std::string line = field(index.logs[log].name);
  line += '\t';
  if (e.date.year != 0) {
    char d[32];
    std::snprintf(d, sizeof d, "%04d-%02d-%02d %02d:%02d", e.date.year, e.date.month, e.date.day,
                  e.date.hour, e.date.minute);
    line += d;
  }
  line += '\t';
  line += field(utf8(e.board_name));
  line += '\t';
  if (e.article_number > 0) line += std::to_string(e.article_number);
  line += '\t';
  line += field(utf8(e.handle));
  line += '\t';
  line += field(utf8(e.subject));
  line += '\n';
  return line;
}

int run_search_command(int argc, char** argv) {
  SearchScope scope = SearchScope::ALL;
  int at = 0;
  if (at < argc && std::strcmp(argv[at], "--subject") == 0) {
    scope = SearchScope::SUBJECT;
    at++;
  } else if (at < argc && std::strcmp(argv[at], "--sender") == 0) {
    scope = SearchScope::SENDER;
    at++;
  }
  if (at >= argc || argc - at > 2) return usage();
  std::string codeset = terminal_codeset();
  int refused = 0;
  std::string text = codeset_to_sjis(utf8_kana_with_sjis_form(argv[at]), codeset.c_str(), &refused);
  SearchQuery q;
  if (refused || text.size() > static_cast<size_t>(SEARCH_TEXT_MAX) ||
      !make_search_query(text.c_str(), q)) {
    error_line(refused ? "検索する文字に Shift_JIS にない文字があります"
                       : "検索する文字が空か長すぎます");
    return 2;
  }
  std::string wanted;
  if (argc - at == 2) {
    wanted = codeset_to_sjis(argv[at + 1], codeset.c_str(), &refused);
    if (refused) wanted.clear();
  }

  FILE* probe = std::fopen(config_path, "r");
  if (!probe) {
    report_missing_configuration(config_path);
    return 2;
  }
  std::fclose(probe);
  derive_directories();
  read_configuration(config_path);
  if (!net_list.head) {
    error_line("ネットが定義されていません");
    return 2;
  }

  bool any_net = false, any_hit = false, failed = false;
  for (RecordNode* n = net_list.head; n; n = n->next) {
    NetDefinition net = *net_of(n);
    if (argc - at == 2 && field_text(net.NETNAME, sizeof net.NETNAME) != wanted) continue;
    any_net = true;
    ArchiveIndex index;
    update_net(net, index);
    std::string name = field_text(net.NETNAME, sizeof net.NETNAME);
    if (!index.error.empty()) {
      error_line(name + ": " + index.error);
      failed = true;
    }
    if (index.busy) error_line(name + ": 別の ruko が索引を更新中です。索引済みのログだけを検索します");
    if (index.left_out > 0)
      error_line(name + ": " + std::to_string(index.left_out) +
                 " 個のログを索引にできませんでした (検索していません)");
    if (index.changing > 0)
      error_line(name + ": " + std::to_string(index.changing) +
                 " 個のログが読み込み中に変わりました (次回に読みます)");
    int unreadable = index.unreadable;
    unreadable += search_archive(index, q, scope, [&](size_t log, const ArchiveEntry& e) {
      std::string line = hit_line(index, log, e);
      std::fwrite(line.data(), 1, line.size(), stdout);
      any_hit = true;
    });
    if (unreadable > 0)
      error_line(name + ": " + std::to_string(unreadable) + " 個のログが読めませんでした");
  }
  std::fflush(stdout);
  if (!any_net) {
    // The name as it was typed and the file read, so that a misspelt
    // net or another configuration can be seen (both as the terminal
    // and the file system spell them).
    std::fprintf(stderr, "ruko --search: %s \"%s\" (%s)\n",
                 sjis_to_locale_text("このネットはありません:").c_str(), argv[at + 1], config_path);
    return 2;
  }
  if (std::ferror(stdout)) return 2;
  if (any_hit) return 0;
  return failed ? 2 : 1;
}
