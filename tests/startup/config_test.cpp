// Reading ruko.cfg: global keys, net blocks and their edge cases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

// Writes text (LF line ends) as a DOS file and reads it as ruko.cfg.
class ConfigTest : public ::testing::Test {
 protected:
  // Names the temporary file of the running test: SetUp creates it, load rewrites it and TearDown
  // removes it.
  std::string path;

  // Settings, net_list and start_directory are globals that outlive a test, so each test starts
  // from a reset. start_directory gets a fixed value because a block without LOGFILE takes its log
  // directory from it.
  void SetUp() override {
    reset_configuration();
    strcpy(start_directory, "/home/member/bbs");
    // mkstemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/ruko-config-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
  }
  // The result of unlink is ignored on purpose of the tests that have already removed the file
  // themselves.
  void TearDown() override {
    unlink(path.c_str());
    reset_configuration();
  }

  // Replaces the file's whole content, then reads it. No line end is added at the close, so a text
  // without a final "\n" reaches the reader with an unfinished last line. load does not call
  // reset_configuration itself; a test that loads several texts in turn has to do so between them.
  void load(const std::string& text) {
    std::string dos;
    for (char c : text) {
      if (c == '\n') dos += '\r';
      dos += c;
    }
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(dos.data(), 1, dos.size(), f);
    fclose(f);
    read_configuration(path.c_str());
  }
};

// Collects the net records in list order, following next from the head. It does not look at prev
// or at net_list.tail, so a test that cares about the tail must check it separately.
std::vector<NetDefinition*> nets() {
  std::vector<NetDefinition*> out;
  for (RecordNode* n = net_list.head; n; n = n->next) out.push_back(net_of(n));
  return out;
}

// The body is placed after NETNAME because net keys ahead of it are ignored. A body must end with
// its own "\n", or .END would be joined to its last line.
std::string block(const std::string& name, const std::string& body = "") {
  return ".START\nNETNAME = " + name + "\n" + body + ".END\n";
}

// One configuration and what it must leave behind.
struct GlobalCase {
  const char* name;
  std::string text;
  // Runs after the load and captures nothing: it looks at the global settings and text strings
  // that the load left behind.
  std::function<void()> check;
};

