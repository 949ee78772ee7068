// Title list costs: reading the title index (load_titles), sorting it
// (sort_titles) at three list lengths, and the cost of one cursor step
// or page step in the running title list (browse_titles with scripted
// keys) with a short and a long list.  A step redraws at most one
// screen, so its cost must not depend on the list's length.
//
// Run: build/bench/titles_bench [--compare NAME=PROGRAM ...]
//
// The opening of a full index is measured against two references timed
// in the same rounds: a plain read() of the file, and a read that also
// stores its records (every line's text laid into a zeroed record of the
// title list's size, found with memchr), which is the least a list that
// keeps every title must do.  --compare NAME=PROGRAM times the opening
// of another build of this benchmark (its --time-open entry; an older
// commit's, say) against this build's, each a process of its own, in
// interleaved rounds.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "logimport/logfind.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/dosmap.h"
#include "platform/terminal.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/bench_util.h"
#include "support/title_index.h"

namespace {

std::string scratch;

// Points the start-up paths at the scratch directory.
void use_scratch_paths() {
  std::snprintf(temp_directory, PATH_BUFFER, "%s", scratch.c_str());
  std::snprintf(title_index_path, PATH_BUFFER, "%srukottl.rkd", scratch.c_str());
}

std::string master_index(int count) {
  std::string path = scratch + "index-" + std::to_string(count) + ".txt";
  if (file_size(path) < 0 && !write_title_index(path, count, 4242 + count)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// Puts the master index of `count` lines in place as the title index.
void install_index(int count) {
  if (!copy_file(master_index(count), title_index_path)) {
    std::fprintf(stderr, "cannot copy the title index\n");
    std::exit(1);
  }
}

// load_titles and sort_titles at one size; prints the figures and
// returns the board sort's time.
double load_and_sort(int count) {
  install_index(count);
  double load = best_of(5, [] { load_titles(); });
  int loaded = count_titles();
  // Board order from index order, then index order from board order:
  // each run starts from the order the run before it left.
  double by_board = 1e30, by_index = 1e30;
  for (int i = 0; i < 5; i++) {
    double t0 = now_seconds();
    sort_titles(0);
    double t1 = now_seconds();
    sort_titles(1);
    double t2 = now_seconds();
    by_board = std::min(by_board, t1 - t0);
    by_index = std::min(by_index, t2 - t1);
  }
  double nlogn = count * std::log2(static_cast<double>(count));
  report("titles %6d (loaded %6d): load_titles %7.2f ms   sort by board %7.2f ms   "
         "sort back %7.2f ms   board sort per n*log2(n) %.2f ns",
         count, loaded, load * 1e3, by_board * 1e3, by_index * 1e3, by_board / nlogn * 1e9);
  free_title_list();
  return by_board;
}

// One run of the title list: the index is put back first (leaving the
// list writes the upload file and deletes the work files), then the keys
// and ESC (several logs: ESC goes straight back).
double browse_once(int count, NetDefinition& net, const std::vector<uint16_t>& keys) {
  install_index(count);
  std::vector<uint16_t> script = keys;
  script.push_back(KEY_ESC);
  term_script_keys(script);
  char log_name[LOG_NAME_BUFFER] = "SOYO0101.LOG";
  double t0 = now_seconds();
  browse_titles(&net, log_name, 2);
  double t = now_seconds() - t0;
  while (term_script_pending() > 0) get_key(0);
  return t;
}

// Cost of one key: (run with prefix + steps) - (run with prefix only),
// divided by the number of steps; best of several runs each.
double step_cost(int count, NetDefinition& net, const std::vector<uint16_t>& prefix,
                 uint16_t forward, uint16_t back, int pairs) {
  std::vector<uint16_t> keys = prefix;
  for (int i = 0; i < pairs; i++) {
    keys.push_back(forward);
    keys.push_back(back);
  }
  double base = 1e30, with = 1e30;
  for (int i = 0; i < 5; i++) {
    base = std::min(base, browse_once(count, net, prefix));
    with = std::min(with, browse_once(count, net, keys));
  }
  return (with - base) / (2.0 * pairs);
}

// Reads the whole file with read() in 64 KB pieces: the plain read the
// title list's opening is measured against.
double plain_read(const std::string& path) {
  static char buf[65536];
  double t0 = now_seconds();
  int fd = open(path.c_str(), O_RDONLY);
  long total = 0;
  ssize_t n;
  while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0) total += n;
  if (fd >= 0) close(fd);
  double t = now_seconds() - t0;
  if (total <= 0) std::exit(1);
  return t;
}

// Reads the same file line by line in place, as load_titles does, and
// does nothing with the lines: what the line reader alone costs of the
// opening.
double line_reader_only(const std::string& path) {
  double t0 = now_seconds();
  DosMappedTextGuard f(dos_map_text(path.c_str(), 0));
  long lines = 0;
  int text = 0;
  while (dos_mapped_line(f.get(), &text)) lines++;
  double t = now_seconds() - t0;
  if (lines <= 0) std::exit(1);
  return t;
}

// Reads the whole file with read() and stores every line as a record:
// its text (at most 79 bytes) laid into a zeroed TitleRecord, the
// records in one array made for them.  The reference the opening is
// held against.
double storing_read(const std::string& path, long lines_expected) {
  double t0 = now_seconds();
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) std::exit(1);
  long size = lseek(fd, 0, SEEK_END);
  lseek(fd, 0, SEEK_SET);
  std::vector<char> data(static_cast<size_t>(size));
  long got = 0;
  ssize_t n;
  while (got < size && (n = read(fd, data.data() + got, static_cast<size_t>(size - got))) > 0)
    got += n;
  close(fd);
  std::vector<TitleRecord> records(static_cast<size_t>(lines_expected));
  size_t stored = 0;
  const char* p = data.data();
  const char* end = p + got;
  while (p < end && stored < records.size()) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    size_t length = static_cast<size_t>((lf ? lf : end) - p);
    size_t keep = length < sizeof records[0].title_text - 1 ? length : sizeof records[0].title_text - 1;
    std::memcpy(records[stored].title_text, p, keep);
    stored++;
    p = lf ? lf + 1 : end;
  }
  double t = now_seconds() - t0;
  if (stored == 0) std::exit(1);
  return t;
}

