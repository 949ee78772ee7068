// Text through the editor keeps its bytes: the duplicate codes of
// Shift_JIS, line ends, an editor that saves Shift_JIS, broken text.
#include <unistd.h>
#include <iconv.h>
#include <sys/stat.h>

#include "compose/editor.h"
#include "compose/sjis_dupes.h"
#include "compose_fixture.h"
#include "platform/dosfile.h"

namespace {

class EditorBytes : public ComposeTest {};

// What iconv's CP932 makes of bytes: UTF-32 units, or "" when it
// refuses them.
std::string iconv_bytes(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(64, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || il != 0) return "";
  out.resize(out.size() - ol);
  return out;
}

std::string code_bytes(unsigned code) {
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Every double-byte code iconv's CP932 decodes.
std::vector<unsigned> valid_double_codes() {
  std::vector<unsigned> codes;
  for (unsigned lead = 0x81; lead <= 0xFC; lead++) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; trail++) {
      if (trail == 0x7F) continue;
      unsigned code = lead << 8 | trail;
      if (iconv_bytes("UTF-32LE", "CP932", code_bytes(code)).size() == 4)
        codes.push_back(code);
    }
  }
  return codes;
}

// A stored edit text (CR LF) holding every valid double-byte code and
// every half-width katakana, 40 characters a line.
std::string every_code_text() {
  std::string text, line;
  int n = 0;
  auto add = [&](const std::string& bytes) {
    line += bytes;
    if (++n % 40 == 0) {
      text += line + "\r\n";
      line.clear();
    }
  };
  for (unsigned code : valid_double_codes()) add(code_bytes(code));
  for (unsigned kana = 0xA1; kana <= 0xDF; kana++)
    add(std::string(1, static_cast<char>(kana)));
  return text + line + "\r\n";
}

TEST_F(EditorBytes, DuplicateTableIsWhatIconvDoes) {
  std::vector<unsigned> codes = valid_double_codes();
  EXPECT_EQ(codes.size(), 9604u);
  EXPECT_EQ(static_cast<int>(codes.size()), sjis_valid_double_codes());
  size_t count = 0;
  const SjisDuplicate* table = sjis_duplicates(&count);
  std::vector<std::pair<unsigned, unsigned>> found, listed;
  for (unsigned code : codes) {
    std::string wide = iconv_bytes("UTF-32LE", "CP932", code_bytes(code));
    std::string back = iconv_bytes("CP932", "UTF-32LE", wide);
    ASSERT_EQ(back.size(), 2u) << std::hex << code;
    unsigned value = static_cast<unsigned char>(back[0]) << 8 |
                     static_cast<unsigned char>(back[1]);
    if (value != code) found.push_back({code, value});
  }
  for (size_t i = 0; i < count; i++) listed.push_back({table[i].code, table[i].canonical});
  EXPECT_EQ(found.size(), 398u);
  EXPECT_EQ(listed, found);
}

TEST_F(EditorBytes, EveryCodeComesBackByteIdenticalFromAnUntouchedEdit) {
  std::string stored = every_code_text();
  for (const char* codeset : {"UTF-8", "", "EUC-JP"}) {
    for (MachineType kind : {PC98, FM, DOSV, OTHER}) {
      EditOrigin origin;
      std::string shown = sjis_to_editor_text(stored, codeset, &origin);
      EXPECT_EQ(shown.find('\r'), std::string::npos) << codeset;
      TakenText back = editor_text_to_sjis(shown, codeset, &origin, kind);
      EXPECT_EQ(back.broken_line, 0) << codeset;
      EXPECT_EQ(back.replaced, 0) << codeset;
      EXPECT_TRUE(back.sjis == stored) << codeset << " kind " << kind;
    }
  }
}

