// Import throughput: generates realistic capture logs (seeded, so every
// run reads the same bytes), imports them through parse_logs in a child
// process per size, and compares with a plain cp of the same files and
// with an iconv | grep pipeline over them, in the same run.
//
//   build/bench/import_bench [MB ...]     (default: 50 100 200)
//
// Prints, per size: seconds and MB/s of the import, of cp and of the
// pipeline, the two ratios, and the import's peak resident memory.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "logimport/logfind.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

constexpr size_t LOG_FILE_BYTES = 10u << 20;  // each generated log ~10 MB

// ---------------------------------------------------------------- generator

struct Generator {
  std::mt19937 rng;
  std::string out;
  explicit Generator(unsigned seed) : rng(seed) {}

  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  void line(const std::string& s) { out += s, out += "\r\n"; }

  static std::string padded(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
  }

  std::string member_id(int n) {
    char id[8];
    std::snprintf(id, sizeof id, "%c%c%04d", 'A' + n % 26, 'A' + n / 26 % 26, n);
    return id;
  }
  std::string handle(int n) {
    static const char* const names[] = {"たろう", "はなこ", "じろう", "ゆき", "Taro",
                                        "Hana",   "そよ",   "かぜ",   "ken",  "みどり"};
    return std::string(names[n % 10]) + std::to_string(n % 7);
  }

  // A body line of Japanese and ASCII text, now and then coloured or
  // with a bell, as the host sends them.
  std::string body_line() {
    static const char* const words[] = {"今日は", "いい天気", "ですね。", "通信",   "ログ",
                                        "テスト", "ABC ",     "12345 ",   "そよかぜ", "の話題",
                                        "について", "、",     "掲示板",   "メール", "ﾊﾟｿｺﾝ"};
    std::string s;
    int n = 3 + pick(10);
    for (int i = 0; i < n; ++i) s += words[pick(15)];
    int r = pick(40);
    if (r == 0) s = "\x1b[33m" + s + "\x1b[0m";
    if (r == 1) s += "\x07";
    if (r == 2) s.clear();
    return s;
  }

  std::string sender(int member) {
    std::string s = "送信者  : " + padded(member_id(member), 6) + "    " +
                    padded(handle(member), 8) + "     Article # ";
    char num[8];
    std::snprintf(num, sizeof num, "%4d", 1 + pick(3000));
    return s + num;
  }

  void header(const std::string& section, int member) {
    line(section);
    line(sender(member));
    line("Date    : 95/03/01 21:10:05");
    line("Subject : " + body_line());
    line(std::string(78, '-'));
    line("");
  }

  void session() {
    line("DIRECTIVE : N");
    line("NEWS :日付指定 95/03/01");
    int boards = 8 + pick(8);
    for (int b = 1; b <= boards; ++b) {
      std::string l = "#" + padded(std::to_string(b), 3) + std::string(9, ' ');
      std::string name = " ボード" + std::to_string(b);
      while (name.size() + 2 <= 34) name += " \xA5";
      l += padded(name, 34) + " ";
      line(l + (pick(3) ? "検索中 ..." : "新しい ﾒｯｾｰｼﾞはありません"));
      int articles = pick(4);
      for (int a = 0; a < articles; ++a) {
        line("Read subjects: " + std::to_string(a + 1));
        line("");
        header("ｾｸｼｮﾝ名 : ボード" + std::to_string(b) + " (#" + std::to_string(b) + ")",
               pick(400));
        int body = 8 + pick(30);
        for (int k = 0; k < body; ++k) {
          if (k == 20) line("--- More --- (0:中止) >" + std::string(23, '\b') + body_line());
          else line(body_line());
        }
        line("[RET]:次へ L:今の P:戻る R:ﾚｽ > ");
      }
    }
    line("Mail stacks: 2");
    line("");
    for (int m = 0; m < 2; ++m) {
      header("ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ", pick(400));
      for (int k = 0; k < 6; ++k) line(body_line());
      line("MAIL (N,T,R,K,F,L,E,H,nn,?,0) >");
    }
    if (pick(2)) {
      line("ID       Handle   Ch  Baud/ptcl  Time");
      line("-------- -------- --  ---------  -----");
      for (int k = 0; k < 15; ++k) {
        int m = pick(400);
        line(padded(member_id(m), 9) + padded(handle(m), 9) + "01  2400/MNP   21:00");
      }
      line("Ch.01 busy");
    }
    if (pick(3) == 0) {
      line("ID       Handle   Lastdate Lasttime");
      line("------   -------- -------- --------");
      for (int k = 0; k < 20; ++k) {
        int m = pick(400);
        line(padded(member_id(m), 9) + padded(handle(m), 9) + "95/03/05 21:00:00");
      }
      line("SELECT : (1-9)");
    }
    if (pick(3) == 0) {
      int m = pick(400);
      line("ID / Handle_name  : " + padded(member_id(m), 11) + handle(m));
      for (int k = 0; k < 5; ++k) line("趣味    : " + body_line());
      line("ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) >");
    }
    if (pick(4) == 0) {
      line("[21:30:00] " + padded(member_id(pick(400)), 9) + "is chat room in.");
      for (int k = 0; k < 10; ++k) line("[21:30:05] " + padded(handle(pick(400)), 8) + "> " + body_line());
    }
    line("NO CARRIER");
  }
};