constexpr int FULL_INDEX = 64535;
// The opening may take this many times the read that stores its records.
constexpr double OPENING_TARGET = 2.0;

// Opening the title list of a full index: load_titles of 64,535 titles
// into the empty list against a plain read and a storing read of the
// same rukottl.rkd, in turns, medians of nine rounds.
void full_index_opening() {
  install_index(FULL_INDEX);
  std::vector<double> load, plain, storing, lines;
  for (int round = 0; round < 9; round++) {
    plain.push_back(plain_read(title_index_path));
    storing.push_back(storing_read(title_index_path, FULL_INDEX));
    lines.push_back(line_reader_only(title_index_path));
    free_title_list();  // the list is empty when the title list opens
    double t0 = now_seconds();
    load_titles();
    load.push_back(now_seconds() - t0);
  }
  double l = median_of(load), p = median_of(plain), s = median_of(storing);
  auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  report("full index (%d titles, %ld bytes): load_titles median %.2f ms (min %.2f)",
         count_titles(), file_size(title_index_path), l * 1e3, least(load) * 1e3);
  report("  read that stores its records median %.3f ms (min %.3f): opening %s times it"
         " (target <= %.0f: %s)",
         s * 1e3, least(storing) * 1e3,
         for_verdict(l / s, 1, [](double x) { return x <= OPENING_TARGET; }).c_str(),
         OPENING_TARGET, l / s <= OPENING_TARGET ? "met" : "MISSED");
  report("  plain read median %.3f ms (min %.3f): opening %.1f times it (no target: it stores"
         " nothing)", p * 1e3, least(plain) * 1e3, l / p);
  report("  of which the line reader (dos_mapped_line alone over the same file): median %.2f ms"
         " (min %.2f), %.1f times the plain read", median_of(lines) * 1e3, least(lines) * 1e3,
         median_of(lines) / p);
  free_title_list();
}

// The times of `rounds` openings (load_titles) of the full index.
std::vector<double> opening_times(int rounds) {
  install_index(FULL_INDEX);
  std::vector<double> t;
  for (int i = 0; i < rounds; i++) {
    free_title_list();
    double t0 = now_seconds();
    load_titles();
    t.push_back(now_seconds() - t0);
  }
  return t;
}

// --time-open N: N openings of the full index; prints their median in
// seconds for the parent of --compare.
int time_open(int rounds) {
  std::vector<double> t = opening_times(rounds);
  std::printf("%.9f\n", median_of(t));
  free_title_list();
  return 0;
}

// The median opening time another program's --time-open reports.
double opening_of(const std::string& program) {
  FILE* p = popen(("'" + program + "' --time-open 5").c_str(), "r");
  double t = -1;
  if (!p || std::fscanf(p, "%lf", &t) != 1) t = -1;
  if (p && pclose(p) != 0) t = -1;
  if (t <= 0) {
    std::fprintf(stderr, "failed: %s --time-open\n", program.c_str());
    std::exit(1);
  }
  return t;
}