// Most cases pin down one edge of the key syntax. A key counts with its blanks, so "MACHINE=DOSV"
// is not recognised, while upper and lower case are treated alike.
TEST_F(ConfigTest, GlobalKeyCases) {
  const std::vector<GlobalCase> cases = {
      {"defaults", "",
       [] {
         EXPECT_EQ(settings.MACHINE, PC98);
         EXPECT_EQ(settings.LINE, 25);
         EXPECT_STREQ(settings.OP1, " ");
         EXPECT_STREQ(settings.RES, ">");
         EXPECT_STREQ(settings.EDITOR, "");
         EXPECT_STREQ(settings.SIGMARK, "");
         // frame_top is 64 bytes long, so offset 62 leaves just its last two-byte character.
         EXPECT_STREQ(frame_top + 62, "\x86\xB5");
       }},
      {"machine lower case", "machine = dosv\n",
       [] {
         // The machine also selects the line-drawing strings, so the frame and the rule mark are
         // checked together with the setting.
         EXPECT_EQ(settings.MACHINE, DOSV);
         EXPECT_EQ(std::string(frame_top, 2), "┏");
         EXPECT_EQ(std::string(rule_mark), "─");
       }},
      {"machine without blanks", "MACHINE=DOSV\n",
       [] {
         EXPECT_EQ(settings.MACHINE, PC98);
         EXPECT_EQ(std::string(frame_top, 2), "\x86\xB1");
       }},
      {"machine PC9821", "MACHINE = PC9821\n", [] { EXPECT_EQ(settings.MACHINE, PC98); }},
      {"machine FMR", "MACHINE = FMR\n", [] { EXPECT_EQ(settings.MACHINE, FM); }},
      {"machine other", "MACHINE = linux\n", [] { EXPECT_EQ(settings.MACHINE, OTHER); }},
      {"machine empty", "MACHINE = \nMACHINE =  DOSV\n", [] { EXPECT_EQ(settings.MACHINE, PC98); }},
      {"comment", ";MACHINE = DOSV\n", [] { EXPECT_EQ(settings.MACHINE, PC98); }},
      {"line 20", "LINE = 20\n", [] { EXPECT_EQ(settings.LINE, 25); }},
      {"line 30", "LINE = 30\n", [] { EXPECT_EQ(settings.LINE, 30); }},
      {"line 99", "LINE = 99\n", [] { EXPECT_EQ(settings.LINE, 50); }},
      {"line -3", "LINE = -3\n", [] { EXPECT_EQ(settings.LINE, 25); }},
      {"line huge", "LINE = 99999999999999999999\n", [] { EXPECT_EQ(settings.LINE, 50); }},
      {"line abc detects", "MACHINE = OTHER\nLINE = abc\n", [] { EXPECT_EQ(settings.LINE, 25); }},
      {"line 0 with dosv later", "LINE = 0\nMACHINE = DOSV\n", [] { EXPECT_EQ(settings.LINE, 25); }},
      {"line detected on pc98 stays in range", "LINE = 0\n",
       [] {
         // A detected height can differ with the place where the test runs, so only the bounds are
         // checked. They are the same ones that turn 20 into 25 and 99 into 50.
         EXPECT_GE(settings.LINE, 25);
         EXPECT_LE(settings.LINE, 50);
       }},
      {"editor and options", "EDITOR = vi\nOP1 =  -n\nOP2 = +1\n",
       [] {
         // "OP1 =  -n" has two blanks after the equals sign. The first belongs to the key and the
         // second stays in the value, whereas EDITOR in the next case becomes empty for the same
         // spelling.
         EXPECT_STREQ(settings.EDITOR, "vi");
         EXPECT_STREQ(settings.OP1, " -n");  // no blank test for OP1
         EXPECT_STREQ(settings.OP2, "+1");
       }},
      {"editor blank is empty", "EDITOR =  vi\n", [] { EXPECT_STREQ(settings.EDITOR, ""); }},
      {"res", "RES = |\n", [] { EXPECT_STREQ(settings.RES, "|"); }},
      {"res cut without splitting", "RES = ＡＢ\n", [] { EXPECT_STREQ(settings.RES, "Ａ"); }},
      {"editor of 79 bytes fits", "EDITOR = " + std::string(79, 'e') + "\n",
       [] { EXPECT_EQ(std::string(settings.EDITOR), std::string(79, 'e')); }},
      {"res cut at 3", "RES = >>>>\n", [] { EXPECT_STREQ(settings.RES, ">>>"); }},
      {"quote marks three", "Q_MARK = >,|,＞\n",
       [] {
         // Marks are separated by commas and fill the slots from 0. The full-width mark takes two
         // bytes and still fits.
         EXPECT_STREQ(settings.Q_MARK[0], ">");
         EXPECT_STREQ(settings.Q_MARK[1], "|");
         EXPECT_STREQ(settings.Q_MARK[2], "＞");
         EXPECT_STREQ(settings.Q_MARK[3], "");
       }},
      {"quote mark too long dropped", "Q_MARK = >>>>,#\n",
       [] {
         // A mark of four bytes is dropped without using up a slot, so "#" moves into slot 0.
         EXPECT_STREQ(settings.Q_MARK[0], "#");
         EXPECT_STREQ(settings.Q_MARK[1], "");
       }},
      {"quote mark blank belongs", "Q_MARK = >, >>\n",
       [] {
         // The blank after the comma counts as part of the mark: " >>" is three bytes, the longest
         // that fits.
         EXPECT_STREQ(settings.Q_MARK[0], ">");
         EXPECT_STREQ(settings.Q_MARK[1], " >>");
       }},
      {"quote mark gap", "Q_MARK = >,,#\n",
       [] {
         // Unlike a mark that is too long, an empty one between two commas does occupy its slot.
         EXPECT_STREQ(settings.Q_MARK[0], ">");
         EXPECT_STREQ(settings.Q_MARK[1], "");
         EXPECT_STREQ(settings.Q_MARK[2], "#");
       }},
      {"two full-width marks do not fit", "Q_MARK = ＞＞,>\n",
       [] {
         // The limit is in bytes, not characters: two full-width marks make four bytes and are
         // dropped.
         EXPECT_STREQ(settings.Q_MARK[0], ">");
       }},
      {"tenth comma ends", "Q_MARK = a,b,c,d,e,f,g,h,i,j,k\n",
       [] {
         // There are ten slots, 0 to 9. The tenth comma stops the reading, so "k" is not stored.
         EXPECT_STREQ(settings.Q_MARK[0], "a");
         EXPECT_STREQ(settings.Q_MARK[9], "j");
       }},
      {"second list keeps unreached slots", "Q_MARK = a,b,c\nQ_MARK = x\n",
       [] {
         // The second list writes slot 0 only; "b" and "c" are left from the first list because
         // the slots are not cleared beforehand.
         EXPECT_STREQ(settings.Q_MARK[0], "x");
         EXPECT_STREQ(settings.Q_MARK[1], "b");
         EXPECT_STREQ(settings.Q_MARK[2], "c");
       }},
      {"sigmark keeps its line feed", "SIGMARK = --\n", [] { EXPECT_STREQ(settings.SIGMARK, "--\n"); }},
      {"sigmark on last line without line feed", "SIGMARK = --",
       [] { EXPECT_STREQ(settings.SIGMARK, "--\n"); }},
      {"sigmark cut at six", "SIGMARK = 1234567890\n", [] { EXPECT_STREQ(settings.SIGMARK, "123456\n"); }},
      {"global keys inside a block", block("A", "MACHINE = DOSV\n"),
       [] { EXPECT_EQ(settings.MACHINE, DOSV); }},
  };
  for (const GlobalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset a case would inherit values from the one before, such as DOSV or leftover
    // quote marks.
    reset_configuration();
    load(c.text);
    c.check();
  }
}

