// Capture logs saved as UTF-8 read as their Shift_JIS equivalent.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/codeset.h"
#include "platform/dosfile.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

void put(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Every line dos_getline hands out, joined.
std::string read_log(const std::string& path) {
  DosFile* f = dos_open_log(path.c_str());
  EXPECT_NE(f, nullptr);
  if (!f) return "";
  std::string text;
  int length = 0;
  while (const char* line = dos_getline(f, &length)) text.append(line, static_cast<size_t>(length));
  dos_close(f);
  return text;
}

std::string to_utf8(const std::string& sjis) { return sjis_to_codeset(sjis, "UTF-8"); }

// A log long enough to cross several buffer fills, with double-byte
// characters at every offset, escape sequences and host lines.
std::string long_sjis_log() {
  std::string text;
  for (int i = 0; i < 6000; i++) {
    text += "\x1b[0m" + std::string(static_cast<size_t>(i % 7), 'x') + "ｾｸｼｮﾝ名 : 雑談ボード (#005)";
    text += " 送信者  : ABC123 [たろう] " + std::to_string(i) + "\r\n";
  }
  return text;
}

struct LogCase {
  const char* name;
  std::string stored;    // the file's bytes
  std::string expected;  // what the parser is to read (LF line ends)
};

TEST(DosFileLog, Utf8LogsAreReadAsShiftJis) {
  ScratchDir dir("utf8log");
  std::string sjis = long_sjis_log();
  std::string sjis_lf;
  for (char c : sjis)
    if (c != '\r') sjis_lf += c;
  const LogCase cases[] = {
      {"Shift_JIS as it is", sjis, sjis_lf},
      {"UTF-8 converted across buffer fills", to_utf8(sjis), sjis_lf},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + to_utf8("あ\r\n"), "あ\n"},
      {"no Shift_JIS form: geta", to_utf8("A") + "\xF0\x9F\x98\x80" + to_utf8("い\r\n"), "A〓い\n"},
      {"a broken byte after the first 64 KB", to_utf8(sjis) + "\xFF" + "\r\n", sjis_lf + "〓\n"},
      {"ASCII only", "ATZ\r\nOK\r\n", "ATZ\nOK\n"},
      {"mixed: Shift_JIS", to_utf8("あ\r\n") + "い\r\n", to_utf8("あ\n") + "い\n"},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.at("SOYO.LOG");
    put(path, c.stored);
    std::string got = read_log(path);
    EXPECT_EQ(got.size(), c.expected.size());
    EXPECT_TRUE(got == c.expected);
  }
}

}  // namespace