// This build's opening against other builds', each a process of five
// openings, nine interleaved rounds, medians of their medians.
void compare_openings(const std::vector<std::pair<std::string, std::string>>& others) {
  std::string self = self_program();
  std::vector<double> mine;
  std::vector<std::vector<double>> theirs(others.size());
  for (int round = 0; round < 9; round++) {
    mine.push_back(opening_of(self));
    for (size_t i = 0; i < others.size(); i++) theirs[i].push_back(opening_of(others[i].second));
  }
  double m = median_of(mine);
  report("opening of the full index, this build: median %.2f ms", m * 1e3);
  for (size_t i = 0; i < others.size(); i++) {
    double o = median_of(theirs[i]);
    report("opening of the full index, %s: median %.2f ms; this build %.2f times its speed",
           others[i].first.c_str(), o * 1e3, o / m);
  }
}

}  // namespace

// --open N: only load_titles of the full index, N times (for perf and
// callgrind); --open N --ne: the same without expanded memory.
int open_only(int rounds) {
  std::vector<double> t = opening_times(rounds);
  report("%d openings of %d titles: median %.3f ms, min %.3f ms", rounds, count_titles(),
         median_of(t) * 1e3, *std::min_element(t.begin(), t.end()) * 1e3);
  free_title_list();
  ems_close();
  remove_scratch_dir(scratch);
  return 0;
}

int main(int argc, char** argv) {
  scratch = make_scratch_dir("titles");
  reset_bench_state(25);
  use_scratch_paths();
  bool no_ems = argc > 3 && std::strcmp(argv[3], "--ne") == 0;
  // The program places titles in expanded memory when it can; do as it does.
  if (!no_ems && ems_open() == -1) report("(expanded memory not available: titles on the heap)");
  if (argc > 2 && std::strcmp(argv[1], "--open") == 0) return open_only(std::atoi(argv[2]));
  if (argc > 2 && std::strcmp(argv[1], "--time-open") == 0) {
    int r = time_open(std::atoi(argv[2]));
    ems_close();
    remove_scratch_dir(scratch);
    return r;
  }
  std::vector<std::pair<std::string, std::string>> others;
  for (int i = 1; i + 1 < argc; i++) {
    if (std::strcmp(argv[i], "--compare") != 0) continue;
    std::string spec = argv[++i];
    size_t eq = spec.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "--compare NAME=PROGRAM\n");
      return 2;
    }
    others.emplace_back(spec.substr(0, eq), spec.substr(eq + 1));
  }
  if (!others.empty()) {
    report("== this build's opening against other builds ==");
    compare_openings(others);
  }

  report("== opening the title list of a full index ==");
  full_index_opening();
  report("== load_titles and sort_titles (LINE 25, expanded memory on) ==");
  double t15 = load_and_sort(15000);
  double t30 = load_and_sort(30000);
  double t60 = load_and_sort(60000);
  report("board sort growth: 30000/15000 = %.2f (n log n: %.2f), 60000/30000 = %.2f (n log n: %.2f)",
         t30 / t15, 2.0 * std::log2(30000.0) / std::log2(15000.0), t60 / t30,
         2.0 * std::log2(60000.0) / std::log2(30000.0));

  NetDefinition net;
  std::memset(&net, 0, sizeof net);
  set_net_defaults(&net);
  std::snprintf(net.NETNAME, sizeof net.NETNAME, "%s", "ベンチ");
  std::snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", scratch.c_str());

  report("== one key in the title list (browse_titles, scripted keys) ==");
  // Enough steps that they outweigh the run's fixed part (loading the
  // list, writing the upload file) many times over.
  const int page_pairs = 5000, cursor_pairs = 20000;
  const int sizes[] = {1000, 30000, 60000};
  double page_cost[3] = {}, cursor_cost[3] = {};
  for (int i = 0; i < 3; i++) {
    page_cost[i] = step_cost(sizes[i], net, {}, '3', '9', page_pairs);
    cursor_cost[i] = step_cost(sizes[i], net, {}, KEY_DOWN, KEY_UP, cursor_pairs);
    report("titles %6d: page step (3/9) %7.2f us   cursor step (down/up) %7.2f us", sizes[i],
           page_cost[i] * 1e6, cursor_cost[i] * 1e6);
  }
  double end_page = step_cost(60000, net, {KEY_ROLL_DOWN}, '9', '3', page_pairs);
  report("titles  60000 at the list's end: page step (9/3) %7.2f us", end_page * 1e6);
  report("page step 60000/1000 = %.2f, cursor step 60000/1000 = %.2f (target: about 1)",
         page_cost[2] / page_cost[0], cursor_cost[2] / cursor_cost[0]);
  report("peak resident memory of this run: %ld KB", peak_rss_kb());

  free_title_list();
  ems_close();
  remove_scratch_dir(scratch);
  return 0;
}
