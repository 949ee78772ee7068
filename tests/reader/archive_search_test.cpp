// The archive search: every log of a net searched, hits in log order,
// the hit list newest first and capped, the scopes, and the hit list
// screen with its keys.
#include "reader/archive_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "logimport/archive.h"
#include "logimport/logfind.h"
#include "reader/hitlist.h"
#include "reader_fixture.h"
#include "support/files.h"
#include "support/host_article.h"

namespace {

class ArchiveSearch : public ::testing::Test {
 protected:
  ScratchDir scratch{"asearch"};
  std::string logs = scratch.at("logs/");
  NetDefinition net{};
  ArchiveIndex index;

  void SetUp() override {
    reset_reader_screen();
    mkdir(logs.c_str(), 0700);
    setenv("XDG_CACHE_HOME", scratch.at("cache").c_str(), 1);
    std::memset(&net, 0, sizeof net);
    std::snprintf(net.NETNAME, sizeof net.NETNAME, "%s", "TEST");
    std::snprintf(net.log_directory, sizeof net.log_directory, "%s", logs.c_str());
    std::snprintf(net.LOGFILE, sizeof net.LOGFILE, "%s*.LOG", logs.c_str());
  }
  void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

  void put_log(int day, const std::string& bytes) {
    char name[32];
    std::snprintf(name, sizeof name, "L%04d.LOG", day);
    put_file(logs + name, "ATZ\r\n" + bytes + "--- Disconnected ---\r\n");
    struct utimbuf t;
    t.actime = t.modtime = 800000000 + day * 86400;
    utime((logs + name).c_str(), &t);
  }
  void update() { ASSERT_TRUE(archive_update(net, index)); }