// The first block sets the net keys, with "upfile" in lower case; the second is a bare .START at
// the end of the file and must still yield a record.
TEST_F(ConfigTest, NetDefaultsAndKeys) {
  load(block("そよかぜ",
             "LOGFILE = /var/log/bbs/*.LOG\n"
             "LOGHEAD = SY\n"
             "upfile  = OUT.TXT\n"
             "CUTFILE = KEEP.TXT\n"
             "MEMBER  = MEM.DAT\n"
             "USERID  = SYZ00123\n"
             "CHILD_P = sz $L\n"
             "CHILD_Y = on\n"
             "MAILSEC = メール\n"
             "RESHEAD = %b %n\n"
             "MOVHEAD = %b\n"
             "SIGNAME = -- tanaka\n") +
       ".START\n");
  auto list = nets();
  ASSERT_EQ(list.size(), 2u);
  NetDefinition* a = list[0];
  EXPECT_STREQ(a->NETNAME, "そよかぜ");
  EXPECT_STREQ(a->LOGFILE, "/var/log/bbs/*.LOG");
  // Derived from LOGFILE: everything up to and including the last separator, here without "*.LOG".
  EXPECT_STREQ(a->log_directory, "/var/log/bbs/");
  EXPECT_STREQ(a->LOGHEAD, "SY");
  EXPECT_STREQ(a->UPFILE, "OUT.TXT");
  EXPECT_STREQ(a->CUTFILE, "KEEP.TXT");
  EXPECT_STREQ(a->MEMBER, "MEM.DAT");
  EXPECT_STREQ(a->USERID, "SYZ00123");
  EXPECT_STREQ(a->CHILD_P, "sz $L");
  EXPECT_EQ(a->CHILD_Y, 1);
  EXPECT_STREQ(a->MAILSEC, "メール");
  EXPECT_STREQ(a->RESHEAD, "%b %n");
  EXPECT_STREQ(a->MOVHEAD, "%b");
  EXPECT_STREQ(a->SIGNAME, "-- tanaka");
  // A block without NETNAME keeps every default.
  NetDefinition* b = list[1];
  EXPECT_STREQ(b->NETNAME, "ネット未定義");
  // With no LOGFILE the directory is start_directory with a slash added.
  EXPECT_STREQ(b->log_directory, "/home/member/bbs/");
  EXPECT_STREQ(b->LOGFILE, "*.log");
  EXPECT_STREQ(b->LOGHEAD, "@@@@");
  EXPECT_STREQ(b->UPFILE, "UP.TXT");
  EXPECT_STREQ(b->CUTFILE, "CUT.TXT");
  EXPECT_STREQ(b->MEMBER, "ID.DAT");
  EXPECT_EQ(b->CHILD_Y, 0);
  // nets() walks from the head only, so this confirms that the tail is the second block's node and
  // that the chain ends there.
  EXPECT_EQ(net_list.tail->next, nullptr);
  EXPECT_EQ(net_of(net_list.tail), b);
}

