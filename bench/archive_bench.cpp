// The archive index and its search, against references timed the same
// way in the same run.
//
//   build/bench/archive_bench [MB] [rounds] [ruko]   (default 1024, 3, build/ruko)
//
// It generates MB of capture logs at the session density of the log
// generator, 1 MB a log (so about MB logs), plants one article with a
// word no other holds in the last of them, warms the page cache, and
// then measures, every contender a process of its own started with fork
// and exec and timed from the fork to the reaped exit, in interleaved
// rounds (medians):
//
//   build    the index built from nothing (this program's --index entry:
//            archive_update into a fresh cache folder), against cp of the
//            logs into a fresh directory and against the plain import of
//            the same logs (import_bench's way: groups of at most 56 MB,
//            one import each, minus the same run on an empty log).
//            Targets: cp/build >= 0.3, import/build >= 0.9; the peak
//            resident memory of the build's largest process (it or one
//            of its worker processes) < 16 MB.
//   size     the cache folder's bytes against the logs': <= 1.2.
//   search   a warm search (--search entry: the index brought up to
//            date, which reads no log, and every hit collected as the
//            log menu's hit list does) and `ruko --search` of the word
//            typed in hiragana (it is stored in katakana), against
//            `grep -F -c` of the stored word over the same logs.
//            Target: grep/search >= 1 for both; the search's peak < 16 MB.
//   update   one new log of 1 MB added: the update against the import
//            of that log alone, timed in the same rounds (the program's
//            import of it as a process, minus the same run on an empty
//            log).  Target: the update costs at most 1.5 times that
//            import, plus the cost of the update that finds nothing to
//            do.  The import of 1 MB at the import's throughput over the
//            whole archive (measured above) is printed beside it.
//   menu     the log menu's opening (the search for the net's logs and
//            the list of the 33 newest) over 3,000 small logs, with an
//            up-to-date index of them in the cache and without one.
//            Target: at most 50 ms more with the index.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "logimport/archive.h"
#include "logimport/logfind.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "platform/terminal.h"
#include "reader/archive_search.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/bench_util.h"
#include "support/log_generator.h"

