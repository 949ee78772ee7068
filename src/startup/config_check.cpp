// The configuration check's line reader: goes through ruko.cfg by the
// same rules as the program's own reader (511-byte pieces, comments,
// exact key texts, the order of the keys, the block states) and notes,
// with its line number, every line that the program ignores or that is
// probably not what the member meant.  It changes nothing: the program
// itself reads the file exactly as before.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/sjis.h"
#include "core/text.h"
#include "startup/config.h"
#include "startup/options.h"

namespace {

enum BlockState { OUTSIDE, NAME_EXPECTED, IN_NET };

// One key as the program spells it.  limit: the longest value its field
// keeps (0: not a plain text field).
struct KeySpec {
  const char* text;
  bool net;             // a key of a net block
  bool blank_is_empty;  // a value starting with a blank counts as empty
  int limit;
  bool blanks_may_end;  // a trailing blank can be meant (RES = "> ")
};

constexpr KeySpec GLOBAL_KEYS[] = {
    {"MACHINE = ", false, true, 0, false}, {"LINE = ", false, true, 0, false},
    {"EDITOR = ", false, true, 79, false}, {"OP1 = ", false, false, 79, false},
    {"OP2 = ", false, false, 79, false},   {"RES = ", false, true, 3, true},
    {"Q_MARK = ", false, false, 0, false}, {"SIGMARK = ", false, true, 6, false},
};
constexpr KeySpec NETNAME_KEY = {"NETNAME = ", true, true, 20, false};
constexpr KeySpec NET_KEYS[] = {
    {"LOGFILE = ", true, true, 79, false},  {"LOGHEAD = ", true, true, 5, false},
    {"UPFILE  = ", true, true, 79, false},  {"CUTFILE = ", true, true, 79, false},
    {"MEMBER  = ", true, true, 79, false},  {"USERID  = ", true, true, 9, false},
    {"CHILD_P = ", true, false, 127, false}, {"CHILD_Y = ", true, false, 0, false},
    {"MAILSEC = ", true, false, 39, false}, {"RESHEAD = ", true, false, 127, false},
    {"MOVHEAD = ", true, false, 127, false}, {"SIGNAME = ", true, false, 511, false},
};
constexpr int MAX_NETS = 22;

// The key's name without its blanks and "=" ("UPFILE  = " -> "UPFILE").
std::string bare_name(const char* text) {
  std::string s = text;
  size_t end = s.find_first_of(" =");
  return end == std::string::npos ? s : s.substr(0, end);
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

// Paths and command lines are not cut to their field (the rest would
// name another file): the program refuses a longer value.
bool refused_when_too_long(const std::string& name) {
  for (const char* key : {"EDITOR", "OP1", "OP2", "LOGFILE", "UPFILE", "CUTFILE", "MEMBER", "CHILD_P"})
    if (name == key) return true;
  return false;
}

// The whole key text with its blanks shown, for messages.
std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

// true when a value is UTF-8 text with at least one three-byte
// character (kana and kanji are), which Shift_JIS text almost never is:
// a file saved by a UTF-8 editor, whose text the program shows garbled.
bool looks_like_utf8(std::string_view v) {
  bool wide = false;
  for (size_t i = 0; i < v.size();) {
    unsigned char c = v[i];
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
             : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > v.size()) return false;
    for (size_t j = 1; j < n; j++)
      if ((static_cast<unsigned char>(v[i + j]) & 0xC0) != 0x80) return false;
    wide = wide || n >= 3;
    i += n;
  }
  return wide;
}

// The keys whose values are text shown on the screen or sent to the
// host, which is Shift_JIS; paths and commands are used byte for byte,
// so a UTF-8 path is right as it stands.
bool is_text_key(const std::string& name) {
  for (const char* k : {"NETNAME", "RES", "Q_MARK", "SIGMARK", "MAILSEC", "RESHEAD", "MOVHEAD",
                        "SIGNAME"})
    if (name == k) return true;
  return false;
}

// The keys whose values are paths (a leading "~/" or "$HOME/" is the
// home directory).
bool is_path_key(const std::string& name) {
  for (const char* k : {"LOGFILE", "UPFILE", "CUTFILE", "MEMBER"})
    if (name == k) return true;
  return false;
}

// A "~" or "$" that is not the leading "~/" or "$HOME/" stays as it is
// written (no shell expands it); the trail byte of a double-byte
// character is no "~".
bool has_unexpanded_home(std::string_view v) {
  size_t start = v.substr(0, 2) == "~/" ? 2 : v.substr(0, 6) == "$HOME/" ? 6 : 0;
  for (size_t i = start; i < v.size(); i++) {
    unsigned char c = static_cast<unsigned char>(v[i]);
    if (sjis_is_lead(c) && i + 1 < v.size() && sjis_is_trail(static_cast<unsigned char>(v[i + 1]))) {
      i++;
      continue;
    }
    if (c == '~' || c == '$') return true;
  }
  return false;
}

// The state of one pass over the file.
struct Checker {
  std::vector<ConfigWarning>& out;
  int line = 0;
  BlockState state = OUTSIDE;
  int nets = 0;
  int block_line = 0;  // line of the .START of a block still waiting for NETNAME
  bool ignored_block = false;  // inside a 23rd block (already named once)