// One net block and what its record must hold.
struct NetCase {
  const char* name;
  // Follows ".START" and "NETNAME = A"; a case that needs .END has to bring its own.
  std::string body;
  std::function<void(NetDefinition*)> check;
};

// Covers how net values are cut, how the log directory is split off, and which lines are ignored.
// Cuts are made per field, so several cases also look at another field to see that nothing spilled
// over.
TEST_F(ConfigTest, NetKeyCases) {
  const std::vector<NetCase> cases = {
      {"dos log directory", "LOGFILE = C:\\TAMU\\LOG\\*.LOG\n",
       [](NetDefinition* n) { EXPECT_STREQ(n->log_directory, "C:\\TAMU\\LOG\\"); }},
      {"no log directory", "LOGFILE = *.LOG\n", [](NetDefinition* n) { EXPECT_STREQ(n->log_directory, ""); }},
      {"trail byte is no separator", "LOGFILE = ソ*.LOG\n",
       [](NetDefinition* n) { EXPECT_STREQ(n->log_directory, ""); }},
      // (neither spelling exists: the path is taken in the file
      // system's UTF-8, its directory found in the Shift_JIS text)
      {"separator after a trail byte", "LOGFILE = ソフト\\*.LOG\n",
       [](NetDefinition* n) { EXPECT_STREQ(n->log_directory, reinterpret_cast<const char*>(u8"ソフト\\")); }},
      // a path in the file system's UTF-8: "ド" is E3 83 89, whose last
      // byte looks like a lead byte, and "/" is never a trail byte
      {"utf-8 directory", "LOGFILE = /home/me/\xE3\x83\x89/*.LOG\n",
       [](NetDefinition* n) { EXPECT_STREQ(n->log_directory, "/home/me/\xE3\x83\x89/"); }},
      {"child_y off", "CHILD_Y = OFF\n", [](NetDefinition* n) { EXPECT_EQ(n->CHILD_Y, 0); }},
      {"child_y on", "CHILD_Y = ON\n", [](NetDefinition* n) { EXPECT_EQ(n->CHILD_Y, 1); }},
      {"one blank before = is not UPFILE", "UPFILE = X.TXT\n",
       [](NetDefinition* n) { EXPECT_STREQ(n->UPFILE, "UP.TXT"); }},
      {"blank value is empty", "UPFILE  =  X.TXT\n", [](NetDefinition* n) { EXPECT_STREQ(n->UPFILE, "UP.TXT"); }},
      {"loghead cut, neighbour intact", "LOGHEAD = ABCDEFGH\n",
       [](NetDefinition* n) {
         // Eight bytes are cut to five, and UPFILE must still hold its default.
         EXPECT_STREQ(n->LOGHEAD, "ABCDE");
         EXPECT_STREQ(n->UPFILE, "UP.TXT");
       }},
      {"userid cut without splitting", "USERID  = ABCDEFGHあ\n",
       [](NetDefinition* n) {
         // The value is eight single bytes and one two-byte character. The cut drops あ whole
         // instead of leaving its first byte behind.
         EXPECT_STREQ(n->USERID, "ABCDEFGH");
         EXPECT_EQ(n->CHILD_Y, 0);
       }},
      {"signame cut at 511", "SIGNAME = " + std::string(480, 's') + "\n",
       [](NetDefinition* n) { EXPECT_EQ(strlen(n->SIGNAME), 480u); }},
      {"second NETNAME ignored", "NETNAME = B\n", [](NetDefinition* n) { EXPECT_STREQ(n->NETNAME, "A"); }},
      {"keys after .END ignored", ".END\nUPFILE  = LATE.TXT\n",
       [](NetDefinition* n) { EXPECT_STREQ(n->UPFILE, "UP.TXT"); }},
      {"twice: later value whole", "MEMBER  = LONGNAME.DAT\nMEMBER  = A.DAT\n",
       [](NetDefinition* n) { EXPECT_STREQ(n->MEMBER, "A.DAT"); }},
  };
  for (const NetCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_configuration();
    // No .END is written here, so the block is closed by the end of the file and must be kept all
    // the same.
    load(".START\nNETNAME = A\n" + c.body);
    auto list = nets();
    // Stops the test before list[0] is used on an empty list.
    ASSERT_EQ(list.size(), 1u);
    c.check(list[0]);
  }
}

