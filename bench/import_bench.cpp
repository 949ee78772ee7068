// Import throughput: generates realistic capture logs (seeded, so every
// run reads the same bytes; see support/log_generator.h), imports them
// through parse_logs in a child process per size, and compares with a
// plain cp of the same files into the same temporary directory and with
// an iconv | grep pipeline over them, in the same run.  The contenders
// take turns, five runs each from a warm page cache; the fastest counts.
//
//   build/bench/import_bench [--keep] [MB ...]     (default: 50 100 200)
//
// Prints, per size: seconds and MB/s of the import, of cp and of the
// pipeline, the two ratios, the import's peak resident memory (the
// child's getrusage maximum), and what the import wrote.  --keep leaves
// the generated logs and work files in place (for profiling) and says
// where.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logimport/logfind.h"
#include "logimport/titlefile.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/bench_util.h"
#include "support/log_generator.h"

namespace {

constexpr long LOG_FILE_BYTES = 8L << 20;  // each generated log ~8 MB
constexpr int RUNS = 5;

double cpu_seconds(const struct timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// The import as the log menu starts it: a net whose logs lie in log_dir,
// the member table loaded from the generated member file, every log
// marked.  The member question at the end is answered "no" (the member
// file stays as it is for the next run).  Runs in the calling process;
// figures: import seconds and the title lines written.
void import_once(const std::string& log_dir, const std::string& temp,
                 const std::vector<std::string>& names, std::vector<double>& figures) {
  reset_bench_state(25);
  std::snprintf(temp_directory, sizeof temp_directory, "%s", temp.c_str());
  std::snprintf(title_index_path, sizeof title_index_path, "%srukottl.rkd", temp.c_str());
  ems_open();
  static NetDefinition net;
  std::memset(&net, 0, sizeof net);
  set_net_defaults(&net);
  std::snprintf(net.log_directory, sizeof net.log_directory, "%s", log_dir.c_str());
  std::snprintf(net.MEMBER, sizeof net.MEMBER, "%sID.DAT", log_dir.c_str());
  std::snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", temp.c_str());
  std::snprintf(net.MAILSEC, sizeof net.MAILSEC, "%s", "ﾌﾟﾗｲﾍﾞｰﾄﾒｰﾙ");
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  double start = now_seconds();
  for (const std::string& name : names) {
    log_list_tail = new_log_node(log_list_tail);
    if (!log_list_head) log_list_head = log_list_tail;
    log_of(log_list_tail)->mark = '*';
    std::snprintf(log_of(log_list_tail)->name, sizeof log_of(log_list_tail)->name, "%s",
                  name.c_str());
  }
  load_member_table(&net);
  term_script_keys({'n', 'n'});
  char log_name[LOG_NAME_BUFFER];
  parse_logs(&net, log_name);
  figures.push_back(now_seconds() - start);
  figures.push_back(sequence_counter);
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  figures.push_back(cpu_seconds(after.ru_utime) - cpu_seconds(before.ru_utime));
  figures.push_back(cpu_seconds(after.ru_stime) - cpu_seconds(before.ru_stime));
}

struct ImportResult {
  double seconds = 1e30;
  double titles = 0;
  double user_s = 0;
  double system_s = 0;
  long peak_kb = 0;
};

// One import in a child process; keeps the fastest run in r.
void timed_import(const std::string& log_dir, const std::string& temp,
                  const std::vector<std::string>& names, ImportResult& r) {
  std::vector<double> figures;
  long peak = 0;
  if (!run_in_child([&](std::vector<double>& f) { import_once(log_dir, temp, names, f); },
                    figures, peak) ||
      figures.size() < 4) {
    std::fprintf(stderr, "import failed\n");
    std::exit(1);
  }
  if (figures[0] < r.seconds) {
    r.seconds = figures[0];
    r.user_s = figures[2];
    r.system_s = figures[3];
  }
  r.titles = figures[1];
  if (peak > r.peak_kb) r.peak_kb = peak;
}

// One run of a shell command; keeps the fastest in best.
void timed_shell(const std::string& command, double& best) {
  double t = time_shell(command);
  if (t < 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  if (t < best) best = t;
}

struct Row {
  double mb, import_s, cp_s, iconv_s, peak_mb, user_s, system_s;
};

}  // namespace

int main(int argc, char** argv) {
  bool keep = false;
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0)
      keep = true;
    else if (std::atol(argv[i]) > 0)
      sizes.push_back(std::atol(argv[i]));
  }
  if (sizes.empty()) sizes = {50, 100, 200};