TEST_F(EditorBytes, EveryCodeSurvivesTheEditorRunAndAnEditorThatSavesShiftJis) {
  std::string stored = every_code_text();
  settings.MACHINE = PC98;
  std::string sed = path("editor/");
  editor_texts({});
  put_file(path("editor/1.sed"), "");          // saved unchanged
  put_file(path("editor/2.sed"), "");          // saved in Shift_JIS
  put_file(path("editor/2.sjis"), "");
  for (int run = 1; run <= 2; run++) {
    put_file(edit_text_path(), stored);
    EXPECT_NE(run_editor(edit_text_path(), " ", -1), -1);
    EXPECT_EQ(file_bytes(path("seen")).find('\r'), std::string::npos);
    EXPECT_TRUE(file_bytes(edit_text_path()) == stored) << "run " << run;
  }
  EXPECT_EQ(editor_runs(), 2);
}

struct TypedCase {
  const char* name;
  char32_t character;
  unsigned nec;  // PC98 and FM
  unsigned ibm;  // DOSV and OTHER
};

// Characters the member types anew, and the code each machine kind gets.
const TypedCase kTyped[] = {
    {"kanji of both extension sets", 0x7E8A, 0xED40, 0xFA5C},   // 纊
    {"kanji of both extension sets", 0x891C, 0xED41, 0xFA5D},   // 褜
    {"last NEC-selected kanji", 0x9ED1, 0xEEEC, 0xFC4B},        // 黑
    {"kanji in a later IBM row", 0x9AD9, 0xEEE0, 0xFBFC},       // 髙
    {"small roman numeral", 0x2170, 0xEEEF, 0xFA40},            // ⅰ
    {"broken bar", 0xFFE4, 0xEEFA, 0xFA55},                     // ￤
    {"full-width apostrophe", 0xFF07, 0xEEFB, 0xFA56},          // ＇
    {"full-width quotation mark", 0xFF02, 0xEEFC, 0xFA57},      // ＂
    {"row 13 symbol JIS has", 0x2252, 0x81E0, 0x81E0},          // ≒
    {"row 13 symbol JIS has", 0x2235, 0x81E6, 0x81E6},          // ∵
    {"not sign", 0xFFE2, 0x81CA, 0x81CA},                       // ￢
    {"row 13 symbol only in row 13", 0x2460, 0x8740, 0x8740},   // ①
    {"roman numeral of row 13", 0x2160, 0x8754, 0x8754},        // Ⅰ
    {"row 13 company mark", 0x3231, 0x878A, 0x878A},            // ㈱
    {"JIS kanji", 0x6F22, 0x8ABF, 0x8ABF},                      // 漢
};

TEST_F(EditorBytes, NewlyTypedCharactersGetTheMachineKindsCode) {
  for (const TypedCase& c : kTyped) {
    char32_t one[2] = {c.character, 0};
    std::string utf32(reinterpret_cast<const char*>(one), 4);
    std::string utf8 = iconv_bytes("UTF-8", "UTF-32LE", utf32);
    ASSERT_FALSE(utf8.empty()) << c.name;
    for (MachineType kind : {PC98, FM, DOSV, OTHER}) {
      unsigned want = kind == PC98 || kind == FM ? c.nec : c.ibm;
      TakenText t = editor_text_to_sjis(utf8 + "\n", "UTF-8", nullptr, kind);
      EXPECT_EQ(t.sjis, code_bytes(want) + "\r\n")
          << c.name << " U+" << std::hex << static_cast<unsigned>(c.character)
          << " kind " << kind;
      EXPECT_EQ(t.replaced, 0);
    }
  }
}

// The quote of the report: one character, three ways to write it.
const std::string kQuote = ">NEC: \xED\x40\xED\x41 IBM: \xFA\x5C\xFA\x5D row13: \x87\x90\x87\x40\x87\x54";