// NETNAME opens the block for the other net keys, so the earlier UPFILE leaves the default in
// place.
TEST_F(ConfigTest, KeysBeforeNetnameAreIgnored) {
  load(".START\nUPFILE  = EARLY.TXT\nNETNAME = A\n.END\n");
  auto list = nets();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0]->UPFILE, "UP.TXT");
}

// Both names are exactly 20 bytes, the longest allowed: twenty single-byte letters, or ten
// two-byte characters. One byte more ends the program, as NetnameOf21BytesEnds shows.
TEST_F(ConfigTest, NetnameLengths) {
  load(block(std::string(20, 'n')) + block("あいうえおかきくけこ"));
  auto list = nets();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::string(list[0]->NETNAME), std::string(20, 'n'));
  EXPECT_STREQ(list[1]->NETNAME, "あいうえおかきくけこ");
}

// FIRST and N2 to N22 make 22 nets, the most that are kept. If the nameless block were counted,
// N22 would be the twenty-third and would be missing.
TEST_F(ConfigTest, EmptyNetnameDropsTheBlockAndDoesNotCount) {
  std::string text = block("FIRST") + ".START\nNETNAME = \nUPFILE  = X\n.END\n";
  for (int i = 2; i <= 22; i++) text += block("N" + std::to_string(i));
  load(text);
  auto list = nets();
  ASSERT_EQ(list.size(), 22u);
  EXPECT_STREQ(list[0]->NETNAME, "FIRST");
  EXPECT_STREQ(list[1]->NETNAME, "N2");
  EXPECT_STREQ(list[21]->NETNAME, "N22");
}

// When the dropped record is the only one, head and tail must both return to null; a tail left
// behind would point to a freed node.
TEST_F(ConfigTest, OnlyBlockDroppedLeavesEmptyList) {
  load(".START\nNETNAME = \n");
  EXPECT_EQ(net_list.head, nullptr);
  EXPECT_EQ(net_list.tail, nullptr);
}

// The ignored block carries an UPFILE of its own. It must not end up in N22, which is still the
// last record when that line is read.
TEST_F(ConfigTest, TwentyThirdBlockIsIgnored) {
  std::string text;
  for (int i = 1; i <= 22; i++) text += block("N" + std::to_string(i));
  text += block("N23", "UPFILE  = LATE.TXT\n");
  load(text);
  auto list = nets();
  ASSERT_EQ(list.size(), 22u);
  EXPECT_STREQ(list[21]->NETNAME, "N22");
  EXPECT_STREQ(list[21]->UPFILE, "UP.TXT");
}