  std::string root = make_scratch_dir("import");
  std::printf("%6s %9s %9s %9s %9s %9s %9s %10s %10s %9s %10s %8s\n", "MB", "import s", "MB/s",
              "cp s", "MB/s", "iconv s", "MB/s", "imp/cp", "imp/iconv", "peak MB", "art MB",
              "titles");
  std::vector<Row> rows;
  for (long mb : sizes) {
    std::string logs = root + "logs" + std::to_string(mb) + "/";
    std::string temp = root + "tmp" + std::to_string(mb) + "/";
    std::string copies = root + "tmp" + std::to_string(mb) + "/copies/";
    if (std::system(("mkdir -p '" + copies + "' '" + logs + "'").c_str()) != 0) return 1;
    std::vector<std::string> names = generate_capture_logs(logs, mb << 20, LOG_FILE_BYTES, 1995);
    if (names.size() > static_cast<size_t>(MAX_LOGS))
      std::fprintf(stderr, "note: %zu logs, more than a net's log menu would list\n", names.size());
    if (!write_generated_member_file(logs + "ID.DAT")) return 1;
    double bytes = 0;
    std::string files;
    for (const std::string& n : names) {
      bytes += static_cast<double>(file_size(logs + n));
      files += " '" + logs + n + "'";
    }
    double real_mb = bytes / (1 << 20);
    // Warm the page cache so that every contender reads from memory.
    time_shell("cat" + files + " > /dev/null");
    // The contenders take turns, so that a change in the machine's load
    // falls on all of them alike.
    ImportResult imp;
    double cp_s = 1e30, iconv_s = 1e30;
    for (int run = 0; run < RUNS; run++) {
      timed_import(logs, temp, names, imp);
      timed_shell("cp" + files + " '" + copies + "'", cp_s);
      timed_shell("cat" + files + " | iconv -f CP932 -t UTF-8 | grep -c Subject > /dev/null",
                  iconv_s);
    }
    double art_mb = static_cast<double>(file_size(temp + "rukoart.rkd")) / (1 << 20);
    Row row{real_mb, imp.seconds, cp_s, iconv_s, imp.peak_kb / 1024.0, imp.user_s, imp.system_s};
    rows.push_back(row);
    std::printf("%6.0f %9.3f %9.1f %9.3f %9.1f %9.3f %9.1f %10.2f %10.2f %9.1f %10.1f %8.0f\n",
                real_mb, imp.seconds, real_mb / imp.seconds, cp_s, real_mb / cp_s, iconv_s,
                real_mb / iconv_s, cp_s / imp.seconds, iconv_s / imp.seconds, row.peak_mb, art_mb,
                imp.titles);
    std::fflush(stdout);
    if (!keep) {
      remove_scratch_dir(logs);
      remove_scratch_dir(temp);
    }
  }
  // Verdicts against the targets, and how the cost grows with the size.
  std::printf("targets: import >= 1/4 of cp (imp/cp >= 0.25), >= 3x the pipeline (imp/iconv >= 3),"
              " peak < 32 MB and flat\n");
  for (const Row& r : rows)
    std::printf("%6.0f MB: imp/cp %.2f %s, imp/iconv %.2f %s, peak %.1f MB %s, %.2f ms per MB"
                " (import processor time: user %.3f s, system %.3f s)\n",
                r.mb, r.cp_s / r.import_s, r.cp_s / r.import_s >= 0.25 ? "met" : "MISSED",
                r.iconv_s / r.import_s, r.iconv_s / r.import_s >= 3 ? "met" : "MISSED", r.peak_mb,
                r.peak_mb < 32 ? "met" : "MISSED", r.import_s / r.mb * 1e3, r.user_s, r.system_s);
  if (keep)
    std::printf("kept: %s\n", root.c_str());
  else
    remove_scratch_dir(root);
  return 0;
}