TEST_F(EditorBytes, UnchangedLinesAndTheUnchangedPartsOfChangedLinesKeepTheirBytes) {
  std::string stored = "\r\n\r\n" + kQuote + "\r\n" + kQuote + "\r\n----\r\n";
  EditOrigin origin;
  std::string shown = sjis_to_editor_text(stored, "UTF-8", &origin);
  std::string quote_utf8 = U(u8">NEC: 纊褜 IBM: 纊褜 row13: ≒①Ⅰ");
  EXPECT_EQ(shown, "\n\n" + quote_utf8 + "\n" + quote_utf8 + "\n----\n");
  // A subject typed, a line put in, the second quote changed in the
  // middle, kanji typed at the end.
  std::string edited = U(u8"件名\n\n新しい行\n") + quote_utf8 + "\n" +
                       U(u8">NEC: 纊褜 IBM: 纊!褜 row13: ≒①Ⅰ") + "\n----\n" +
                       U(u8"纊≒\n");
  for (MachineType kind : {PC98, DOSV}) {
    TakenText t = editor_text_to_sjis(edited, "UTF-8", &origin, kind);
    std::string typed = kind == PC98 ? "\xED\x40\x81\xE0" : "\xFA\x5C\x81\xE0";
    EXPECT_EQ(t.sjis, "\x8C\x8F\x96\xBC\r\n\r\n\x90V\x82\xB5\x82\xA2\x8Ds\r\n" +
                              kQuote + "\r\n" +
                              ">NEC: \xED\x40\xED\x41 IBM: \xFA\x5C!\xFA\x5D row13: "
                              "\x87\x90\x87\x40\x87\x54\r\n----\r\n" + typed + "\r\n")
        << kind;
  }
  // Lines taken out and the quotes swapped: each keeps its own bytes.
  std::string swapped = "\n" + quote_utf8 + "\n----\n";
  TakenText t = editor_text_to_sjis(swapped, "UTF-8", &origin, DOSV);
  EXPECT_TRUE(t.sjis == "\r\n" + kQuote + "\r\n----\r\n");
}

TEST_F(EditorBytes, AnEditorThatSavesShiftJisIsReadAsShiftJis) {
  std::string stored = "\r\n\r\n" + kQuote + "\r\n";
  EditOrigin origin;
  sjis_to_editor_text(stored, "UTF-8", &origin);
  // Such an editor writes the IBM codes back and CR LF or LF.
  std::string saved = "\x8C\x8F\x96\xBC\r\n\r\n>NEC: \xFA\x5C\xFA\x5D IBM: \xFA\x5C\xFA\x5D "
                      "row13: \x81\xE0\x87\x40\x87\x54\n\x82\xA0\n";
  TakenText t = editor_text_to_sjis(saved, "UTF-8", &origin, PC98);
  EXPECT_TRUE(t.read_as_sjis);
  EXPECT_EQ(t.broken_line, 0);
  EXPECT_EQ(t.replaced, 0);
  EXPECT_TRUE(t.sjis == "\x8C\x8F\x96\xBC\r\n\r\n" + kQuote + "\r\n\x82\xA0\r\n");
}

TEST_F(EditorBytes, TextInNoSetNamesItsBrokenLine) {
  struct Case {
    const char* name;
    const char* codeset;
    std::string text;
    int line;
  } cases[] = {
      {"UTF-8 with a broken byte", "UTF-8", U(u8"件名\n\nです\n") + "x\xFF" "y\n", 4},
      {"Shift_JIS with a broken byte", "UTF-8", "\x8C\x8F\n\x82\xA0\n\x85\x40\n", 3},
      {"Shift_JIS locale", "", "ok\n\x82\xA0\n\x80\n", 3},
  };
  for (const Case& c : cases) {
    TakenText t = editor_text_to_sjis(c.text, c.codeset, nullptr, PC98);
    EXPECT_EQ(t.broken_line, c.line) << c.name;
    EXPECT_EQ(t.sjis, "") << c.name;
  }
}

TEST_F(EditorBytes, BrokenStoredBytesLeftAloneStayAsTheyWere) {
  std::string stored = "\r\n>a\x85\x40z\r\n";
  for (const char* codeset : {"UTF-8", ""}) {
    EditOrigin origin;
    std::string shown = sjis_to_editor_text(stored, codeset, &origin);
    TakenText t = editor_text_to_sjis("x" + shown, codeset, &origin, PC98);
    EXPECT_EQ(t.broken_line, 0) << codeset;
    EXPECT_TRUE(t.sjis == "x\r\n>a\x85\x40z\r\n") << codeset;
  }
}

