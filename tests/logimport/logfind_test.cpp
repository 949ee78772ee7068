// Log discovery: which files become logs, their order and the cut to
// the newest MAX_LOGS.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

#include "logimport/logfind.h"
#include "support/scratch.h"

namespace {

// A scratch directory with files whose last-write times are set.
class LogFind : public ::testing::Test {
 protected:
  ScratchDir scratch{"logfind"};
  // Has no trailing slash, as the tests add "/" themselves.
  std::string dir = scratch.bare();
  void SetUp() override {
    // log_list is global, so each test starts and ends with it empty.
    free_log_list();
  }
  void TearDown() override {
    free_log_list();
  }
  // Creates a file stamped minutes after a fixed moment.
  void make_log(const std::string& name, int minute) {
    std::string path = dir + "/" + name;
    // The temporary stream is closed at the end of this statement. That has to come before utimes,
    // or the late write would replace the time set there.
    std::ofstream(path) << "log\r\n";
    struct timeval tv[2];
    // Whole minutes keep different values of minute distinct in a DOS time, which counts in steps
    // of two seconds.
    tv[0].tv_sec = tv[1].tv_sec = 800000000 + minute * 60;  // in 1995
    tv[0].tv_usec = tv[1].tv_usec = 0;
    utimes(path.c_str(), tv);
  }
  // The list as names, head to tail; also checks the links and marks.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    RecordNode* prev = nullptr;
    for (RecordNode* n = log_list.head; n != nullptr; n = n->next) {
      EXPECT_EQ(n->prev, prev);
      EXPECT_EQ(log_of(n)->mark, ' ');
      out.push_back(log_of(n)->name);
      prev = n;
    }
    // For an empty list prev is still null, so this also requires a null tail.
    EXPECT_EQ(log_list.tail, prev);
    return out;
  }
};

TEST_F(LogFind, PatternsMatchLikeDos) {
  make_log("SOYO0101.LOG", 1);
  make_log("soyo0102.log", 2);
  make_log("SOYO0103.TXT", 3);
  make_log("BEKKAN.LOG", 4);
  make_log("A.LOG", 5);
  make_log("AB.LOG", 6);
  make_log("soyokaze-honkan-19950101.log", 7);  // longer than 8.3
  make_log(".hidden.LOG", 8);
  mkdir((dir + "/SOYODIR.LOG").c_str(), 0755);
  struct Case {
    const char* pattern;
    std::vector<std::string> found;
  } cases[] = {
      {"*.LOG",
       {"SOYO0101.LOG", "soyo0102.log", "BEKKAN.LOG", "A.LOG", "AB.LOG",
        "soyokaze-honkan-19950101.log"}},
      {"SOYO*.LOG", {"SOYO0101.LOG", "soyo0102.log", "soyokaze-honkan-19950101.log"}},
      {"soyo010?.*", {"SOYO0101.LOG", "soyo0102.log", "SOYO0103.TXT"}},
      {"?.LOG", {"A.LOG"}},
      {"??.log", {"AB.LOG"}},
      {"bekkan.log", {"BEKKAN.LOG"}},
      {"NOTHING*.LOG", {}},
      {"nodir/*.LOG", {}},
  };
  for (const Case& c : cases) {
    int count = 0;
    std::string pattern = dir + "/" + c.pattern;
    collect_logs(pattern.c_str(), count);
    EXPECT_EQ(count, static_cast<int>(c.found.size())) << c.pattern;
    EXPECT_EQ(names(), c.found) << c.pattern;
    // names() compares only the tail with the last node seen; here both ends are checked to be
    // null, also for a folder that does not exist.
    if (c.found.empty()) {
      EXPECT_EQ(log_list.head, nullptr);
      EXPECT_EQ(log_list.tail, nullptr);
    }
  }
}

TEST_F(LogFind, KeepsTheNewestThirtyThreeOldestFirst) {
  // 40 logs whose names run against their age: LOG39 is the oldest.
  for (int i = 0; i < 40; ++i) {
    char name[16];
    snprintf(name, sizeof name, "LOG%02d.LOG", i);
    // LOG00 gets minute 100 and LOG39 minute 61, so choosing by name order would keep the wrong
    // files.
    make_log(name, 100 - i);
  }
  int count = 0;
  collect_logs((dir + "/*.LOG").c_str(), count);
  ASSERT_EQ(count, MAX_LOGS);
  std::vector<std::string> expected;
  // The 33 newest are LOG00 to LOG32, and oldest first means LOG32 leads.
  for (int i = 32; i >= 0; --i) {
    char name[16];
    snprintf(name, sizeof name, "LOG%02d.LOG", i);
    expected.push_back(name);
  }
  EXPECT_EQ(names(), expected);
  uint32_t last = 0;
  for (RecordNode* n = log_list.head; n != nullptr; n = n->next) {
    // Strictly greater, as no two of these logs share a minute.
    EXPECT_GT(log_of(n)->stamp, last);
    last = log_of(n)->stamp;
  }
}

TEST_F(LogFind, EqualStampsKeepSearchOrder) {
  make_log("C.LOG", 5);
  make_log("A.LOG", 5);
  make_log("B.LOG", 1);
  make_log("D.LOG", 5);
  int count = 0;
  collect_logs((dir + "/*.LOG").c_str(), count);
  EXPECT_EQ(count, 4);
  // B is the oldest and comes first. The other three share a stamp and stand in name order,
  // although C was created before A.
  EXPECT_EQ(names(), (std::vector<std::string>{"B.LOG", "A.LOG", "C.LOG", "D.LOG"}));
}

TEST_F(LogFind, StampIsTheDosDateAndTime) {
  make_log("ONE.LOG", 0);  // 1995-05-09 (local time)
  int count = 0;
  collect_logs((dir + "/*.LOG").c_str(), count);
  ASSERT_EQ(count, 1);
  time_t t = 800000000;
  struct tm tmv;
  // The stamp holds local time, so the expected value is worked out in the zone the test runs in.
  localtime_r(&t, &tmv);
  // Years count from 1980: 9 May 1995 gives 15 << 9 | 5 << 5 | 9 = 7849.
  uint32_t date = ((tmv.tm_year - 80) << 9) | ((tmv.tm_mon + 1) << 5) | tmv.tm_mday;
  uint32_t time_word = (tmv.tm_hour << 11) | (tmv.tm_min << 5) | (tmv.tm_sec / 2);
  // With the date in the upper 16 bits, comparing two stamps as plain numbers compares them by
  // time.
  EXPECT_EQ(log_of(log_list.head)->stamp, (date << 16) | time_word);
}

TEST_F(LogFind, ANewSearchReplacesTheOldList) {
  make_log("A.LOG", 1);
  make_log("B.LOG", 2);
  int count = 0;
  collect_logs((dir + "/*.LOG").c_str(), count);
  // Marks A.LOG, the older of the two. names() expects a blank mark on every node, so a node kept
  // from the first search would show up below.
  log_of(log_list.head)->mark = '*';
  count = 0;
  collect_logs((dir + "/B.LOG").c_str(), count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(names(), std::vector<std::string>{"B.LOG"});
  // TearDown frees the list once more, so freeing must leave both ends null and must accept an
  // empty list.
  free_log_list();
  EXPECT_EQ(log_list.head, nullptr);
  EXPECT_EQ(log_list.tail, nullptr);
}

}  // namespace
