// The exports over a large archive, against cp of the same logs.
//
//   build/bench/export_bench [MB]          (default: 1024)
//
// Generates seeded capture logs of the session-density profile (about
// 900 entries per MB, 8 MB a log) for one net, warms the page cache,
// and runs three contenders in interleaved rounds, each a process of
// its own started with fork and exec and timed from the fork to the
// reaped exit, each writing into a fresh directory (the previous one
// removed and synced before the clock starts):
//
//   cp     /bin/cp of the logs into the directory
//   mbox   this program's --export entry (the same code as
//          ruko --export mbox FILE), configuration read, logs found,
//          every entry written
//   html   the same with --export html DIR
//
// The exports read the net's archive index: it is built before the
// rounds by one export of each kind (timed and printed apart, the index
// building included), so that the rounds measure exports from an index
// that is up to date.  Then both exports once more over a quarter of the
// logs (a net of its own, its index built first), for the peak resident
// memory at two sizes.  Printed: median and minimum seconds,
// mbox against cp (target >= 0.3 from the medians), html's entries a
// second (target >= 20,000), and each export's peak at a quarter and at
// the whole archive (target: flat, the whole at most 1.25 times the
// quarter's peak), with MISSED where a target is missed.
//
// Not part of .ci/run: a run takes some minutes and a few GB of disk.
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

#include "startup/options.h"
#include "support/bench_util.h"
#include "support/log_generator.h"

