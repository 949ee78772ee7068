/*
 * Checks DOS-style wildcard matching on its own, then the directory search: dos_find_first starts
 * it from a pattern and dos_find_next advances the same record until it returns false. The
 * searches run on files made in a scratch directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dosfind.h"
#include "support/scratch.h"

TEST(DosFind, NameMatchingIsDosLike) {
  // The bytes 0x41 and 0x61 are "A" and "a" in ASCII, so folding case byte by byte would make the
  // last pair match; after 0x83 they belong to different characters.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.log", "SOYO0315.LOG", true},   {"*.LOG", "a.log", true},
      {"*.log", "a.log.txt", false},     {"SOYO*.LOG", "soyo1.log", true},
      {"SOYO*.LOG", "BEKKAN.LOG", false}, {"?.LOG", "A.LOG", true},
      {"?.LOG", "AB.LOG", false},        {"*.*", "README", true},
      {"*", "A.B", true},                {"README.", "README", true},
      {"A*B*C", "AxxBxxC", true},        {"A*B*C", "AxxBxx", false},
      {"\x83\x41*.log", "\x83\x41x.LOG", true},
      {"\x83\x41*.log", "\x83\x61x.LOG", false},  // trail bytes compared exactly
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DosFind, FindsOnlyReadableOrdinaryFiles) {
  ScratchDir scratch("find");
  std::string dir = scratch.bare();
  for (const char* n : {"B.LOG", "a.log", ".hidden.log", "c.txt"})
    std::ofstream(dir + "/" + n) << "x";
  mkdir((dir + "/dir.log").c_str(), 0755);
  std::string pattern = dir + "/*.LOG";
  DosFindRecord r{};
  std::set<std::string> found;
  for (bool ok = dos_find_first(pattern.c_str(), &r); ok; ok = dos_find_next(&r)) {
    found.insert(r.name);
    EXPECT_NE(r.date, 0);
  }
  // The hidden file and the directory dir.log fit the pattern but are left out; a set makes the
  // order of the results irrelevant.
  EXPECT_EQ(found, (std::set<std::string>{"B.LOG", "a.log"}));
  EXPECT_FALSE(dos_find_first((dir + "/none/*.log").c_str(), &r));
}

// A directory whose name is UTF-8 (as the file system spells Japanese
// names): a byte in the lead range before "/" does not hide the "/".
TEST(DosFind, FindsFilesInAUtf8Directory) {
  ScratchDir scratch("find");
  std::string dir = scratch.bare();
  // Read as Shift_JIS, E3 83 89 pairs E3 with 83 and leaves 89 as a lead byte that would swallow
  // the slash; the 88 ending the second name does the same.
  for (const char* sub : {"/\xE3\x83\x89", "/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"}) {  // ド, テスト
    ASSERT_EQ(mkdir((dir + sub).c_str(), 0755), 0);
    std::ofstream(dir + sub + "/A.LOG") << "x";
    DosFindRecord r{};
    ASSERT_TRUE(dos_find_first((dir + sub + "/*.LOG").c_str(), &r)) << sub;
    EXPECT_STREQ(r.name, "A.LOG");
    dos_find_close(&r);
  }
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}