// Writes logs of about `megabytes` MB into dir; returns their names.
std::vector<std::string> generate_logs(const std::string& dir, size_t megabytes) {
  std::vector<std::string> names;
  size_t total = 0;
  for (unsigned n = 0; total < (megabytes << 20); ++n) {
    Generator g(1000 + n);
    while (g.out.size() < LOG_FILE_BYTES) g.session();
    char name[32];
    std::snprintf(name, sizeof name, "L%05u.LOG", n);
    FILE* f = std::fopen((dir + name).c_str(), "wb");
    if (!f) {
      std::perror("log");
      std::exit(1);
    }
    std::fwrite(g.out.data(), 1, g.out.size(), f);
    std::fclose(f);
    names.push_back(name);
    total += g.out.size();
  }
  return names;
}

double now() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Imports the logs in a child process; returns seconds, and the child's
// peak resident memory in KB through peak_kb.
double timed_import(const std::string& log_dir, const std::string& temp,
                    const std::vector<std::string>& names, long& peak_kb) {
  double start = now();
  pid_t pid = fork();
  if (pid == 0) {
    std::snprintf(temp_directory, sizeof temp_directory, "%s", temp.c_str());
    std::snprintf(title_index_path, sizeof title_index_path, "%srukottl.rkd", temp.c_str());
    static NetDefinition net;
    std::memset(&net, 0, sizeof net);
    std::snprintf(net.log_directory, sizeof net.log_directory, "%s", log_dir.c_str());
    std::snprintf(net.MEMBER, sizeof net.MEMBER, "%sID.DAT", temp.c_str());
    std::snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", temp.c_str());
    for (const std::string& name : names) {
      log_list_tail = new_log_node(log_list_tail);
      if (!log_list_head) log_list_head = log_list_tail;
      log_of(log_list_tail)->mark = '*';
      std::snprintf(log_of(log_list_tail)->name, sizeof log_of(log_list_tail)->name, "%s",
                    name.c_str());
    }
    load_member_table(&net);
    term_script_keys({'n'});
    char log_name[LOG_NAME_BUFFER];
    parse_logs(&net, log_name);
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  peak_kb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "import failed\n");
    std::exit(1);
  }
  return now() - start;
}

double timed_shell(const std::string& command) {
  double start = now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {50, 100, 200};

  char pattern[] = "/tmp/ruko_import_bench_XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string root = std::string(pattern) + "/";
  std::printf("%6s %9s %9s %9s %9s %9s %9s %10s %10s %9s\n", "MB", "import s", "MB/s", "cp s",
              "MB/s", "iconv s", "MB/s", "imp/cp", "imp/iconv", "peak MB");
  for (size_t mb : sizes) {
    std::string logs = root + "logs" + std::to_string(mb) + "/";
    std::string temp = root + "tmp" + std::to_string(mb) + "/";
    std::filesystem::create_directories(logs);
    std::filesystem::create_directories(temp);
    std::vector<std::string> names = generate_logs(logs, mb);
    double bytes = 0;
    std::string files;
    for (const std::string& n : names) {
      bytes += static_cast<double>(std::filesystem::file_size(logs + n));
      files += " '" + logs + n + "'";
    }
    double real_mb = bytes / (1 << 20);
    // Warm the page cache so that every contender reads from memory.
    timed_shell("cat" + files + " > /dev/null");
    long peak_kb = 0;
    double import_s = timed_import(logs, temp, names, peak_kb);
    double cp_s = timed_shell("cp" + files + " '" + temp + "'");
    double iconv_s =
        timed_shell("cat" + files + " | iconv -f CP932 -t UTF-8 | grep -c Subject > /dev/null");
    std::printf("%6.0f %9.3f %9.1f %9.3f %9.1f %9.3f %9.1f %10.2f %10.2f %9.1f\n", real_mb,
                import_s, real_mb / import_s, cp_s, real_mb / cp_s, iconv_s, real_mb / iconv_s,
                cp_s / import_s, iconv_s / import_s, peak_kb / 1024.0);
    std::fflush(stdout);
    std::filesystem::remove_all(logs);
    std::filesystem::remove_all(temp);
  }
  std::filesystem::remove_all(root);
  return 0;
}
