// Import throughput, end to end, against references timed the same way.
//
//   build/bench/import_bench [--keep] [--rounds N] [--compare NAME=PROGRAM ...] [MB ...]
//                                                   (default: 50 200, 7 rounds)
//
// For each size and each generator profile (long articles; the entry
// density of a session log, see support/log_generator.h) it generates
// seeded capture logs, warms the page cache, and then runs six
// contenders in interleaved rounds, every one as a process of its own
// started with fork and exec and timed by this parent from the fork to
// the reaped exit, each writing into an output directory made fresh for
// it and that round (made, and the previous one removed and synced,
// before its clock starts):
//
//   cp        /bin/cp of the logs into the directory
//   readwrite a C loop of read() and write() with one 64 KB buffer (the
//             import's read buffer size) copying every file
//   linecopy  a C loop (getline/fwrite, 64 KB buffers) copying every line
//   iconv     sh -c 'cat logs | iconv -f CP932 -t UTF-8 | grep -c Subject'
//   import    this program's --import entry: what ruko does from its start
//             to the title list (configuration state, member table, the
//             import of the marked logs, the title list read in), once
//             per group of logs; a group stays within the title index's
//             capacity, so several logs are marked together
//   empty     the same entry over one empty log, once per group
//
// The import's time is import minus empty (the start-up and the title
// list of an empty import are not import work).  Printed per row:
// median and minimum seconds of every contender over the rounds, the
// import's throughput ratios against each reference from the medians,
// its peak resident memory (the largest VmHWM of its processes at the
// end of the import, before the title list is read), and a verdict per
// target, MISSED where it is missed.
//
// --compare NAME=PROGRAM adds the import of another build of this
// benchmark (its --import entry; an older commit's, say) as a further
// contender, timed in the same rounds the same way (its own import
// minus its own empty run), printed beside this build's import.
//
// --keep leaves the generated logs and the last work files in place
// (for perf record) and says where.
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

#include "logimport/logfind.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "platform/terminal.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/bench_util.h"
#include "support/log_generator.h"

namespace {

constexpr long LOG_FILE_BYTES = 8L << 20;  // each generated log ~8 MB
int rounds = 7;
// Logs marked together in one import: at most this many bytes, so that
// the entries stay below the title index's capacity (about 300 entries
// per MB with long articles, 900 at session density).
constexpr long GROUP_BYTES_LONG = 210L << 20;
constexpr long GROUP_BYTES_SESSION = 56L << 20;

// Targets.
constexpr double CP_TARGET = 0.3, CP_AIM = 0.4;
constexpr double ICONV_TARGET = 6.0;
constexpr double PEAK_TARGET_MB = 8.0;

// ---- the child entries ------------------------------------------------------

// --import <log dir> <temp dir> <log> ...: the import as the log menu
// starts it (a net whose logs lie in the log dir, its member file
// ID.DAT there, every named log marked), the member question answered
// "no" so the member file stays as it is, then the title list read in.
int import_entry(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string log_dir = argv[2], temp = argv[3];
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
  for (int i = 4; i < argc; i++) append_log(argv[i], '*');
  load_member_table(&net);
  term_script_keys({'n', 'n'});
  char log_name[LOG_NAME_BUFFER];
  parse_logs(&net, log_name);
  long import_peak = peak_rss_kb();
  load_titles();
  // For the parent, in a file beside the work files: the entry count and
  // the peak resident memory of the import (before the title list).
  FILE* f = std::fopen((temp + "titles").c_str(), "w");
  if (f) {
    std::fprintf(f, "%d %ld\n", static_cast<int>(sequence_counter), import_peak);
    std::fclose(f);
  }
  return 0;
}

// --linecopy <out dir> <file> ...: every line read and written again
// (getline, fwrite; 64 KB buffers).
int linecopy_entry(int argc, char** argv) {
  if (argc < 3) return 2;
  static char in_buf[65536], out_buf[65536];
  char* line = nullptr;
  size_t capacity = 0;
  for (int i = 3; i < argc; i++) {
    const char* base = std::strrchr(argv[i], '/');
    std::string out_path = std::string(argv[2]) + (base ? base + 1 : argv[i]);
    FILE* in = std::fopen(argv[i], "rb");
    FILE* out = std::fopen(out_path.c_str(), "wb");
    if (!in || !out) return 1;
    std::setvbuf(in, in_buf, _IOFBF, sizeof in_buf);
    std::setvbuf(out, out_buf, _IOFBF, sizeof out_buf);
    ssize_t n;
    while ((n = getline(&line, &capacity, in)) > 0) fwrite_unlocked(line, 1, static_cast<size_t>(n), out);
    if (std::fclose(out) != 0) return 1;
    std::fclose(in);
  }
  return 0;
}

// --readwrite <out dir> <file> ...: every file copied with read() and
// write() through one 64 KB buffer.
int readwrite_entry(int argc, char** argv) {
  if (argc < 3) return 2;
  static char buf[65536];
  for (int i = 3; i < argc; i++) {
    const char* base = std::strrchr(argv[i], '/');
    std::string out_path = std::string(argv[2]) + (base ? base + 1 : argv[i]);
    int in = open(argv[i], O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) return 1;
    ssize_t n;
    while ((n = read(in, buf, sizeof buf)) > 0) {
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
        if (w <= 0) return 1;
        done += w;
      }
    }
    if (n < 0 || close(out) != 0) return 1;
    close(in);
  }
  return 0;
}