namespace {

constexpr long LOG_BYTES = 1L << 20;
constexpr long GROUP_BYTES = 56L << 20;
constexpr double CP_TARGET = 0.3, IMPORT_TARGET = 0.9, SIZE_TARGET = 1.2, GREP_TARGET = 1.0;
constexpr double PEAK_TARGET_MB = 16.0, MENU_TARGET_MS = 50.0, UPDATE_TARGET = 1.5;

const char* const MAILSEC = "ﾌﾟﾗｲﾍﾞｰﾄﾒｰﾙ";
const char* const STORED = "ピョンピョン跳ねるウサギ";
const char* const TYPED = "ぴょんぴょん跳ねるうさぎ";

void make_net(NetDefinition& net, const std::string& logs) {
  std::memset(&net, 0, sizeof net);
  set_net_defaults(&net);
  std::snprintf(net.NETNAME, sizeof net.NETNAME, "%s", "BENCH");
  std::snprintf(net.log_directory, sizeof net.log_directory, "%s", logs.c_str());
  std::snprintf(net.LOGFILE, sizeof net.LOGFILE, "%s*.LOG", logs.c_str());
  std::snprintf(net.MEMBER, sizeof net.MEMBER, "%sID.DAT", logs.c_str());
  std::snprintf(net.MAILSEC, sizeof net.MAILSEC, "%s", MAILSEC);
}

void write_peak(const std::string& file, double figure) {
  if (FILE* f = std::fopen(file.c_str(), "w")) {
    std::fprintf(f, "%ld %.0f\n", peak_rss_kb(), figure);
    std::fclose(f);
  }
}

// --index <logs> <cache> <report>: the index brought up to date.
int index_entry(char** argv) {
  reset_bench_state(25);
  setenv("XDG_CACHE_HOME", argv[3], 1);
  static NetDefinition net;
  make_net(net, argv[2]);
  ArchiveIndex index;
  if (!archive_update(net, index)) return 1;
  write_peak(argv[4], static_cast<double>(index.logs.size()));
  return index.left_out == 0 && index.unreadable == 0 ? 0 : 1;
}

// --search <logs> <cache> <report>: as "/" in the log menu does it.
int search_entry(char** argv) {
  reset_bench_state(25);
  setenv("XDG_CACHE_HOME", argv[3], 1);
  static NetDefinition net;
  make_net(net, argv[2]);
  ArchiveIndex index;
  if (!archive_update(net, index)) return 1;
  SearchQuery q;
  make_search_query(TYPED, q);
  HitList list;
  collect_hits(index, q, SearchScope::ALL, list);
  write_peak(argv[4], static_cast<double>(list.total));
  return list.total == 1 ? 0 : 1;
}

// --import <logs> <temp> <log> ...: the plain import of the named logs.
int import_entry(int argc, char** argv) {
  std::string log_dir = argv[2], temp = argv[3];
  reset_bench_state(25);
  std::snprintf(temp_directory, sizeof temp_directory, "%s", temp.c_str());
  std::snprintf(title_index_path, sizeof title_index_path, "%srukottl.rkd", temp.c_str());
  ems_open();
  static NetDefinition net;
  make_net(net, log_dir);
  std::snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", temp.c_str());
  for (int i = 4; i < argc; i++) append_log(argv[i], '*');
  load_member_table(&net);
  term_script_keys({'n', 'n'});
  char log_name[LOG_NAME_BUFFER];
  parse_logs(&net, log_name);
  return 0;
}

long read_peak(const std::string& file) {
  long peak = 0;
  if (FILE* f = std::fopen(file.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &peak) != 1) peak = 0;
    std::fclose(f);
  }
  return peak;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

std::string at_least(double v, double target) {
  return for_verdict(v, 2, [target](double x) { return x >= target; });
}
std::string at_most(double v, double target) {
  return for_verdict(v, 2, [target](double x) { return x <= target; });
}

std::string self_path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = '\0';
  return buf;
}

// The one article that holds the word, appended to a log.
void plant_word(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) std::exit(1);
  std::fprintf(f,
               "Read subjects: 1\r\n\r\nｾｸｼｮﾝ名 : 雑談 (#03)\r\n"
               "送信者  : AB0001    たろう        Article #  999\r\n"
               "Date    : 96/02/03 04:05:06\r\nSubject : うさぎの話\r\n"
               "----------------------------------------\r\n\r\n"
               "今日は%sを見ました\r\n[RET]:次へ L:今の P:戻る R:ﾚｽ  > \r\n",
               STORED);
  std::fclose(f);
}

long folder_bytes(const std::string& dir) {
  std::string out = dir + "../du.txt";
  shell_or_exit("du -sb '" + dir + "' | cut -f1 > '" + out + "'");
  long v = 0;
  if (FILE* f = std::fopen(out.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &v) != 1) v = 0;
    std::fclose(f);
  }
  return v;
}