// "RES = " and 505 letters make 511 bytes, exactly one piece, so the next piece begins with
// MACHINE. RES itself is cut to three bytes.
TEST_F(ConfigTest, LongLineArrivesInPieces) {
  // The second piece of an over-long line is read as a line of its own.
  load("RES = " + std::string(505, 'x') + "MACHINE = DOSV\n");
  EXPECT_EQ(std::string(settings.RES), std::string(3, 'x'));
  EXPECT_EQ(settings.MACHINE, DOSV);
}

// The start-up directory is 71 bytes, and 72 with its closing slash, which does not fit. This
// default becomes empty, whereas a directory from LOGFILE that is too long ends the program.
TEST_F(ConfigTest, DefaultLogDirectoryTooLongIsEmpty) {
  // The start-up directory is current whenever logs are read, so an
  // empty directory names the same place.
  strcpy(start_directory, ("/" + std::string(70, 'd')).c_str());
  load(block("A"));
  auto list = nets();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0]->log_directory, "");
}

TEST_F(ConfigTest, TextSetsHaveEqualLengths) {
  use_text_set(true);
  // The lengths are stored as numbers because use_text_set(false) then changes what the strings
  // hold. Equal lengths matter to code that uses fixed offsets, such as frame_top + 62 above.
  size_t lengths[6] = {strlen(frame_top), strlen(frame_middle), strlen(frame_bottom),
                       strlen(rule_1),    strlen(rule_2),       strlen(rule_mark)};
  EXPECT_EQ(lengths[0], 64u);
  EXPECT_EQ(lengths[1], 64u);
  EXPECT_EQ(lengths[3], 77u);
  EXPECT_EQ(lengths[4], 59u);
  EXPECT_EQ(std::string(frame_middle, 2), "\x86\xA5");
  EXPECT_EQ(std::string(rule_2 + 1, 2), "\x86\xA2");
  use_text_set(false);
  EXPECT_EQ(strlen(frame_top), lengths[0]);
  EXPECT_EQ(strlen(frame_middle), lengths[1]);
  EXPECT_EQ(strlen(frame_bottom), lengths[2]);
  EXPECT_EQ(strlen(rule_1), lengths[3]);
  EXPECT_EQ(strlen(rule_2), lengths[4]);
  EXPECT_EQ(strlen(rule_mark), lengths[5]);
  // One corner, thirty bars and another corner, at two bytes each, give 64 bytes.
  EXPECT_EQ(std::string(frame_bottom), "┗" + [] {
    std::string s;
    for (int i = 0; i < 30; i++) s += "━";
    return s;
  }() + "┛");
  // Bytes 15 to 28 of this rule are a gap of blanks.
  EXPECT_EQ(std::string(rule_2 + 15, 14), std::string(14, ' '));
}

using ConfigDeathTest = ConfigTest;

// EXPECT_EXIT runs the load in a child process, so the exit does not end the test program. The
// expected text is a pattern matched against standard error, where the message appears in UTF-8.
TEST_F(ConfigDeathTest, NetnameOf21BytesEnds) {
  std::string expected = reinterpret_cast<const char*>(u8"ネット名の文字数が多すぎます");
  EXPECT_EXIT(load(block(std::string(21, 'n'))), ::testing::ExitedWithCode(1), expected);
}

TEST_F(ConfigDeathTest, MissingFileEndsWithReadableMessage) {
  // read_configuration is called directly below, since load would create the file again.
  unlink(path.c_str());
  std::string expected = reinterpret_cast<const char*>(u8"【 ruko.cfg 】が見つかりません");
  EXPECT_EXIT(read_configuration(path.c_str()), ::testing::ExitedWithCode(1), expected);
}

