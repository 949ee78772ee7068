// Search and thread view on a full title index: 60,000 titles whose
// articles fill about 200 MB of rukoart.rkd.
//
//  - search: the title search from the first title for a text that only
//    the very last article holds, against `grep -F -c` of the stored
//    word over the same article file, timed in interleaved rounds
//    (medians).  Goal: at least one third of grep's speed.
//  - threads: building the thread view of the 60,000 titles (half of
//    them replies), against the board sort of the same list.  Goal:
//    under 50 ms.
//
// Run: build/bench/search_bench [megabytes] [rounds]   (default 200, 7)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "core/sjis.h"
#include "reader/search_titles.h"
#include "reader/threads.h"
#include "reader/titlelist.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/bench_util.h"
#include "support/rng.h"
#include "support/title_index.h"

namespace {

constexpr int TITLES = 60000;

static const char* const BODY[] = {
    "こんにちは。今日はとても良い天気でしたね。",
    "> 先日のオフ会の件ですが、場所は駅前の喫茶店でいかがでしょう。",
    "モデムを２４００ｂｐｓから９６００ｂｐｓに替えたら快適になりました。",
    "ＰＣ－９８０１のメモリを増設したいのですが、どのボードがお勧めですか？",
    "それでは、また。",
    "",
    "ではでは (^_^)/~~",
    "追伸：次回の例会は来月の第二土曜日です。",
    "ｶﾀｶﾅで書くとこうなります。ﾊﾟｿｺﾝ通信はたのしいですね。",
    "Re: MS-DOS 5.0 and Windows 3.1 on the PC-9821 (640KB conventional memory)"};

// The words only the last article holds, as stored, and as typed.
const char* const STORED_KANA = "ピョンピョン跳ねるウサギ";
const char* const TYPED_KANA = "ぴょんぴょん跳ねるうさぎ";
const char* const STORED_LATIN = "ＺｅｐｐｅｌｉｎＳｔａｒ";
const char* const TYPED_LATIN = "zeppelinstar";

struct Span {
  long start;
  long end;
};

// Writes `count` articles of about bytes / count each; the last one ends
// with the two words.
std::vector<Span> write_articles(const std::string& path, long bytes, int count) {
  std::vector<Span> spans;
  DosFile* f = dos_open(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  Rng rng{2024};
  long per = bytes / count;
  for (int i = 0; i < count; i++) {
    long start = dos_tell(f);
    dos_printf(f, "ｾｸｼｮﾝ名 : 雑談 (#%03d)\n", 1 + i % 24);
    dos_printf(f, "送信者  : AB%04u   [たろう  ]  No.      %d\n", rng_below(rng, 10000), i + 1);
    dos_puts("Date    : 98/01/02 03:04:05\n", f);
    dos_printf(f, "Subject : 今日の出来事 その%d\n\n", i + 1);
    while (dos_tell(f) - start < per) {
      dos_puts(BODY[rng_below(rng, 10)], f);
      dos_write("\n", 1, f);
    }
    if (i == count - 1) dos_printf(f, "%s と %s\n", STORED_KANA, STORED_LATIN);
    spans.push_back({start, 0});
    if (i > 0) spans[static_cast<size_t>(i) - 1].end = start;
  }
  if (dos_close(f) != 0) {
    std::fprintf(stderr, "writing %s failed\n", path.c_str());
    std::exit(1);
  }
  return spans;
}

// The title list for the articles: 24 boards, numbers rising per board;
// every second article replies to an earlier one of its board.
void build_title_list(const std::vector<Span>& spans) {
  free_title_list();
  Rng rng{99};
  int numbers[25] = {};
  for (size_t i = 0; i < spans.size(); i++) {
    RecordNode* node = new_title_node(title_list.tail);
    if (!title_list.head) title_list.head = node;
    title_list.tail = node;
    TitleRecord* t = title_of(node);
    std::memset(t, 0, sizeof *t);
    std::strcpy(t->file_name, "rukoart.rkd");
    t->offset = static_cast<int32_t>(spans[i].start);
    t->end_offset = static_cast<int32_t>(spans[i].end);
    t->type_code = TITLE_BOARD_ARTICLE;
    int board = 1 + static_cast<int>(i % 24);
    int number = ++numbers[board];
    char subject[48];
    if (number > 1 && rng_below(rng, 2) == 0)
      std::snprintf(subject, sizeof subject, "Res [#%d]:今日の出来事",
                    1 + static_cast<int>(rng_below(rng, static_cast<uint32_t>(number - 1))));
    else
      std::snprintf(subject, sizeof subject, "今日の出来事 その%d", number);
    char line[160];
    std::snprintf(line, sizeof line, " %4d %-14s %-20s %s", number, "たろう", "雑談", subject);
    sjis_clip(t->title_text, line, 79);
    node->sequence = static_cast<uint16_t>(i + 1);
    node->article_number = static_cast<int16_t>(number);
    node->board = static_cast<int16_t>(board);
  }
  sequence_counter = static_cast<uint16_t>(spans.size());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One search from the first title; the title found must be the last.
double time_search(const char* typed) {
  SearchQuery q;
  make_search_query(typed, q);
  double t0 = now_seconds();
  RecordNode* found = find_title_with(q, title_list.head->next, count_titles());
  double t = now_seconds() - t0;
  if (found != title_list.tail) {
    std::fprintf(stderr, "search for %s did not find the last title\n", typed);
    std::exit(1);
  }
  return t;
}

// grep -F -c of the stored word (from a pattern file, bytes as stored).
double time_grep(const std::string& pattern_file, const std::string& articles) {
  std::string command = "LC_ALL=C grep -F -c -f '" + pattern_file + "' '" + articles +
                        "' >/dev/null";
  return time_shell(command);
}

void search_rows(const std::string& scratch, const std::string& articles, long bytes,
                 int rounds) {
  struct Row {
    const char* name;
    const char* typed;
    const char* stored;
  } rows[] = {{"kana (hiragana typed, katakana stored)", TYPED_KANA, STORED_KANA},
              {"latin (small ASCII typed, full-width stored)", TYPED_LATIN, STORED_LATIN}};
  for (const Row& row : rows) {
    std::string pattern = scratch + "pattern.txt";
    FILE* p = std::fopen(pattern.c_str(), "wb");
    std::fputs(row.stored, p);
    std::fputc('\n', p);
    std::fclose(p);
    std::vector<double> ours, grep;
    time_search(row.typed);  // warm the page cache and the tables
    for (int r = 0; r < rounds; r++) {
      grep.push_back(time_grep(pattern, articles));
      ours.push_back(time_search(row.typed));
    }
    double o = median(ours), g = median(grep);
    double ratio = g / o;  // our speed as a share of grep's
    report("search %-46s: %7.1f ms (%6.0f MB/s)  grep -F -c: %7.1f ms  speed ratio %s "
           "(goal >= 0.33)%s",
           row.name, o * 1e3, bytes / o / 1e6, g * 1e3,
           for_verdict(ratio, 2, [](double x) { return x >= 1.0 / 3; }).c_str(),
           ratio >= 1.0 / 3 ? "" : "  MISSED");
  }
}

void thread_rows(int rounds) {
  std::vector<double> build, sort;
  for (int r = 0; r < rounds; r++) {
    double t0 = now_seconds();
    build_thread_order();
    build.push_back(now_seconds() - t0);
    leave_thread_view();
    t0 = now_seconds();
    sort_titles(0);
    sort.push_back(now_seconds() - t0);
    sort_titles(1);
  }
  double b = median(build), s = median(sort);
  report("thread view of %d titles (half replies): %6s ms (goal < 50 ms)%s; board sort "
         "of the same list: %6.1f ms, ratio %.2f",
         count_titles(), for_verdict(b * 1e3, 1, [](double x) { return x < 50; }).c_str(),
         b < 0.05 ? "" : "  MISSED", s * 1e3, b / s);
}

}  // namespace

int main(int argc, char** argv) {
  long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  if (megabytes < 1) megabytes = 200;
  if (rounds < 1) rounds = 7;
  std::string scratch = make_scratch_dir("search");
  reset_bench_state(25);
  std::snprintf(temp_directory, PATH_BUFFER, "%s", scratch.c_str());
  std::string articles = scratch + "rukoart.rkd";

  double t0 = now_seconds();
  std::vector<Span> spans = write_articles(articles, megabytes << 20, TITLES);
  long bytes = file_size(articles);
  report("article file: %ld bytes, %zu articles (written in %.1f s)", bytes, spans.size(),
         now_seconds() - t0);
  build_title_list(spans);
  search_rows(scratch, articles, bytes, rounds);
  // In board order the titles' texts no longer adjoin: one read each.
  sort_titles(0);
  {
    std::vector<double> t;
    for (int r = 0; r < rounds; r++) t.push_back(time_search(TYPED_KANA));
    report("search kana in board order (one read per title)       : %7.1f ms", median(t) * 1e3);
  }
  sort_titles(1);
  thread_rows(rounds);
  free_title_list();

  // The index the other title benchmarks use (no replies in it).
  std::snprintf(title_index_path, PATH_BUFFER, "%srukottl.rkd", scratch.c_str());
  if (write_title_index(title_index_path, TITLES, 7)) {
    load_titles();
    std::vector<double> build;
    for (int r = 0; r < rounds; r++) {
      double t = now_seconds();
      build_thread_order();
      build.push_back(now_seconds() - t);
      leave_thread_view();
    }
    report("thread view of the title-index benchmark's %d titles: %6s ms (goal < 50 ms)%s",
           count_titles(), for_verdict(median(build) * 1e3, 1, [](double x) { return x < 50; }).c_str(),
           median(build) < 0.05 ? "" : "  MISSED");
    free_title_list();
  }
  remove_scratch_dir(scratch);
  return 0;
}