  std::vector<std::string> found(const char* text, SearchScope scope) {
    SearchQuery q;
    EXPECT_TRUE(make_search_query(text, q));
    std::vector<std::string> got;
    search_archive(index, q, scope, [&](size_t log, const ArchiveEntry& e) {
      got.push_back(index.logs[log].name + ":" + std::to_string(e.article_number));
    });
    return got;
  }
};

// Many logs (more than the threads' window), hits handed out in log
// order, each article once however often it holds the text.
TEST_F(ArchiveSearch, EveryLogInLogOrder) {
  std::vector<std::string> want;
  for (int day = 0; day < 40; day++) {
    std::string s;
    for (int k = 0; k < 3; k++) {
      int number = day * 10 + k;
      bool hit = (day + k) % 4 == 0;
      s += host_article(number, "A00002", "JIRO    ", "95/01/01 10:00:00", "日記",
                   {hit ? "ねこ、ねこ、ねこ" : "いぬ", "おわり"});
      char name[32];
      std::snprintf(name, sizeof name, "L%04d.LOG", day);
      if (hit) want.push_back(std::string(name) + ":" + std::to_string(number));
    }
    put_log(day, s);
  }
  update();
  EXPECT_EQ(found("ネコ", SearchScope::ALL), want);
}

// 題名 looks at the subject only, 送信者 at the ID and the handle only.
TEST_F(ArchiveSearch, Scopes) {
  put_log(0, host_article(1, "A00009", "ミナミ  ", "95/01/01 21:00:00", "春の味覚", {"みなみの話"}) +
                 host_article(2, "A00002", "JIRO    ", "95/01/01 22:00:00", "ミナミへ", {"本文"}));
  update();
  EXPECT_EQ(found("みなみ", SearchScope::ALL), (std::vector<std::string>{"L0000.LOG:1", "L0000.LOG:2"}));
  EXPECT_EQ(found("みなみ", SearchScope::SUBJECT), (std::vector<std::string>{"L0000.LOG:2"}));
  EXPECT_EQ(found("みなみ", SearchScope::SENDER), (std::vector<std::string>{"L0000.LOG:1"}));
  EXPECT_EQ(found("a00002", SearchScope::SENDER), (std::vector<std::string>{"L0000.LOG:2"}));
  EXPECT_EQ(found("本文", SearchScope::SUBJECT), std::vector<std::string>{});
}

// The hit list: newest first by the article's date, at most its cap,
// the total counted beyond it.
TEST_F(ArchiveSearch, HitListNewestFirst) {
  put_log(0, host_article(1, "A00002", "JIRO    ", "95/03/01 10:00:00", "a", {"ねこ"}) +
                 host_article(2, "A00002", "JIRO    ", "96/01/01 10:00:00", "b", {"ねこ"}));
  put_log(1, host_article(3, "A00002", "JIRO    ", "95/06/01 10:00:00", "c", {"ねこ"}));
  update();
  SearchQuery q;
  make_search_query("ねこ", q);
  HitList list;
  collect_hits(index, q, SearchScope::ALL, list);
  ASSERT_EQ(list.hits.size(), 3u);
  EXPECT_EQ(list.total, 3u);
  EXPECT_EQ(list.hits[0].entry.article_number, 2);
  EXPECT_EQ(list.hits[1].entry.article_number, 3);
  EXPECT_EQ(list.hits[2].entry.article_number, 1);
}

// More hits than the list holds: the newest 10,000 are kept, the total
// counts them all, and the top line says "10000 件以上".
TEST_F(ArchiveSearch, HitListCapped) {
  std::string s;
  for (int i = 0; i < static_cast<int>(HIT_LIST_MAX) + 5; i++) {
    char date[32];
    std::snprintf(date, sizeof date, "95/%02d/%02d %02d:%02d:00", 1 + i / 8000 % 12, 1 + i / 300 % 28,
                  i / 60 % 24, i % 60);
    s += host_article(i + 1, "A00002", "JIRO    ", date, "x", {"ねこ"});
  }
  put_log(0, s);
  update();
  SearchQuery q;
  make_search_query("ねこ", q);
  HitList list;
  collect_hits(index, q, SearchScope::ALL, list);
  EXPECT_EQ(list.total, HIT_LIST_MAX + 5);
  ASSERT_EQ(list.hits.size(), HIT_LIST_MAX);
  for (size_t i = 1; i < list.hits.size(); i++)
    ASSERT_GE(archive_date_key(list.hits[i - 1].entry.date), archive_date_key(list.hits[i].entry.date));
  int count = 0;
  collect_logs(net.LOGFILE, count);
  char log_name[LOG_NAME_BUFFER] = {};
  std::vector<uint16_t> keys;
  for (unsigned char b : std::string("ねこ")) keys.push_back(b);
  keys.insert(keys.end(), {KEY_RETURN, KEY_ROLL_DOWN, KEY_ESC});
  term_script_keys(keys);
  search_archive_from_log_menu(&net, log_name, count);
  EXPECT_EQ(row_from(2, 2, 12), "10000 件以上");
  free_log_list();
}

// The hit list screen: the rows' columns, the count on top, the keys.
TEST_F(ArchiveSearch, HitListScreen) {
  for (int day = 0; day < 3; day++)
    put_log(day, host_article(day + 1, "A00002", "ｼﾞﾛｳ    ", "95/01/0" + std::to_string(day + 1) + " 10:00:00",
                         "件名その" + std::to_string(day + 1), {"ホタルイカ"}));
  int count = 0;
  collect_logs(net.LOGFILE, count);
  char log_name[LOG_NAME_BUFFER] = {};
  std::vector<uint16_t> keys;
  for (unsigned char b : std::string("ほたるいか")) keys.push_back(b);
  keys.insert(keys.end(), {KEY_RETURN, KEY_DOWN, KEY_SPACE, KEY_ESC});
  term_script_keys(keys);
  EXPECT_EQ(search_archive_from_log_menu(&net, log_name, count), MenuResult::REDRAW);
  EXPECT_EQ(term_script_pending(), 0);
  EXPECT_EQ(row_from(2, 2, 4), "3 件");
  // log (12), date (8), board (10), number (5), handle (8), subject
  const std::string row = "L0002.LOG    95/01/03 雑談           3 ｼﾞﾛｳ     件名その3";
  EXPECT_EQ(row_from(3, 2, row.size()), row);
  EXPECT_EQ(row_from(5, 2, 9), "L0000.LOG");
  free_log_list();
}

}  // namespace