// The plain import of the logs, in groups within the index's capacity,
// minus the same runs on an empty log: seconds.
double time_import(const std::string& self, const std::string& root, const std::string& logs,
                   const std::vector<std::string>& names, const std::string& empty_logs,
                   std::string& previous, int round) {
  std::vector<std::vector<std::string>> groups(1);
  long bytes = 0;
  for (const std::string& n : names) {
    long size = file_size(logs + n);
    if (bytes + size > GROUP_BYTES && !groups.back().empty()) {
      groups.emplace_back();
      bytes = 0;
    }
    groups.back().push_back(n);
    bytes += size;
  }
  double total = 0;
  for (const auto& g : groups) {
    std::string out = fresh_output_dir(root, previous, "imp", round);
    std::vector<std::string> args = {self, "--import", logs, out};
    args.insert(args.end(), g.begin(), g.end());
    total += timed_process(args).seconds;
    out = fresh_output_dir(root, previous, "empty", round);
    total -= timed_process({self, "--import", empty_logs, out, "EMPTY.LOG"}).seconds;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 4 && std::strcmp(argv[1], "--index") == 0) return index_entry(argv);
  if (argc > 4 && std::strcmp(argv[1], "--search") == 0) return search_entry(argv);
  if (argc > 3 && std::strcmp(argv[1], "--import") == 0) return import_entry(argc, argv);
  long mb = argc > 1 ? std::atol(argv[1]) : 1024;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string ruko = argc > 3 ? argv[3] : "build/ruko";
  if (mb < 1) mb = 1024;
  if (rounds < 1) rounds = 3;
  if (access(ruko.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no program at %s (give its path as the third argument)\n", ruko.c_str());
    return 1;
  }
  char real[4096];
  if (!realpath(ruko.c_str(), real)) return 1;
  ruko = real;
  std::string self = self_path();
  std::string root = make_scratch_dir("arch");
  std::string logs = root + "logs/";
  shell_or_exit("mkdir -p '" + logs + "'");
  double t0 = now_seconds();
  std::vector<std::string> names = generate_capture_logs(logs, mb << 20, LOG_BYTES, 1995, LOG_SESSION);
  if (!write_generated_member_file(logs + "ID.DAT")) return 1;
  plant_word(logs + names.back());
  long log_bytes = 0;
  for (const std::string& n : names) log_bytes += file_size(logs + n);
  std::string empty_logs = root + "empty/";
  shell_or_exit("mkdir -p '" + empty_logs + "' && : > '" + empty_logs + "EMPTY.LOG' && cp '" + logs +
        "ID.DAT' '" + empty_logs + "'");
  shell_or_exit("cat '" + logs + "'*.LOG > /dev/null");
  report("archive of %zu logs, %.1f MB at session density (generated in %.1f s); %d interleaved "
         "rounds, medians",
         names.size(), log_bytes / 1048576.0, now_seconds() - t0, rounds);

  // ---- build ---------------------------------------------------------------
  std::vector<double> cp, build, import;
  long build_peak = 0;
  std::string previous, cache;
  for (int round = 0; round < rounds; round++) {
    if (!cache.empty()) shell_or_exit("rm -rf '" + cache + "'");
    std::string out = fresh_output_dir(root, previous, "cp", round);
    cp.push_back(timed_process({"/bin/sh", "-c", "cp '" + logs + "'*.LOG '" + out + "'"}).seconds);
    import.push_back(time_import(self, root, logs, names, empty_logs, previous, round));
    cache = fresh_output_dir(root, previous, "cache", round);
    ProcessRun run = timed_process({self, "--index", logs, cache, root + "peak"});
    build.push_back(run.seconds);
    // The largest process of the build: this one or one of its workers.
    build_peak = std::max({build_peak, read_peak(root + "peak"), run.peak_kb});
    previous.clear();  // the last cache stays for the searches
  }
  double b = median_of(build), c = median_of(cp), im = median_of(import);
  report("build   index %.3f s (%.0f MB/s)  cp %.3f s  import %.3f s", b, log_bytes / b / 1e6, c, im);
  report("        cp/build %s (target >= %.1f: %s)  import/build %s (target >= %.1f: %s)  "
         "peak %.1f MB (target < %.0f: %s)",
         at_least(c / b, CP_TARGET).c_str(), CP_TARGET, verdict(c / b >= CP_TARGET),
         at_least(im / b, IMPORT_TARGET).c_str(), IMPORT_TARGET, verdict(im / b >= IMPORT_TARGET),
         build_peak / 1024.0, PEAK_TARGET_MB, verdict(build_peak / 1024.0 < PEAK_TARGET_MB));

  // ---- size ------------------------------------------------------------------
  long cache_bytes = folder_bytes(cache);
  double size_ratio = static_cast<double>(cache_bytes) / static_cast<double>(log_bytes);
  report("size    index %.1f MB for %.1f MB of logs: %s (target <= %.1f: %s)",
         cache_bytes / 1048576.0, log_bytes / 1048576.0, at_most(size_ratio, SIZE_TARGET).c_str(),
         SIZE_TARGET, verdict(size_ratio <= SIZE_TARGET));

  // ---- search ----------------------------------------------------------------
  std::string cfg_dir = root + "cfg/";
  shell_or_exit("mkdir -p '" + cfg_dir + "'");
  if (FILE* f = std::fopen((cfg_dir + "ruko.cfg").c_str(), "wb")) {
    std::fprintf(f, ".START\r\nNETNAME = BENCH\r\nLOGFILE = %s*.LOG\r\nMAILSEC = %s\r\n.END\r\n",
                 logs.c_str(), MAILSEC);
    std::fclose(f);
  }
  std::string pattern = root + "pattern.txt";
  if (FILE* f = std::fopen(pattern.c_str(), "wb")) {
    std::fprintf(f, "%s\n", STORED);
    std::fclose(f);
  }
  std::string typed_utf8 = "\xE3\x81\xB4\xE3\x82\x87\xE3\x82\x93\xE3\x81\xB4\xE3\x82\x87\xE3\x82\x93"
                           "\xE8\xB7\xB3\xE3\x81\xAD\xE3\x82\x8B\xE3\x81\x86\xE3\x81\x95\xE3\x81\x8E";
  // The program beside its own configuration (the one beside the build
  // is the demo's).
  shell_or_exit("cp '" + ruko + "' '" + cfg_dir + "ruko'");
  std::string cli = "cd '" + cfg_dir + "' && XDG_CACHE_HOME='" + cache + "' LANG=C.UTF-8 ./ruko --search '" +
                    typed_utf8 + "'";
  timed_process({self, "--search", logs, cache, root + "peak"});  // warm
  std::vector<double> grep, ours, command;
  long search_peak = 0;
  for (int round = 0; round < rounds; round++) {
    grep.push_back(timed_process({"/bin/sh", "-c", "LC_ALL=C grep -F -c -f '" + pattern + "' '" +
                                                     logs + "'*.LOG > /dev/null; true"})
                       .seconds);
    ours.push_back(timed_process({self, "--search", logs, cache, root + "peak"}).seconds);
    search_peak = std::max(search_peak, read_peak(root + "peak"));
    command.push_back(timed_process({"/bin/sh", "-c", cli + " > /dev/null"}).seconds);
  }
  double g = median_of(grep), o = median_of(ours), cmd = median_of(command);
  report("search  log menu %.3f s (%.0f MB/s)  ruko --search %.3f s  grep -F -c %.3f s", o,
         log_bytes / o / 1e6, cmd, g);
  report("        grep/search %s (target >= %.0f: %s)  grep/--search %s (target >= %.0f: %s)  "
         "peak %.1f MB (target < %.0f: %s)",
         at_least(g / o, GREP_TARGET).c_str(), GREP_TARGET, verdict(g / o >= GREP_TARGET),
         at_least(g / cmd, GREP_TARGET).c_str(), GREP_TARGET, verdict(g / cmd >= GREP_TARGET),
         search_peak / 1024.0, PEAK_TARGET_MB, verdict(search_peak / 1024.0 < PEAK_TARGET_MB));

  // ---- update after one new log ------------------------------------------------
  std::vector<double> nothing, update, import_one;
  for (int round = 0; round < rounds; round++) {
    nothing.push_back(timed_process({self, "--index", logs, cache, root + "peak"}).seconds);
    std::string name = "ZNEW" + std::to_string(round) + ".LOG";
    std::string tmp = root + "new/";
    shell_or_exit("rm -rf '" + tmp + "' && mkdir -p '" + tmp + "'");
    generate_capture_logs(tmp, LOG_BYTES, LOG_BYTES, 7000 + static_cast<uint64_t>(round), LOG_SESSION);
    shell_or_exit("mv '" + tmp + "SOYO0000.LOG' '" + logs + name + "' && cat '" + logs + name + "' > /dev/null");
    update.push_back(timed_process({self, "--index", logs, cache, root + "peak"}).seconds);
    // The import of that log alone, as the import's row times it.
    std::string out = fresh_output_dir(root, previous, "one", round);
    double one = timed_process({self, "--import", logs, out, name}).seconds;
    out = fresh_output_dir(root, previous, "empty", round);
    import_one.push_back(one - timed_process({self, "--import", empty_logs, out, "EMPTY.LOG"}).seconds);
  }
  if (!previous.empty()) shell_or_exit("rm -rf '" + previous + "'");
  double n0 = median_of(nothing), u = median_of(update), one = median_of(import_one);
  double i1 = im * static_cast<double>(LOG_BYTES) / static_cast<double>(log_bytes);
  double extra = (u - n0) / one;
  report("update  one new 1 MB log: %.1f ms, an update with nothing to do %.1f ms, the import "
         "of that log %.2f ms (of 1 MB at the archive's import throughput %.2f ms)",
         u * 1e3, n0 * 1e3, one * 1e3, i1 * 1e3);
  report("        (update - nothing)/import %s (target <= %.1f: %s)  against the throughput's "
         "figure %s",
         at_most(extra, UPDATE_TARGET).c_str(), UPDATE_TARGET, verdict(extra <= UPDATE_TARGET),
         at_most((u - n0) / i1, UPDATE_TARGET).c_str());
  shell_or_exit("rm -rf '" + logs + "' '" + root + "cache'* '" + root + "new'");

  // ---- the log menu over 3,000 logs ------------------------------------------------
  std::string many = root + "many/";
  shell_or_exit("mkdir -p '" + many + "'");
  for (int i = 0; i < 3000; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "M%05d.LOG", i);
    if (FILE* f = std::fopen((many + name).c_str(), "wb")) {
      std::fputs("ATZ\r\nOK\r\n--- Disconnected ---\r\n", f);
      std::fclose(f);
    }
  }
  std::string many_cache = root + "manycache/";
  timed_process({self, "--index", many, many_cache, root + "peak"});
  reset_bench_state(25);
  static NetDefinition net;
  make_net(net, many);
  auto open_menu = [&] {
    int count = 0;
    collect_logs(net.LOGFILE, count);
    free_log_list();
  };
  std::vector<double> with, without;
  for (int round = 0; round < rounds * 3; round++) {
    setenv("XDG_CACHE_HOME", many_cache.c_str(), 1);
    double s = now_seconds();
    open_menu();
    with.push_back(now_seconds() - s);
    setenv("XDG_CACHE_HOME", (root + "nocache").c_str(), 1);
    s = now_seconds();
    open_menu();
    without.push_back(now_seconds() - s);
  }
  double w = median_of(with) * 1e3, wo = median_of(without) * 1e3;
  setenv("XDG_CACHE_HOME", many_cache.c_str(), 1);
  ArchiveIndex index;
  double s = now_seconds();
  archive_update(net, index);
  double check = (now_seconds() - s) * 1e3;
  report("menu    opening over 3,000 logs: %.1f ms with an up-to-date index, %.1f ms without: "
         "%s ms more (target <= %.0f: %s); (\"/\" finds the 3,000 up to date in %.1f ms)",
         w, wo, at_most(w - wo, MENU_TARGET_MS).c_str(), MENU_TARGET_MS,
         verdict(w - wo <= MENU_TARGET_MS), check);
  remove_scratch_dir(root);
  return 0;
}