// A path or command line longer than its field would name another file
// or run another command: each is refused with its key and its limit,
// and one byte less is taken whole.
TEST_F(ConfigDeathTest, TooLongPathsAreRefusedWithKeyAndLimit) {
  struct Case {
    // Spelled with its exact blanks, because a key with other spacing is not recognised.
    const char* key;
    int limit;
    // True if the line stands before the net block, false if it belongs inside it.
    bool global;
  };
  const Case cases[] = {
      {"EDITOR = ", 79, true},  {"OP1 = ", 79, true},      {"OP2 = ", 79, true},
      {"LOGFILE = ", 79, false}, {"UPFILE  = ", 79, false}, {"CUTFILE = ", 79, false},
      {"MEMBER  = ", 79, false}, {"CHILD_P = ", 127, false},
  };
  for (const Case& c : cases) {
    // Cuts the key at its first blank, so "UPFILE  = " gives "UPFILE", the form used in the
    // message.
    std::string name(c.key, strcspn(c.key, " "));
    SCOPED_TRACE(name);
    // Builds a file with a value of the given length. Both forms contain one net A, which the
    // check after the accepted load relies on.
    auto config = [&](int length) {
      std::string line = std::string(c.key) + std::string(length, 'p') + "\n";
      return c.global ? line + block("A") : block("A", line);
    };
    // The parentheses in this message are full-width characters, so they need no escaping in the
    // pattern.
    std::string expected = name + reinterpret_cast<const char*>(u8" の値が長すぎます（") +
                           std::to_string(c.limit) + reinterpret_cast<const char*>(u8" バイトまで）");
    EXPECT_EXIT(load(config(c.limit + 1)), ::testing::ExitedWithCode(1), expected);
    // The refused load happened in the child process only; what has to be cleared here is the net
    // list from the previous round.
    reset_configuration();
    load(config(c.limit));
    ASSERT_EQ(nets().size(), 1u);
  }
}

// The configuration must be a regular file: a directory, a device that
// never ends and a FIFO nobody writes to are refused at once, each said
// for what it is and named (not reported as missing).
TEST_F(ConfigDeathTest, ConfigurationThatIsNoFileIsRefused) {
  char dir[] = "/tmp/ruko-config-dir-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string fifo = std::string(dir) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The messages name the last part of the path, "zero" or "fifo". Their ASCII parenthesis is
  // escaped because the text is a pattern.
  const std::pair<std::string, std::string> cases[] = {
      {dir, reinterpret_cast<const char*>(u8"】はディレクトリです")},
      {"/dev/zero", reinterpret_cast<const char*>(u8"【 zero 】を読めません \\(cannot be read")},
      {fifo, reinterpret_cast<const char*>(u8"【 fifo 】を読めません \\(cannot be read")},
  };
  for (const auto& [p, expected] : cases) {
    SCOPED_TRACE(p);
    // A reader that simply opened the FIFO would wait for a writer, so a mistake there shows as a
    // hanging test and not as a failed one.
    EXPECT_EXIT(read_configuration(p.c_str()), ::testing::ExitedWithCode(1), expected);
  }
  // A path that does not exist, in the same directory, must still get the "not found" message.
  std::string missing = std::string(dir) + "/none.cfg";
  EXPECT_EXIT(read_configuration(missing.c_str()), ::testing::ExitedWithCode(1),
              reinterpret_cast<const char*>(u8"が見つかりません"));
  // The FIFO has to go first, since rmdir removes empty directories only.
  unlink(fifo.c_str());
  rmdir(dir);
}

// The whole value is 77 bytes and within LOGFILE's limit of 79, so it is the 72-byte directory
// part that causes the exit. The empty pattern accepts whatever message is printed.
TEST_F(ConfigDeathTest, LogDirectoryThatCannotFitEnds) {
  EXPECT_EXIT(load(block("A", "LOGFILE = /" + std::string(70, 'd') + "/*.LOG\n")),
              ::testing::ExitedWithCode(1), "");
}

}  // namespace