namespace {

constexpr long LOG_FILE_BYTES = 8L << 20;
constexpr int ROUNDS = 3;
constexpr double CP_TARGET = 0.3;
constexpr double HTML_TARGET = 20000;
constexpr double FLAT_TARGET = 1.25;

// A configuration with one net whose logs are those of `logs`.
std::string write_config(const std::string& root, const std::string& name, const std::string& net,
                         const std::string& logs) {
  std::string path = root + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::exit(1);
  std::fprintf(f, "MACHINE = PC98\r\nLINE = 25\r\n.START\r\nNETNAME = %s\r\nLOGFILE = %sSOYO*.LOG\r\n"
                  "MAILSEC = ﾌﾟﾗｲﾍﾞｰﾄﾒｰﾙ\r\n.END\r\n",
               net.c_str(), logs.c_str());
  std::fclose(f);
  return path;
}

long count_messages(const std::string& mbox) {
  FILE* f = std::fopen(mbox.c_str(), "rb");
  if (!f) return 0;
  long n = 0;
  char line[4096];
  bool at_start = true;
  while (std::fgets(line, sizeof line, f)) {
    if (at_start && std::strncmp(line, "From ", 5) == 0) n++;
    at_start = std::strchr(line, '\n') != nullptr;
  }
  std::fclose(f);
  return n;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--export") == 0) return run_command_line_word(argc, argv);
  long mb = argc > 1 && std::atol(argv[1]) > 0 ? std::atol(argv[1]) : 1024;
  std::string self = self_program();
  std::string root = make_scratch_dir("export");
  std::string logs = root + "logs/", quarter = root + "quarter/";
  shell_or_exit("mkdir -p '" + logs + "' '" + quarter + "'");
  std::vector<std::string> names = generate_capture_logs(logs, mb << 20, LOG_FILE_BYTES, 1995, LOG_SESSION);
  double bytes = 0;
  std::vector<std::string> paths;
  for (size_t i = 0; i < names.size(); i++) {
    bytes += static_cast<double>(file_size(logs + names[i]));
    paths.push_back(logs + names[i]);
    if (i < (names.size() + 3) / 4) shell_or_exit("ln '" + logs + names[i] + "' '" + quarter + names[i] + "'");
  }
  double total_mb = bytes / (1 << 20);
  std::string whole_cfg = write_config(root, "whole.cfg", "BENCH", logs);
  std::string quarter_cfg = write_config(root, "quarter.cfg", "QUARTER", quarter);
  setenv("XDG_CACHE_HOME", (root + "cache").c_str(), 1);
  std::string all;
  for (const std::string& p : paths) all += " '" + p + "'";
  shell_or_exit("cat" + all + " > /dev/null");

  std::printf("export of %.0f MB of logs (%zu logs, session density) against cp; %d interleaved rounds,"
              " every contender a process of its own writing fresh files\n",
              total_mb, names.size(), ROUNDS);
  Timings cp, mbox, html;
  long mbox_peak = 0, html_peak = 0, entries = 0, pages = 0;
  std::string previous;
  setenv("RUKO_CONFIG", whole_cfg.c_str(), 1);
  std::string first = fresh_output_dir(root, previous, "first", 0);
  ProcessRun first_mbox = timed_process({self, "--export", "mbox", first + "first.mbox"}, true);
  ProcessRun first_html = timed_process({self, "--export", "html", first + "site"}, true);
  for (int round = 0; round < ROUNDS; round++) {
    std::string out = fresh_output_dir(root, previous, "cp", round);
    std::vector<std::string> c = {"/bin/cp"};
    c.insert(c.end(), paths.begin(), paths.end());
    c.push_back(out);
    cp.s.push_back(timed_process(c, true).seconds);

    setenv("RUKO_CONFIG", whole_cfg.c_str(), 1);
    out = fresh_output_dir(root, previous, "mbox", round);
    ProcessRun r = timed_process({self, "--export", "mbox", out + "all.mbox"}, true);
    mbox.s.push_back(r.seconds);
    mbox_peak = std::max(mbox_peak, r.peak_kb);
    if (round == 0) entries = count_messages(out + "all.mbox");

    out = fresh_output_dir(root, previous, "html", round);
    r = timed_process({self, "--export", "html", out + "site"}, true);
    html.s.push_back(r.seconds);
    html_peak = std::max(html_peak, r.peak_kb);
    if (round == 0) {
      FILE* p = popen(("find '" + out + "site' -name '*.html' | wc -l").c_str(), "r");
      if (p && std::fscanf(p, "%ld", &pages) != 1) pages = 0;
      if (p) pclose(p);
    }
  }
  setenv("RUKO_CONFIG", quarter_cfg.c_str(), 1);
  std::string out = fresh_output_dir(root, previous, "qfirst", 0);
  timed_process({self, "--export", "mbox", out + "q.mbox"}, true);
  out = fresh_output_dir(root, previous, "qmbox", 0);
  long mbox_quarter = timed_process({self, "--export", "mbox", out + "q.mbox"}, true).peak_kb;
  out = fresh_output_dir(root, previous, "qhtml", 0);
  long html_quarter = timed_process({self, "--export", "html", out + "site"}, true).peak_kb;
  shell_or_exit("rm -rf '" + previous + "'");

  auto line = [&](const char* name, const Timings& t) {
    std::printf("  %-22s median %8.3f s  min %8.3f s  %8.1f MB/s\n", name, t.median(), t.minimum(),
                total_mb / t.median());
  };
  std::printf("  first mbox export, the index built on the way  %8.3f s (peak %.1f MB)\n",
              first_mbox.seconds, first_mbox.peak_kb / 1024.0);
  std::printf("  first html export (index up to date)         %8.3f s\n", first_html.seconds);
  std::printf("  rounds (index up to date):\n");
  line("cp", cp);
  line("export mbox", mbox);
  line("export html", html);
  double vs_cp = cp.median() / mbox.median();
  double rate = static_cast<double>(entries) / html.median();
  auto ratio = [](double x) { return for_verdict(x, 3, [](double v) { return v >= CP_TARGET; }); };
  std::printf("  %ld entries (messages), %ld pages\n", entries, pages);
  std::printf("  mbox/cp %s (target >= %.1f: %s)\n", ratio(vs_cp).c_str(), CP_TARGET,
              verdict(vs_cp >= CP_TARGET));
  std::printf("  html %.0f entries/s (target >= %.0f: %s)\n", rate, HTML_TARGET,
              verdict(rate >= HTML_TARGET));
  double mflat = static_cast<double>(mbox_peak) / static_cast<double>(mbox_quarter);
  double hflat = static_cast<double>(html_peak) / static_cast<double>(html_quarter);
  std::printf("  mbox peak %.1f MB at a quarter, %.1f MB whole: x%.2f (flat, target <= %.2f: %s)\n",
              mbox_quarter / 1024.0, mbox_peak / 1024.0, mflat, FLAT_TARGET,
              verdict(mflat <= FLAT_TARGET));
  std::printf("  html peak %.1f MB at a quarter, %.1f MB whole: x%.2f (flat, target <= %.2f: %s)\n",
              html_quarter / 1024.0, html_peak / 1024.0, hflat, FLAT_TARGET,
              verdict(hflat <= FLAT_TARGET));
  remove_scratch_dir(root);
  return 0;
}
