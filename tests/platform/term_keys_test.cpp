// Terminal key decoding and the per-machine key tables.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/term_internal.h"

namespace {

// Sets *used to the number of bytes consumed, where 0 asks for more input. Passing complete as
// true says that nothing more will follow, so the decoder has to settle for what it has.
TermKey decode(const std::string& bytes, bool complete, int* used) {
  TermKey k{};
  *used = decode_term_key(reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<int>(bytes.size()), complete, &k);
  return k;
}

TEST(TermKeyDecode, Sequences) {
  // The modifier parameter is 1 plus a sum of shift 1, alt 2 and ctrl 4. So 2 is shift, 3 is alt,
  // 5 is ctrl, and 6 is 1 + 1 + 4, shift with ctrl.
  struct Case {
    const char* bytes;
    TermKeyName name;
    uint8_t mods;
    uint8_t fkey;
  } cases[] = {
      {"\x1b[A", TK_UP, 0, 0},
      {"\x1b[B", TK_DOWN, 0, 0},
      {"\x1b[C", TK_RIGHT, 0, 0},
      {"\x1b[D", TK_LEFT, 0, 0},
      {"\x1bOA", TK_UP, 0, 0},
      {"\x1b[1;2A", TK_UP, TM_SHIFT, 0},
      {"\x1b[1;5A", TK_UP, TM_CTRL, 0},
      {"\x1b[1;6A", TK_UP, TM_SHIFT | TM_CTRL, 0},
      {"\x1b[1;3B", TK_DOWN, TM_ALT, 0},
      {"\x1b[a", TK_UP, TM_SHIFT, 0},
      {"\x1b[5~", TK_PAGE_UP, 0, 0},
      {"\x1b[6~", TK_PAGE_DOWN, 0, 0},
      {"\x1b[5;2~", TK_PAGE_UP, TM_SHIFT, 0},
      {"\x1b[6$", TK_PAGE_DOWN, TM_SHIFT, 0},
      {"\x1b[H", TK_HOME, 0, 0},
      {"\x1b[1~", TK_HOME, 0, 0},
      {"\x1bOH", TK_HOME, 0, 0},
      {"\x1b[F", TK_END, 0, 0},
      {"\x1b[4~", TK_END, 0, 0},
      {"\x1b[2~", TK_INSERT, 0, 0},
      {"\x1b[3~", TK_DELETE, 0, 0},
      {"\x1bOP", TK_FUNCTION, 0, 1},
      {"\x1b[11~", TK_FUNCTION, 0, 1},
      {"\x1b[15~", TK_FUNCTION, 0, 5},
      {"\x1b[21~", TK_FUNCTION, 0, 10},
      {"\x1b[24~", TK_FUNCTION, 0, 12},
      {"\x1b[[C", TK_FUNCTION, 0, 3},
      {"\x1b[200~", TK_NONE, 0, 0},
      {"\x1b[M", TK_NONE, 0, 0},
  };
  for (const Case& c : cases) {
    int used;
    TermKey k = decode(c.bytes, false, &used);
    std::string b = c.bytes;
    // Sequences that name no key must be consumed whole too; otherwise the tail of ESC[200~ would
    // come back as typed characters.
    EXPECT_EQ(used, static_cast<int>(b.size())) << b.substr(1);
    EXPECT_EQ(k.name, c.name) << b.substr(1);
    EXPECT_EQ(k.mods, c.mods) << b.substr(1);
    if (c.name == TK_FUNCTION) { EXPECT_EQ(k.fkey, c.fkey) << b.substr(1); }
  }
}

TEST(TermKeyDecode, CharactersAndBytes) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  // used counts terminal bytes and count the Shift_JIS bytes produced: あ takes three bytes in and
  // gives two out, ｱ takes three and gives one.
  struct Case {
    std::string bytes;
    int used;
    int count;
    uint8_t b0, b1;
  } cases[] = {
      {"a", 1, 1, 'a', 0},
      {"Q", 1, 1, 'Q', 0},
      {"\r", 1, 1, 0x0D, 0},
      {"\x7f", 1, 1, 0x08, 0},  // the BS key of most terminals
      {"\x08", 1, 1, 0x08, 0},
      {"\x03", 1, 1, 0x03, 0},  // Ctrl-C is only a byte
      {"\xe3\x81\x82", 3, 2, 0x82, 0xA0},  // あ
      {"\xef\xbd\xb1", 3, 1, 0xB1, 0},     // ｱ
      {"\x1bx", 1, 1, 0x1B, 0},            // ESC, then x on its own
  };
  for (const Case& c : cases) {
    int used;
    TermKey k = decode(c.bytes, false, &used);
    EXPECT_EQ(used, c.used);
    // Fatal, because the count and bytes checked next have meaning only for a character.
    ASSERT_EQ(k.name, TK_CHAR);
    EXPECT_EQ(k.count, c.count);
    EXPECT_EQ(k.bytes[0], c.b0);
    if (c.count == 2) { EXPECT_EQ(k.bytes[1], c.b1); }
  }
}