// NUL bytes the editor leaves are no text: the line stays one line
// and the signature marker after it is still found.
TEST_F(EditorBytes, NulBytesNeitherMergeLinesNorHideTheSignature) {
  for (const char* lang : {"C.UTF-8", "C"}) {
    setenv("LANG", lang, 1);
    put_file(edit_text_path(), "x\r\n");
    put_file(path("typed"), std::string("Subj\n\nab\0cd\n\0\n----\nend", 23));
    setenv("FAKE_EDITOR_TEXT", path("typed").c_str(), 1);
    ASSERT_NE(run_editor(edit_text_path(), " ", -1), -1);
    EXPECT_EQ(file_bytes(edit_text_path()), "Subj\r\n\r\nabcd\r\n\r\n----\r\nend") << lang;
    DosFile* edit = dos_open(edit_text_path(), "r");
    ASSERT_NE(edit, nullptr);
    char subject[512];
    ASSERT_TRUE(read_subject_line(edit, subject, sizeof subject));
    DosFile* out = dos_open(path("out").c_str(), "w");
    EXPECT_EQ(copy_edited_body(edit, out, &net), 5) << lang;
    dos_close(out);
    dos_close(edit);
    EXPECT_EQ(file_bytes(path("out")), crlf("\nabcd\n\n" + signature() + "end\n")) << lang;
  }
  setenv("LANG", "C.UTF-8", 1);
}

// The line under the subject is normally empty and ends the header; a
// member who types the body straight under the subject keeps that line
// as body text instead of losing it into the header.
TEST_F(EditorBytes, TextTypedRightUnderTheSubjectIsBody) {
  struct Case {
    const char* name;
    std::string typed;  // after the subject line
    std::string body;   // the writing file from its fifth line on
    int lines;
  } cases[] = {
      {"empty second line", "\nfirst\n", "\nfirst\n", 2},
      {"text on the second line", "first\nsecond\n", "\nfirst\nsecond\n", 2},
      {"only one line of text", "first\n", "\nfirst\n", 1},
      {"the signature marker there", "----\n", "\n" + signature(), 1},
  };
  for (const Case& c : cases) {
    put_file(path("edit"), crlf("Subj\n" + c.typed));
    DosFile* edit = dos_open(path("edit").c_str(), "r");
    ASSERT_NE(edit, nullptr);
    char subject[512];
    ASSERT_TRUE(read_subject_line(edit, subject, sizeof subject));
    DosFile* out = dos_open(path("out").c_str(), "w");
    EXPECT_EQ(copy_edited_body(edit, out, &net), c.lines) << c.name;
    dos_close(out);
    dos_close(edit);
    EXPECT_EQ(file_bytes(path("out")), crlf(c.body)) << c.name;
  }
}

TEST_F(EditorBytes, BrokenTextIsNotTakenAndCanBeEditedAgain) {
  put_file(edit_text_path(), crlf("\n\n>引用\n"));
  editor_texts({"x\xFF\n\xE6\x97\xA5\n", U(u8"件名\n\n>引用\n")});
  term_script_keys({'x'});
  EXPECT_NE(run_editor(edit_text_path(), " ", -1), -1);
  EXPECT_EQ(editor_runs(), 2);
  EXPECT_EQ(term_script_pending(), 0);
  EXPECT_EQ(file_bytes(edit_text_path()), crlf("件名\n\n>引用\n"));
}

TEST_F(EditorBytes, BrokenTextGivenUpStaysAsTheEditorLeftIt) {
  put_file(edit_text_path(), crlf("\n\n>引用\n"));
  std::string broken = U(u8"件名\n") + "x\xFF\n";
  editor_texts({broken});
  term_script_keys({KEY_ESC});
  EXPECT_EQ(run_editor(edit_text_path(), " ", -1), -1);
  EXPECT_TRUE(row_has(10, "   2行目が読めません"));
  EXPECT_EQ(term_script_pending(), 0);
  EXPECT_EQ(editor_runs(), 1);
  EXPECT_EQ(file_bytes(edit_text_path()), broken);
}