// Another build's import, named on the command line.
struct Other {
  std::string name, program;
};
std::vector<Other> others;

struct Row {
  const char* profile;
  double mb;
  int groups;
  long titles;
  Timings cp, readwrite, linecopy, iconv, import_gross, empty, import_net;
  long peak_kb;       // the import's, before the title list
  long list_peak_kb;  // the whole process's, title list included
  std::vector<Timings> other_net;  // per entry of others: import minus empty
};

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// The figures beside the verdicts, printed so that they agree with them
// (the aim of import/cp is given the digits its target needs).
std::string cp_figure(double v) {
  return for_verdict(v, 3, [](double x) { return (x >= CP_TARGET) * 2 + (x >= CP_AIM); });
}
std::string iconv_figure(double v) {
  return for_verdict(v, 2, [](double x) { return x >= ICONV_TARGET; });
}
std::string peak_figure(double mb) {
  return for_verdict(mb, 1, [](double x) { return x < PEAK_TARGET_MB; });
}

void print_row(const Row& r) {
  auto line = [&](const char* name, const Timings& t) {
    std::printf("  %-28s median %8.3f s  min %8.3f s  %8.1f MB/s\n", name, t.median(),
                t.minimum(), r.mb / t.median());
  };
  std::printf("%s, %.0f MB, %d import%s, %ld titles\n", r.profile, r.mb, r.groups,
              r.groups == 1 ? "" : "s", r.titles);
  line("cp", r.cp);
  line("read()+write() (64 KB)", r.readwrite);
  line("linecopy (C getline/fwrite)", r.linecopy);
  line("cat | iconv | grep -c", r.iconv);
  line("import, start to titles", r.import_gross);
  line("same on an empty log", r.empty);
  line("import (difference)", r.import_net);
  for (size_t i = 0; i < others.size(); i++)
    line(("import (difference), " + others[i].name).c_str(), r.other_net[i]);
  double m = r.import_net.median();
  double vs_cp = r.cp.median() / m, vs_line = r.linecopy.median() / m;
  double vs_rw = r.readwrite.median() / m;
  double vs_iconv = r.iconv.median() / m;
  double peak = r.peak_kb / 1024.0;
  std::printf("  import/cp %s (target >= %.1f: %s; aim %.1f: %s)  import/readwrite %.2f"
              "  import/linecopy %.2f  import/iconv %s (target >= %.0f: %s)"
              "  peak %s MB (target < %.0f: %s)\n",
              cp_figure(vs_cp).c_str(), CP_TARGET, verdict(vs_cp >= CP_TARGET), CP_AIM,
              verdict(vs_cp >= CP_AIM), vs_rw, vs_line, iconv_figure(vs_iconv).c_str(),
              ICONV_TARGET, verdict(vs_iconv >= ICONV_TARGET), peak_figure(peak).c_str(),
              PEAK_TARGET_MB, verdict(peak < PEAK_TARGET_MB));
  for (size_t i = 0; i < others.size(); i++)
    std::printf("  this import against %s: %.2f times its speed (medians)\n",
                others[i].name.c_str(), r.other_net[i].median() / m);
  std::printf("  (peak with the title list read in: %.1f MB)\n", r.list_peak_kb / 1024.0);
  std::fflush(stdout);
}

