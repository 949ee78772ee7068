// The export's calendar arithmetic against the C library's own, over
// leap years, the turns of centuries, 1970 and past 2038.
#include <gtest/gtest.h>

#include <ctime>

#include "reader/export_entries.h"

namespace {

// Converts dates to seconds and back, with timegm and gmtime_r as the reference. A table covers
// chosen dates and fields out of range, one date before 1970 must give 0, and a sweep then checks
// both directions over a century.
TEST(ExportDates, TheSameAsTimegmAndGmtime) {
  struct Case {
    int year, month, day, hour, minute, second;
  } cases[] = {{1970, 1, 1, 0, 0, 0},    {1980, 2, 29, 23, 59, 59}, {1995, 5, 8, 19, 2, 11},
               {1999, 12, 31, 23, 59, 59}, {2000, 2, 29, 12, 0, 0}, {2000, 3, 1, 0, 0, 0},
               {2038, 1, 19, 3, 14, 8},  {2100, 3, 1, 0, 0, 0},  {2079, 12, 31, 9, 0, 0},
               // fields out of their ranges carry over
               {1996, 13, 1, 0, 0, 0},   {1996, 0, 31, 0, 0, 0},  {1996, 2, 30, 25, 61, 61}};
  for (const Case& c : cases) {
    EntryDate d;
    d.year = c.year;
    d.month = c.month;
    d.day = c.day;
    d.hour = c.hour;
    d.minute = c.minute;
    d.second = c.second;
    struct tm tm {};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // timegm also normalizes its fields: month 13 of 1996 becomes January 1997, and February 30 at
    // 25:61:61 becomes March 2 at 02:02:01.
    time_t t = timegm(&tm);
    // Unsigned 32 bits are needed here: 2038-01-19 03:14:08 is 2147483648, one more than a signed
    // value holds.
    EXPECT_EQ(seconds_of(d), static_cast<uint32_t>(t)) << c.year << "-" << c.month << "-" << c.day;
    EntryDate back = date_of_seconds(static_cast<uint32_t>(t));
    struct tm g;
    gmtime_r(&t, &g);
    EXPECT_EQ(back.year, g.tm_year + 1900);
    EXPECT_EQ(back.month, g.tm_mon + 1);
    EXPECT_EQ(back.day, g.tm_mday);
    EXPECT_EQ(back.hour * 3600 + back.minute * 60 + back.second, g.tm_hour * 3600 + g.tm_min * 60 + g.tm_sec);
  }
  // Before 1970: 0.
  EntryDate old;
  old.year = 1969;
  old.month = 12;
  old.day = 31;
  EXPECT_EQ(seconds_of(old), 0u);
  // Every day of 1980 to 2080 turned into seconds and back.
  for (int64_t t = 315532800; t < 3471292800; t += 86400 + 3607) {
    // Each step is a day plus 3607 seconds, so the time of day shifts along with the date.
    struct tm g;
    time_t tt = static_cast<time_t>(t);
    gmtime_r(&tt, &g);
    EntryDate d = date_of_seconds(static_cast<uint32_t>(t));
    // ASSERT ends the sweep at the first mismatch instead of reporting thousands.
    ASSERT_EQ(d.year * 10000 + d.month * 100 + d.day, (g.tm_year + 1900) * 10000 + (g.tm_mon + 1) * 100 + g.tm_mday) << t;
    ASSERT_EQ(seconds_of(d), static_cast<uint32_t>(t));
  }
}

}  // namespace