TEST(TermKeyDecode, UnfinishedInput) {
  int used;
  // Each of these is the start of something longer, so nothing may be consumed until the rest
  // arrives.
  for (const char* part : {"\x1b", "\x1b[", "\x1b[1;2", "\x1bO", "\xe3\x81"}) {
    decode(part, false, &used);
    EXPECT_EQ(used, 0) << "more may follow";
  }
  // ESC is both a key and the start of every sequence; only the end of input tells them apart.
  TermKey k = decode("\x1b", true, &used);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(k.name, TK_CHAR);
  EXPECT_EQ(k.bytes[0], 0x1B) << "a lone ESC is the ESC key";
  // With no final letter coming, all five bytes are dropped together, so that 1;2 is not read as
  // typing.
  k = decode("\x1b[1;2", true, &used);
  EXPECT_EQ(used, 5);
  EXPECT_EQ(k.name, TK_NONE);
  k = decode("\xff", false, &used);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(k.name, TK_NONE);
  // Only the 0xE3 goes, leaving the a to be decoded by the next call. The literal is split because
  // a is a hex digit.
  k = decode("\xe3" "a", false, &used);
  EXPECT_EQ(used, 1) << "a broken UTF-8 character drops only its start";
  EXPECT_EQ(k.name, TK_NONE);
  // These 102 bytes never reach a final letter. Answering 0 each time would hold up all later
  // input.
  std::string endless = "\x1b[" + std::string(100, '1');
  k = decode(endless, false, &used);
  EXPECT_GT(used, 0) << "an endless sequence is dropped, not waited for";
}

// ---- From a terminal key to the code get_key returns, per machine ----

TermKey key(TermKeyName name, uint8_t mods = 0, uint8_t fkey = 0) {
  // The trailing zeros are count and bytes, which stay empty for a key that is no character.
  return TermKey{name, mods, fkey, 0, {0, 0}};
}
TermKey chars(uint8_t b0) { return TermKey{TK_CHAR, 0, 0, 1, {b0, 0}}; }

// The codes the keystrokes of one key give (0 = no code: PC98 keeps
// polling, the machine has no such key).
std::vector<int> pc98_codes(const TermKey& k) {
  // Two strokes are enough for one key: a kanji gives one for each of its bytes.
  Pc98Stroke s[2];
  std::vector<int> out;
  for (int i = 0, n = pc98_strokes(k, s); i < n; i++) out.push_back(pc98_key_code(s[i]));
  return out;
}
std::vector<int> fm_codes(const TermKey& k) {
  FmStroke s[2];
  std::vector<int> out;
  // A key this machine lacks gives no strokes, so the loop does not run and the list stays empty,
  // unlike a stroke whose code is 0.
  for (int i = 0, n = fm_strokes(k, s); i < n; i++) out.push_back(fm_key_code(s[i]));
  return out;
}
std::vector<int> dosv_codes(const TermKey& k) {
  DosvStroke s[2];
  std::vector<int> out;
  // Special keys arrive as two strokes, a zero and then a scan code. The first returns -1 and sets
  // pending, the second uses and clears it, so the two leave a single code in the list.
  bool pending = false;
  for (int i = 0, n = dosv_strokes(k, s); i < n; i++) {
    int c = dosv_key_code(pending, s[i]);
    if (c >= 0) out.push_back(c);
  }
  // A flag left set would make the next ordinary character be read as a scan code.
  EXPECT_FALSE(pending);
  return out;
}

