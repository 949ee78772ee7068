// The date order of an export: records sorted a run at a time, the runs
// merged back from the work file, the same order as one sort in memory
// and every record's line with it.
#include "reader/export_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scratch.h"

namespace {

std::vector<OrderKey> shuffled_keys(size_t n) {
  std::mt19937 rng(7);
  std::vector<OrderKey> keys;
  for (uint32_t log = 0; log < n / 50 + 1; log++)
    for (uint32_t entry = 0; entry < 50 && keys.size() < n; entry++) {
      OrderKey k;
      k.seconds = static_cast<uint32_t>(rng() % 40);  // many of one time
      k.log = log;
      k.entry = entry;
      k.number = static_cast<int32_t>(keys.size());
      keys.push_back(k);
    }
  std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

// Each record's line: its number, some of them empty, one longer than a
// read-back buffer.
std::string line_of(int32_t number) {
  if (number % 5 == 0) return "";
  std::string line = std::to_string(number) + ":";
  line.append(number == 7 ? 70000 : static_cast<size_t>(number % 90), 'x');
  return line;
}

std::vector<int32_t> numbers(const std::vector<OrderKey>& keys) {
  std::vector<int32_t> n;
  for (const OrderKey& k : keys) n.push_back(k.number);
  return n;
}

TEST(ExportOrder, RunsMergedGiveTheOrderOfOneSort) {
  ScratchDir scratch{"order"};
  for (size_t n : {0u, 1u, 999u}) {
    std::vector<OrderKey> keys = shuffled_keys(n);
    std::vector<OrderKey> want = keys;
    std::sort(want.begin(), want.end(), key_before);
    for (size_t run : {1u, 3u, 64u, 100000u}) {
      KeySorter s;
      s.run_keys = run;
      sorter_open(s, scratch.at("keys"));
      for (const OrderKey& k : keys) ASSERT_TRUE(sorter_add(s, k, line_of(k.number)));
      ASSERT_TRUE(sorter_finish(s));
      std::vector<OrderKey> got;
      OrderKey k;
      std::string_view line;
      size_t wrong_lines = 0;
      while (sorter_next(s, k, line)) {
        got.push_back(k);
        wrong_lines += line != line_of(k.number);
      }
      EXPECT_FALSE(s.failed);
      EXPECT_EQ(wrong_lines, 0u);
      EXPECT_EQ(numbers(got), numbers(want)) << n << " keys in runs of " << run;
      sorter_close(s);
      EXPECT_FALSE(file_exists(scratch.at("keys")));
    }
  }
}

// A run that cannot be written says so, with the work file's path.
TEST(ExportOrder, AnUnwritableWorkFileIsTold) {
  KeySorter s;
  s.run_keys = 2;
  sorter_open(s, "/nonexistent-folder/keys");
  OrderKey k;
  EXPECT_TRUE(sorter_add(s, k, "a"));
  EXPECT_FALSE(sorter_add(s, k, "b"));
  EXPECT_TRUE(s.failed);
  EXPECT_NE(s.error.find("/nonexistent-folder/keys"), std::string::npos);
  EXPECT_FALSE(sorter_finish(s));
  sorter_close(s);
}

}  // namespace