// The converted text is written beside the edit text and renamed; when
// that cannot be done the member is told and the file stays whole.
TEST_F(EditorBytes, AConversionThatCannotBeStoredLeavesTheFileWhole) {
  std::string stored = crlf("\n\n>引用\n");
  // Before the editor: it does not run on a half-converted text.
  put_file(edit_text_path(), stored);
  ASSERT_EQ(mkdir(path("rukotmp.rkd.new." + std::to_string(getpid())).c_str(), 0700), 0);
  term_script_keys({'x'});
  EXPECT_EQ(run_editor(edit_text_path(), " ", -1), -1);
  EXPECT_TRUE(row_has(22, "テンポラリファイルが書き込み禁止になってます"));
  EXPECT_EQ(editor_runs(), 0);
  EXPECT_EQ(file_bytes(edit_text_path()), stored);
  ASSERT_EQ(rmdir(path("rukotmp.rkd.new." + std::to_string(getpid())).c_str()), 0);
  // After the editor: the member's text stays as the editor saved it.
  std::string typed = U(u8"件名\n\n>引用\n");
  editor_texts({typed, typed});
  setenv("FAKE_EDITOR_MKDIR", path("rukotmp.rkd.new." + std::to_string(getpid())).c_str(), 1);
  term_script_keys({'x', KEY_ESC});
  EXPECT_EQ(run_editor(edit_text_path(), " ", -1), -1);
  EXPECT_TRUE(row_has(10, "テンポラリファイルが書き込み禁止になってます"));
  EXPECT_EQ(term_script_pending(), 0);
  EXPECT_EQ(editor_runs(), 1) << "a failed store is tried again, not edited";
  EXPECT_EQ(file_bytes(edit_text_path()), typed);
  // Room again: the next try stores it.
  unsetenv("FAKE_EDITOR_MKDIR");
  ASSERT_EQ(rmdir(path("rukotmp.rkd.new." + std::to_string(getpid())).c_str()), 0);
  put_file(edit_text_path(), stored);
  EXPECT_NE(run_editor(edit_text_path(), " ", -1), -1);
  EXPECT_EQ(file_bytes(edit_text_path()), crlf("件名\n\n>引用\n"));
}

// An edit text or a second file that is not there: the editor starts on
// nothing, and the restore does not make the second file.
TEST_F(EditorBytes, MissingFilesAreNotMadeUp) {
  std::string roster = path("cp_tmp.rkd");
  dos_remove(edit_text_path());
  EXPECT_NE(run_editor(edit_text_path(), roster.c_str(), -1), -1);
  EXPECT_FALSE(file_exists(roster));
  EXPECT_FALSE(file_exists(edit_text_path()));
  EXPECT_FALSE(file_exists(path("rukotmp.rkd.new." + std::to_string(getpid()))));
}

// A text left in the editor's form after a crash (no record of the
// hand-over survives) is read as the editor's, or as Shift_JIS, and
// converted as if typed anew.
bool edit_text_back_to_sjis(const char* path) {
  TakenText taken;
  return take_file_from_editor(path, editor_codeset().c_str(), nullptr, machine_kind(),
                               &taken) == Take::DONE;
}

TEST_F(EditorBytes, ATextLeftInTheEditorsFormIsStoredAgain) {
  settings.MACHINE = PC98;
  put_file(edit_text_path(), U(u8"件名\n\n纊①\n"));
  EXPECT_TRUE(edit_text_back_to_sjis(edit_text_path()));
  EXPECT_EQ(file_bytes(edit_text_path()), crlf("件名\n\n\xED\x40\x87\x40\n"));
  // Already stored: unchanged.
  EXPECT_TRUE(edit_text_back_to_sjis(edit_text_path()));
  EXPECT_EQ(file_bytes(edit_text_path()), crlf("件名\n\n\xED\x40\x87\x40\n"));
}

}  // namespace