// The three lists hold the expected codes in order. An empty list means that no stroke was sent,
// {0} that one was sent but carries no code, and two entries are the bytes of a kanji.
struct KeyCase {
  const char* what;
  TermKey key;
  std::vector<int> pc98, fm, dosv;
};

TEST(MachineKeys, TablePerKind) {
  // A shifted arrow has 0xF0 in its high byte above the plain code, 0xFC becoming 0xF0FC. Letters
  // come back in small form on all three machines, while katakana and kanji bytes pass unchanged.
  const KeyCase cases[] = {
      {"up", key(TK_UP), {0xFC}, {0xFC}, {0xFC}},
      {"down", key(TK_DOWN), {0xFD}, {0xFD}, {0xFD}},
      {"left", key(TK_LEFT), {0xFB}, {0xFB}, {0xFB}},
      {"right", key(TK_RIGHT), {0xFA}, {0xFA}, {0xFA}},
      {"page up", key(TK_PAGE_UP), {0xFE}, {0xFE}, {0xFE}},
      {"page down", key(TK_PAGE_DOWN), {0xFF}, {0xFF}, {0xFF}},
      {"shift up", key(TK_UP, TM_SHIFT), {0xF0FC}, {0xF0FC}, {0xF0FC}},
      {"shift down", key(TK_DOWN, TM_SHIFT), {0xF0FD}, {0xF0FD}, {0xF0FD}},
      {"shift left", key(TK_LEFT, TM_SHIFT), {0xF0FB}, {0xF0FB}, {0xF0FB}},
      {"shift right", key(TK_RIGHT, TM_SHIFT), {0xF0FA}, {0xF0FA}, {0xF0FA}},
      // PC98: only SHIFT alone makes the SHIFT arrow; FM returns the raw
      // control character with CTRL; DOSV CTRL arrows are other keys.
      {"shift ctrl up", key(TK_UP, TM_SHIFT | TM_CTRL), {0xFC}, {0x1E}, {0}},
      {"ctrl up", key(TK_UP, TM_CTRL), {0xFC}, {0x1E}, {0}},
      {"alt up", key(TK_UP, TM_ALT), {0xFC}, {0xFC}, {0}},
            // FM knows no SHIFT roll keys: their raw character comes back
      {"shift page up", key(TK_PAGE_UP, TM_SHIFT), {0xFE}, {0x16}, {0}},
      {"shift page down", key(TK_PAGE_DOWN, TM_SHIFT), {0xFF}, {0x17}, {0}},
      {"home", key(TK_HOME), {0}, {}, {0}},
      {"end", key(TK_END), {0}, {}, {0}},
      {"insert", key(TK_INSERT), {0}, {}, {0}},
      {"delete", key(TK_DELETE), {0x7F}, {0x7F}, {0}},
      {"f1", key(TK_FUNCTION, 0, 1), {0}, {}, {0}},
      {"f12", key(TK_FUNCTION, 0, 12), {0}, {}, {0}},
      {"esc", chars(0x1B), {0x1B}, {0x1B}, {0x1B}},
      {"return", chars(0x0D), {0x0D}, {0x0D}, {0x0D}},
      {"bs", chars(0x08), {0x08}, {0x08}, {0x08}},
      {"tab", chars(0x09), {0x09}, {0x09}, {0x09}},
      {"space", chars(0x20), {0x20}, {0x20}, {0x20}},
      {"capital", chars('Y'), {'y'}, {'y'}, {'y'}},
      {"small", chars('q'), {'q'}, {'q'}, {'q'}},
      {"digit", chars('8'), {'8'}, {'8'}, {'8'}},
      {"katakana", chars(0xB1), {0xB1}, {0xB1}, {0xB1}},
      {"katakana end", chars(0xDF), {0xDF}, {0xDF}, {0xDF}},
      {"ctrl-backslash", chars(0x1C), {0x1C}, {0x1C}, {0x1C}},
      {"ctrl-c", chars(0x03), {0x03}, {0x03}, {0x03}},
      {"kanji", TermKey{TK_CHAR, 0, 0, 2, {0x88, 0x9F}}, {0x88, 0x9F}, {0x88, 0x9F}, {0x88, 0x9F}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(pc98_codes(c.key), c.pc98) << "PC98 " << c.what;
    EXPECT_EQ(fm_codes(c.key), c.fm) << "FM " << c.what;
    EXPECT_EQ(dosv_codes(c.key), c.dosv) << "DOSV " << c.what;
  }
}

TEST(MachineKeys, Pc98StatusRule) {
  // Only a status of exactly 0x01 makes the shifted arrow: with 0x11, 0x09 or 0x02 the plain code
  // comes back. Scan 0x36 gives 0x00FE even with 0x01, and scan 0 gives ESC although its character
  // is 0.
  struct Case {
    Pc98Stroke s;
    uint16_t code;
  } cases[] = {
      {{0x01, 0x3A, 0}, 0xF0FC}, {{0x11, 0x3A, 0}, 0x00FC}, {{0x09, 0x3D, 0}, 0x00FD},
      {{0x01, 0x36, 0}, 0x00FE}, {{0x00, 0x00, 0}, 0x001B}, {{0x01, 0x00, 0}, 0x001B},
      {{0x00, 0x62, 0}, 0x0000}, {{0x01, 0x1E, 'A'}, 'a'},  {{0x02, 0x3A, 0}, 0x00FC},
      {{0x10, 0x2E, 0x03}, 0x03},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc98_key_code(c.s), c.code)
        << std::hex << int(c.s.status) << " " << int(c.s.scan) << " " << int(c.s.ch);
}

TEST(MachineKeys, DosvShiftStateRule) {
  // Either of the bits 0x01 and 0x02, or both, makes the shifted arrow, and 0x10 beside them
  // changes nothing. Bit 0x04 turns the arrow into 0, as 0x01 does with scan 0x49.
  struct Case {
    uint8_t state, scan;
    int code;
  } cases[] = {
      {0x01, 0x48, 0xF0FC}, {0x02, 0x48, 0xF0FC}, {0x03, 0x50, 0xF0FD}, {0x01, 0x4B, 0xF0FB},
      {0x11, 0x4D, 0xF0FA}, {0x00, 0x49, 0xFE},   {0x01, 0x49, 0},      {0x04, 0x48, 0},
      {0x00, 0x47, 0},      {0x00, 0x3B, 0},
  };
  for (const Case& c : cases) {
    bool pending = false;
    // The zero stroke yields no key yet, whatever the state; the code is decided by the stroke
    // after it.
    EXPECT_EQ(dosv_key_code(pending, DosvStroke{c.state, 0}), -1);
    EXPECT_TRUE(pending);
    EXPECT_EQ(dosv_key_code(pending, DosvStroke{c.state, c.scan}), c.code)
        << std::hex << int(c.state) << " " << int(c.scan);
    EXPECT_FALSE(pending);
  }
  bool pending = false;
  // The letter H has the value 0x48, the same as the scan code of the up arrow. Only pending tells
  // them apart, so here, with no zero before it, it is a letter.
  EXPECT_EQ(dosv_key_code(pending, DosvStroke{0x00, 'H'}), 'h') << "an ordinary H";
}

TEST(MachineKeys, FmShiftBits) {
  // Bit 0x04 alone gives the shifted arrow; with 0x10 added the control character 0x1E comes back
  // raw.
  EXPECT_EQ(fm_key_code(FmStroke{0x04, 0x1E}), 0xF0FC);
  EXPECT_EQ(fm_key_code(FmStroke{0x14, 0x1E}), 0x1E);
  EXPECT_EQ(fm_key_code(FmStroke{0x01, 0x1E}), 0xFC) << "other bits do not count";
  EXPECT_EQ(fm_key_code(FmStroke{0x00, 0x16}), 0xFE);
  // 0x16 has no shifted form, so with 0x04 it too is returned raw instead of as 0xFE.
  EXPECT_EQ(fm_key_code(FmStroke{0x04, 0x16}), 0x16);
  EXPECT_EQ(fm_key_code(FmStroke{0x04, 'Z'}), 'z');
}

}  // namespace
