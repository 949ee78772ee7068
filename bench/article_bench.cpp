// Opening an article: load_article on the first, a middle and the last
// article of a 100 MB article file.  The reader positions the file at
// the title's byte offset, so the three must cost the same.
//
// Run: build/bench/article_bench [megabytes]   (default 100)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "reader/article.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/bench_util.h"
#include "support/rng.h"

namespace {

struct Span {
  long start;
  long end;  // the next article's start
  int lines; // body lines
};

const char* const BODY[] = {
    "こんにちは。今日はとても良い天気でしたね。",
    "> 先日のオフ会の件ですが、場所は駅前の喫茶店でいかがでしょう。",
    "モデムを２４００ｂｐｓから９６００ｂｐｓに替えたら快適になりました。",
    "ＰＣ－９８０１のメモリを増設したいのですが、どのボードがお勧めですか？",
    "それでは、また。",
    "",
    "ではでは (^_^)/~~",
    "追伸：次回の例会は来月の第二土曜日です。"};

// Writes articles (host header block and 10 to 50 body lines each)
// until the file holds `bytes`; returns where each article starts.
std::vector<Span> write_article_file(const std::string& path, long bytes) {
  std::vector<Span> spans;
  DosFile* f = dos_open(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  Rng rng{77};
  int number = 1;
  while (dos_tell(f) < bytes) {
    long start = dos_tell(f);
    if (!spans.empty()) spans.back().end = start;
    spans.push_back({start, 0, 0});
    dos_printf(f, "ｾｸｼｮﾝ名 : 雑談 (#%03d)\n", 1 + static_cast<int>(rng_below(rng, 30)));
    dos_printf(f, "送信者  : AB%04u   [たろう  ]  No.      %d\n", rng_below(rng, 10000),
               number++);
    dos_puts("Date    : 98/01/02 03:04:05\n", f);
    dos_printf(f, "Subject : 今日の出来事 その%d\n\n", number);
    int lines = 10 + static_cast<int>(rng_below(rng, 41));
    spans.back().lines = lines;
    for (int i = 0; i < lines; i++) {
      dos_puts(BODY[rng_below(rng, 8)], f);
      dos_write("\n", 1, f);
    }
  }
  if (dos_close(f) != 0) {
    std::fprintf(stderr, "writing %s failed\n", path.c_str());
    std::exit(1);
  }
  return spans;
}

// A title record addressing one article of rukoart.rkd.
RecordNode* title_for(const Span& s) {
  RecordNode* node = new_title_node(nullptr);
  TitleRecord* t = title_of(node);
  std::memset(t, 0, sizeof *t);
  std::strcpy(t->file_name, "rukoart.rkd");
  t->offset = static_cast<int32_t>(s.start);
  t->end_offset = static_cast<int32_t>(s.end);
  t->type_code = TITLE_BOARD_ARTICLE;
  std::strcpy(t->title_text, " bench");
  return node;
}

// Best time of load_article plus freeing its lines; also counts lines.
double open_cost(RecordNode* title, int& lines) {
  lines = 0;
  for (RecordNode* l = load_article(title); l;) {
    RecordNode* head = l;
    for (; l; l = l->next) lines++;
    free_article_lines(head);
  }
  return best_of(50, [title] { free_article_lines(load_article(title)); });
}

}  // namespace

int main(int argc, char** argv) {
  long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
  if (megabytes < 1) megabytes = 100;
  std::string scratch = make_scratch_dir("article");
  reset_bench_state(25);
  std::snprintf(temp_directory, PATH_BUFFER, "%s", scratch.c_str());

  double t0 = now_seconds();
  std::vector<Span> spans = write_article_file(scratch + "rukoart.rkd", megabytes << 20);
  report("article file: %ld bytes, %zu articles (written in %.1f s)",
         file_size(scratch + "rukoart.rkd"), spans.size(), now_seconds() - t0);

  const char* names[] = {"first", "middle", "last"};
  // Three articles of the same length, so that only their place differs:
  // the first, the first such from the middle on, the last such.
  size_t middle = spans.size() / 2, last = spans.size() - 1;
  while (middle < last && spans[middle].lines != spans[0].lines) middle++;
  while (last > middle && spans[last].lines != spans[0].lines) last--;
  Span picks[] = {spans.front(), spans[middle], spans[last]};
  double cost[3];
  for (int i = 0; i < 3; i++) {
    RecordNode* title = title_for(picks[i]);
    int lines = 0;
    cost[i] = open_cost(title, lines);
    report("load_article %-6s (offset %10ld, %2d lines): %8.2f us", names[i], picks[i].start,
           lines, cost[i] * 1e6);
    drop_title_node(title);
  }
  report("last/first = %.2f, middle/first = %.2f (target: about 1)", cost[2] / cost[0],
         cost[1] / cost[0]);
  remove_scratch_dir(scratch);
  return 0;
}