Row measure(const std::string& root, long mb, LogProfile profile, const char* profile_name,
            bool keep) {
  std::string self = self_program();
  std::string logs = root + "logs" + std::to_string(mb) + "p" + std::to_string(profile) + "/";
  shell_or_exit("mkdir -p '" + logs + "'");
  std::vector<std::string> names = generate_capture_logs(logs, mb << 20, LOG_FILE_BYTES, 1995, profile);
  if (!write_generated_member_file(logs + "ID.DAT")) std::exit(1);
  // The empty log for the start-up run lives in a directory of its own.
  std::string empty_logs = root + "empty/";
  shell_or_exit("mkdir -p '" + empty_logs + "' && : > '" + empty_logs + "EMPTY.LOG' && cp '" + logs +
        "ID.DAT' '" + empty_logs + "'");

  double bytes = 0;
  std::vector<std::string> paths;
  std::vector<std::vector<std::string>> groups(1);
  long group_bytes = 0;
  for (const std::string& n : names) {
    long size = file_size(logs + n);
    bytes += static_cast<double>(size);
    paths.push_back(logs + n);
    long group_limit = profile == LOG_SESSION ? GROUP_BYTES_SESSION : GROUP_BYTES_LONG;
    if (group_bytes + size > group_limit && !groups.back().empty()) {
      groups.emplace_back();
      group_bytes = 0;
    }
    groups.back().push_back(n);
    group_bytes += size;
  }
  Row r{profile_name, bytes / (1 << 20), static_cast<int>(groups.size()), 0, {}, {}, {}, {}, {}, {}, {},
        0, 0, std::vector<Timings>(others.size())};
  std::string all;
  for (const std::string& p : paths) all += " '" + p + "'";
  shell_or_exit("cat" + all + " > /dev/null");  // warm the page cache

  std::string previous;
  for (int round = 0; round < rounds; round++) {
    std::string out = fresh_output_dir(root, previous, "cp", round);
    std::vector<std::string> cp = {"/bin/cp"};
    cp.insert(cp.end(), paths.begin(), paths.end());
    cp.push_back(out);
    r.cp.s.push_back(timed_process(cp).seconds);

    out = fresh_output_dir(root, previous, "rw", round);
    std::vector<std::string> rw = {self, "--readwrite", out};
    rw.insert(rw.end(), paths.begin(), paths.end());
    r.readwrite.s.push_back(timed_process(rw).seconds);

    out = fresh_output_dir(root, previous, "line", round);
    std::vector<std::string> lc = {self, "--linecopy", out};
    lc.insert(lc.end(), paths.begin(), paths.end());
    r.linecopy.s.push_back(timed_process(lc).seconds);

    fresh_output_dir(root, previous, "iconv", round);
    r.iconv.s.push_back(
        timed_process({"/bin/sh", "-c", "cat" + all + " | iconv -f CP932 -t UTF-8 | grep -c Subject"})
            .seconds);

    double gross = 0, empty = 0;
    for (size_t g = 0; g < groups.size(); g++) {
      out = fresh_output_dir(root, previous, "imp", round);
      std::vector<std::string> im = {self, "--import", logs, out};
      im.insert(im.end(), groups[g].begin(), groups[g].end());
      ProcessRun run = timed_process(im);
      gross += run.seconds;
      r.list_peak_kb = std::max(r.list_peak_kb, run.peak_kb);
      if (FILE* f = std::fopen((out + "titles").c_str(), "r")) {
        long t = 0, peak = 0;
        if (std::fscanf(f, "%ld %ld", &t, &peak) == 2) {
          if (round == 0) r.titles += t;
          r.peak_kb = std::max(r.peak_kb, peak);
        }
        std::fclose(f);
      }
      out = fresh_output_dir(root, previous, "empty", round);
      empty += timed_process({self, "--import", empty_logs, out, "EMPTY.LOG"}).seconds;
    }
    r.import_gross.s.push_back(gross);
    r.empty.s.push_back(empty);
    r.import_net.s.push_back(gross - empty);

    for (size_t i = 0; i < others.size(); i++) {
      double other_gross = 0, other_empty = 0;
      for (size_t g = 0; g < groups.size(); g++) {
        out = fresh_output_dir(root, previous, "oth", round);
        std::vector<std::string> im = {others[i].program, "--import", logs, out};
        im.insert(im.end(), groups[g].begin(), groups[g].end());
        other_gross += timed_process(im).seconds;
        out = fresh_output_dir(root, previous, "othe", round);
        other_empty += timed_process({others[i].program, "--import", empty_logs, out, "EMPTY.LOG"}).seconds;
      }
      r.other_net[i].s.push_back(other_gross - other_empty);
    }
  }
  if (!keep) {
    shell_or_exit("rm -rf '" + previous + "' '" + logs + "'");
  } else {
    std::printf("  kept: logs in %s\n", logs.c_str());
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--import") == 0) return import_entry(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--linecopy") == 0) return linecopy_entry(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--readwrite") == 0) return readwrite_entry(argc, argv);
  bool keep = false;
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--compare") == 0 && i + 1 < argc) {
      std::string spec = argv[++i];
      size_t eq = spec.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "--compare NAME=PROGRAM\n");
        return 2;
      }
      others.push_back({spec.substr(0, eq), spec.substr(eq + 1)});
    } else if (std::atol(argv[i]) > 0) {
      sizes.push_back(std::atol(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {50, 200};

  std::string root = make_scratch_dir("import");
  std::printf("import end to end against cp, read()+write(), a C line copy and iconv | grep; %d"
              " interleaved rounds, every contender a process of its own writing fresh files\n",
              rounds);
  std::vector<Row> rows;
  for (long mb : sizes) {
    rows.push_back(measure(root, mb, LOG_LONG_ARTICLES, "long articles", keep));
    print_row(rows.back());
    rows.push_back(measure(root, mb, LOG_SESSION, "session density", keep));
    print_row(rows.back());
  }
  std::printf("summary (medians): import/cp >= %.1f (aim %.1f), import/iconv >= %.0f,"
              " peak < %.0f MB and flat\n",
              CP_TARGET, CP_AIM, ICONV_TARGET, PEAK_TARGET_MB);
  for (const Row& r : rows) {
    double m = r.import_net.median();
    double peak = r.peak_kb / 1024.0;
    std::printf("  %-16s %4.0f MB %6ld titles: import/cp %s %s, import/readwrite %.2f,"
                " import/linecopy %.2f, import/iconv %s %s, peak %s MB %s\n",
                r.profile, r.mb, r.titles, cp_figure(r.cp.median() / m).c_str(),
                verdict(r.cp.median() / m >= CP_TARGET), r.readwrite.median() / m,
                r.linecopy.median() / m,
                iconv_figure(r.iconv.median() / m).c_str(),
                verdict(r.iconv.median() / m >= ICONV_TARGET), peak_figure(peak).c_str(),
                verdict(peak < PEAK_TARGET_MB));
    for (size_t i = 0; i < others.size(); i++)
      std::printf("  %-16s %4.0f MB against %s: %.2f times its speed\n", r.profile, r.mb,
                  others[i].name.c_str(), r.other_net[i].median() / m);
  }
  if (!keep) remove_scratch_dir(root);
  return 0;
}