  void warn(const std::string& text) { out.push_back(ConfigWarning{line, text}); }

  // The value after a key, up to the line feed.
  static std::string_view value_of(std::string_view piece, const KeySpec& k) {
    std::string_view v = piece.substr(std::strlen(k.text));
    size_t lf = v.find('\n');
    return lf == std::string_view::npos ? v : v.substr(0, lf);
  }

  // Warnings about a value that the program takes: blanks at its end,
  // a comment written after it, more bytes than its field keeps.
  void check_value(const KeySpec& k, std::string_view v) {
    std::string name = bare_name(k.text);
    if (is_text_key(upper(name)) && looks_like_utf8(v))
      warn(name + ": the text is UTF-8, but ruko reads it as Shift_JIS and shows it garbled"
                  " (write the file's texts in Shift_JIS: iconv -f UTF-8 -t CP932)");
    if (!k.blanks_may_end && !v.empty() && (v.back() == ' ' || v.back() == '\t'))
      warn(name + ": the value ends in blanks, and they are part of it");
    for (size_t i = 0; i + 1 < v.size(); i++) {
      if ((v[i] == ' ' || v[i] == '\t') && v[i + 1] == ';') {
        warn(name + ": \";\" after the value is not a comment but part of the value"
                    " (put comments on lines of their own)");
        break;
      }
    }
    if (k.limit > 0 && static_cast<int>(v.size()) > k.limit) {
      if (&k == &NETNAME_KEY)
        warn("NETNAME: " + std::to_string(v.size()) + " bytes, at most 20 are allowed:"
             " ruko stops with \"ネット名の文字数が多すぎます\"");
      else if (refused_when_too_long(name))
        warn(name + ": the value has " + std::to_string(v.size()) + " bytes, at most " +
             std::to_string(k.limit) + " are allowed: ruko stops with \"" + name +
             " の値が長すぎます（" + std::to_string(k.limit) + " バイトまで）\"");
      else
        warn(name + ": the value has " + std::to_string(v.size()) + " bytes, the field keeps " +
             std::to_string(k.limit));
    }
  }

  // A key line the program applies (or drops as empty).
  void check_key_line(const KeySpec& k, std::string_view piece) {
    std::string_view v = value_of(piece, k);
    std::string name = bare_name(k.text);
    if (&k == &NET_KEYS[7]) {  // CHILD_Y
      if (!key_matches(v, "ON"))
        warn("CHILD_Y: only \"CHILD_Y = ON\" has an effect; this line leaves the question off");
      else if (v.size() > 2)
        check_value(k, v.substr(2));
      return;
    }
    if (v.empty() || (k.blank_is_empty && v[0] == ' ')) {
      if (v.empty())
        warn(name + ": the value is empty, so the line is ignored");
      else
        warn(name + ": the value begins with a blank, which makes it empty: the line is ignored"
                    " (write exactly one blank after \"=\")");
      return;
    }
    check_value(k, v);
    if (is_path_key(upper(name))) {
      if (has_unexpanded_home(v))
        warn(name + ": \"~\" or \"$\" is taken as it stands here; only a leading \"~/\" or"
                    " \"$HOME/\" means the home directory (write the path out in full)");
      else if ((v.substr(0, 2) == "~/" || v.substr(0, 6) == "$HOME/") && !getenv("HOME"))
        warn(name + ": HOME is not set, so \"~/\" cannot be the home directory"
                    " (write the path out in full, or set HOME)");
    }
    if (upper(name) == "MACHINE") {
      if (!key_matches(v, "PC98") && !key_matches(v, "FM") && !key_matches(v, "DOSV") &&
          !key_matches(v, "OTHER"))
        warn("MACHINE: \"" + std::string(v) + "\" is not PC98, FM or DOSV, so it means OTHER");
    } else if (upper(name) == "LINE") {
      size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
      if (i >= v.size() || v[i] < '0' || v[i] > '9') {
        warn("LINE: \"" + std::string(v) + "\" is not a number; the terminal's rows are used");
      } else {
        long n = read_decimal(v, 99999, true);
        if (n != 0 && (n < 25 || n > 50))
          warn("LINE: " + std::to_string(n) + " is outside 25..50, so ruko uses " +
               (n < 25 ? "25" : "50") + " (write LINE = 25 for an 80x24 terminal, whose"
               " bottom row is never drawn on, or LINE = 0 for the terminal's own height)");
      }
    } else if (upper(name) == "Q_MARK") {
      size_t start = 0;
      for (size_t i = 0; i <= v.size(); i++) {
        if (i < v.size() && v[i] != ',') continue;
        if (i - start > 3)
          warn("Q_MARK: the mark \"" + std::string(v.substr(start, i - start)) +
               "\" is longer than 3 bytes and is dropped");
        start = i + 1;
      }
    }
  }

  // A line that matches no key: a key spelt with other blanks, a key
  // that needs another place, or something unknown.
  void check_unmatched(std::string_view piece) {
    std::string_view text = piece.substr(0, piece.find('\n'));
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return;  // a blank line
    size_t eq = text.find('=');
    std::string name = upper(text.substr(start, eq == std::string_view::npos ? std::string_view::npos
                                                                              : eq - start));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    auto known = [&](const KeySpec& k) { return bare_name(k.text) == name; };
    for (const KeySpec& k : GLOBAL_KEYS)
      if (known(k)) return warn(name + ": ignored; the key must be written " + quoted(k.text) +
                                " at the start of the line");
    if (known(NETNAME_KEY))
      return warn("NETNAME: ignored; the key must be written " + quoted(NETNAME_KEY.text) +
                  " at the start of the line");
    for (const KeySpec& k : NET_KEYS)
      if (known(k)) return warn(name + ": ignored; the key must be written " + quoted(k.text) +
                                " at the start of the line");
    if (name == ".START" || name == ".END")
      return warn(name + ": ignored; it must stand at the start of the line");
    warn("unknown line, ignored: \"" + std::string(text.substr(0, 40)) + "\"");
  }

  // A net block that ends (or is left) without its NETNAME.
  void check_block_named() {
    if (state != NAME_EXPECTED) return;
    out.push_back(ConfigWarning{block_line, "a net block without NETNAME: it is shown as "
                                            "\"ネット未定義\" with every value left at its default"});
  }

  // The file ends inside a block.
  void check_end_of_file() {
    if (state == IN_NET)
      out.push_back(ConfigWarning{block_line, ".START: the block has no .END before the end of the"
                                              " file (put .END after its last key)"});
    check_block_named();
  }

  void piece(std::string_view p) {
    if (p.empty() || p[0] == ';') return;
    for (const KeySpec& k : GLOBAL_KEYS)
      if (key_matches(p, k.text)) return check_key_line(k, p);
    if (key_matches(p, ".START")) {
      if (nets == MAX_NETS) {
        // The program ignores the line and keeps its state: keys after
        // it still go to a 22nd block that has not been closed.
        if (state != OUTSIDE)
          return warn(".START: there are 22 nets already, and the 22nd block has no .END:"
                      " the keys that follow change the 22nd net");
        ignored_block = true;
        return warn(".START: there are 22 nets already; this block is ignored");
      }
      ignored_block = false;
      check_block_named();
      if (state == IN_NET)
        warn(".START: the block started on line " + std::to_string(block_line) +
             " has no .END; this .START ends it (put .END on the line before)");
      nets++;
      state = NAME_EXPECTED;
      block_line = line;
      return;
    }
    if (ignored_block && !key_matches(p, ".END")) {
      bool net_key = key_matches(p, NETNAME_KEY.text);
      for (const KeySpec& k : NET_KEYS) net_key = net_key || key_matches(p, k.text);
      if (net_key) return;  // part of the block already named as ignored
    }
    if (key_matches(p, NETNAME_KEY.text)) {
      if (state == NAME_EXPECTED) {
        std::string_view v = value_of(p, NETNAME_KEY);
        if (v.empty() || v[0] == ' ') {
          warn("NETNAME: the value is empty, so the block is dropped");
          nets--;
          state = OUTSIDE;
          return;
        }
        check_value(NETNAME_KEY, v);
        state = IN_NET;
        return;
      }
      return warn(state == IN_NET ? "NETNAME: a second NETNAME in a block is ignored"
                                  : "NETNAME: outside a .START block, ignored");
    }
    for (const KeySpec& k : NET_KEYS) {
      if (!key_matches(p, k.text)) continue;
      if (state == IN_NET) return check_key_line(k, p);
      return warn(bare_name(k.text) + (state == NAME_EXPECTED
                                           ? ": comes before NETNAME and is ignored"
                                             " (NETNAME must be the block's first key)"
                                           : ": outside a .START block, ignored"));
    }
    if (key_matches(p, ".END")) {
      check_block_named();
      state = OUTSIDE;
      ignored_block = false;
      return;
    }
    check_unmatched(p);
  }
};

}  // namespace

// Reads the file in the program's 511-byte pieces; a piece that does
// not end a line continues it and is taken as a line of its own, which
// is worth a warning too.
bool check_configuration_lines(const char* path, std::vector<ConfigWarning>& warnings) {
  ConfigText file;
  int error = 0;
  if (load_configuration_text(path, file, &error) != CONFIG_LOADED) return false;
  Checker c{warnings};
  if (file.empty)
    warnings.push_back(ConfigWarning{1, "the file is empty: no net is defined and ruko makes one"
                                        " default net (ruko --init writes a starter file)"});
  if (file.nul_line)
    warnings.push_back(ConfigWarning{file.nul_line, "the line holds a NUL byte: ruko refuses to start"
                                                    " (write the line again)"});
  for_each_configuration_piece(file.text, [&](std::string_view p, int line, bool continued) {
    c.line = line;
    if (continued) c.warn("the line is longer than 511 bytes; the rest is read as a line of its own");
    std::string copy(p);  // up to a NUL, as the program's reader took it
    c.piece(copy.c_str());
  });
  c.check_end_of_file();
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const ConfigWarning& a, const ConfigWarning& b) { return a.line < b.line; });
  return true;
}
