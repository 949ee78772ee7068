// Keys: the terminal's byte stream decoded into key events, those events
// turned into the keystrokes each machine's keyboard would deliver, and
// the machine keystrokes turned into get_key codes by each machine's own
// rules.  All of it is plain table work, free of terminal state.
#include "core/sjis.h"
#include "platform/codeset.h"
#include "platform/term_internal.h"

namespace {

TermKey make_key(TermKeyName name, uint8_t mods = 0, uint8_t fkey = 0) {
  return TermKey{name, mods, fkey, 0, {0, 0}};
}

TermKey char_key(uint8_t b) {
  TermKey k = make_key(TK_CHAR);
  k.count = 1;
  k.bytes[0] = b;
  return k;
}

// The modifier parameter of an xterm-style sequence (1 + bits).
uint8_t mods_from_param(int p) {
  if (p < 2) return 0;
  int m = p - 1;
  uint8_t r = 0;
  if (m & 1) r |= TM_SHIFT;
  if (m & 2) r |= TM_ALT;
  if (m & 4) r |= TM_CTRL;
  return r;
}

// The key named by a sequence's final byte (and first parameter for the
// "~" form).
TermKey key_for_final(uint8_t final, int p0, uint8_t mods) {
  switch (final) {
    case 'A': return make_key(TK_UP, mods);
    case 'B': return make_key(TK_DOWN, mods);
    case 'C': return make_key(TK_RIGHT, mods);
    case 'D': return make_key(TK_LEFT, mods);
    case 'H': return make_key(TK_HOME, mods);
    case 'F': return make_key(TK_END, mods);
    case 'P': return make_key(TK_FUNCTION, mods, 1);
    case 'Q': return make_key(TK_FUNCTION, mods, 2);
    case 'R': return make_key(TK_FUNCTION, mods, 3);
    case 'S': return make_key(TK_FUNCTION, mods, 4);
    case 'Z': return char_key('\t');  // SHIFT+TAB
    // rxvt: SHIFT+arrows as small letters
    case 'a': return make_key(TK_UP, TM_SHIFT);
    case 'b': return make_key(TK_DOWN, TM_SHIFT);
    case 'c': return make_key(TK_RIGHT, TM_SHIFT);
    case 'd': return make_key(TK_LEFT, TM_SHIFT);
    case '~':
    case '$':  // rxvt: SHIFT
    case '^':  // rxvt: CTRL
    case '@': {  // rxvt: CTRL+SHIFT
      if (final == '$') mods |= TM_SHIFT;
      if (final == '^') mods |= TM_CTRL;
      if (final == '@') mods |= TM_CTRL | TM_SHIFT;
      switch (p0) {
        case 1: case 7: return make_key(TK_HOME, mods);
        case 2: return make_key(TK_INSERT, mods);
        case 3: return make_key(TK_DELETE, mods);
        case 4: case 8: return make_key(TK_END, mods);
        case 5: return make_key(TK_PAGE_UP, mods);
        case 6: return make_key(TK_PAGE_DOWN, mods);
        case 11: case 12: case 13: case 14: case 15:
          return make_key(TK_FUNCTION, mods, static_cast<uint8_t>(p0 - 10));
        case 17: case 18: case 19: case 20: case 21:
          return make_key(TK_FUNCTION, mods, static_cast<uint8_t>(p0 - 11));
        case 23: case 24:
          return make_key(TK_FUNCTION, mods, static_cast<uint8_t>(p0 - 12));
        default: return make_key(TK_NONE);
      }
    }
    default: return make_key(TK_NONE);
  }
}

// ESC O x: cursor keys in application mode, F1-F4, the keypad.
TermKey key_for_ss3(uint8_t b, uint8_t mods) {
  switch (b) {
    case 'a': return make_key(TK_UP, TM_CTRL);  // rxvt CTRL+arrows
    case 'b': return make_key(TK_DOWN, TM_CTRL);
    case 'c': return make_key(TK_RIGHT, TM_CTRL);
    case 'd': return make_key(TK_LEFT, TM_CTRL);
    case 'M': return char_key('\r');
    case 'j': return char_key('*');
    case 'k': return char_key('+');
    case 'm': return char_key('-');
    case 'n': return char_key('.');
    case 'o': return char_key('/');
    default:
      if (b >= 'p' && b <= 'y') return char_key(static_cast<uint8_t>('0' + (b - 'p')));
      return key_for_final(b, 1, mods);
  }
}

constexpr int MAX_SEQUENCE = 32;

// ESC [ ... : parameters, intermediates, final byte.
int decode_csi(const uint8_t* buf, int len, bool complete, TermKey* key) {
  // Linux console F1-F5: ESC [ [ A..E
  if (len >= 3 && buf[2] == '[') {
    if (len < 4) {
      if (!complete) return 0;
      *key = make_key(TK_NONE);
      return len;
    }
    uint8_t f = buf[3];
    *key = (f >= 'A' && f <= 'E') ? make_key(TK_FUNCTION, 0, static_cast<uint8_t>(f - 'A' + 1))
                                  : make_key(TK_NONE);
    return 4;
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool started = false;
  for (int i = 2; i < len && i < MAX_SEQUENCE; i++) {
    uint8_t b = buf[i];
    if (b >= '0' && b <= '9') {
      if (!started) {
        count++;
        started = true;
      }
      if (count <= 4 && params[count - 1] < 1000) params[count - 1] = params[count - 1] * 10 + (b - '0');
    } else if (b == ';') {
      if (!started) count++;
      started = false;
    } else if ((b >= 0x3C && b <= 0x3F) || (b >= 0x20 && b <= 0x2F && b != '$')) {
      // private markers and intermediates: part of the sequence
    } else if ((b >= 0x40 && b <= 0x7E) || b == '$') {
      int p0 = count >= 1 && params[0] > 0 ? params[0] : 1;
      uint8_t mods = mods_from_param(count >= 2 ? params[1] : 1);
      // "ESC [ 1 ; 2 A": the modifier is the second parameter
      *key = key_for_final(b, p0, mods);
      return i + 1;
    } else {
      *key = make_key(TK_NONE);  // broken sequence: dropped up to here
      return i;
    }
  }
  if (len >= MAX_SEQUENCE) {
    *key = make_key(TK_NONE);
    return MAX_SEQUENCE;
  }
  if (!complete) return 0;
  *key = make_key(TK_NONE);
  return len;
}

// One UTF-8 character as Shift_JIS bytes.
int decode_utf8(const uint8_t* buf, int len, bool complete, TermKey* key) {
  uint8_t b = buf[0];
  int need;
  uint32_t code;
  if (b >= 0xC2 && b <= 0xDF) { need = 2; code = b & 0x1F; }
  else if (b >= 0xE0 && b <= 0xEF) { need = 3; code = b & 0x0F; }
  else if (b >= 0xF0 && b <= 0xF4) { need = 4; code = b & 0x07; }
  else { *key = make_key(TK_NONE); return 1; }
  for (int i = 1; i < need; i++) {
    if (i >= len) {
      if (!complete) return 0;
      *key = make_key(TK_NONE);
      return len;
    }
    if ((buf[i] & 0xC0) != 0x80) {
      *key = make_key(TK_NONE);
      return i;
    }
    code = code << 6 | (buf[i] & 0x3F);
  }
  TermKey k = make_key(TK_CHAR);
  k.count = static_cast<uint8_t>(unicode_to_sjis(kana_with_sjis_form(code), k.bytes));
  *key = k.count ? k : make_key(TK_NONE);
  return need;
}

}  // namespace

// Decodes the key at the start of buf (see term_internal.h).
int decode_term_key(const uint8_t* buf, int len, bool complete, TermKey* key) {
  if (len <= 0) return 0;
  uint8_t b = buf[0];
  if (b == 0x1B) {
    if (len == 1) {
      if (!complete) return 0;
      *key = char_key(0x1B);
      return 1;
    }
    if (buf[1] == '[') return decode_csi(buf, len, complete, key);
    if (buf[1] == 'O') {
      int i = 2;
      uint8_t mods = 0;
      while (i < len && buf[i] >= '0' && buf[i] <= '9') {
        mods = mods_from_param(buf[i] - '0');
        i++;
      }
      if (i >= len) {
        if (!complete) return 0;
        *key = make_key(TK_NONE);
        return len;
      }
      *key = key_for_ss3(buf[i], mods);
      return i + 1;
    }
    *key = char_key(0x1B);  // ESC followed by something else: ESC alone
    return 1;
  }
  if (b == 0x7F) {
    *key = char_key(0x08);  // the BS key of most terminals
    return 1;
  }
  if (b < 0x80) {
    *key = char_key(b);
    return 1;
  }
  return decode_utf8(buf, len, complete, key);
}

// ---- PC-98 ------------------------------------------------------------------

// PC-98 keyboard: special keys have character code 0 and their scan
// code; DEL gives character 7Fh.  SHIFT 01h, GRPH (Alt) 08h, CTRL 10h.
int pc98_strokes(const TermKey& key, Pc98Stroke* out) {
  uint8_t status = 0;
  if (key.mods & TM_SHIFT) status |= 0x01;
  if (key.mods & TM_ALT) status |= 0x08;
  if (key.mods & TM_CTRL) status |= 0x10;
  uint8_t scan;
  switch (key.name) {
    case TK_CHAR: {
      int n = 0;
      for (int i = 0; i < key.count; i++) {
        uint8_t ch = key.bytes[i];
        if (ch == 0) continue;
        out[n++] = Pc98Stroke{status, static_cast<uint8_t>(ch == 0x1B ? 0x00 : 0x01), ch};
      }
      return n;
    }
    case TK_UP: scan = 0x3A; break;
    case TK_DOWN: scan = 0x3D; break;
    case TK_LEFT: scan = 0x3B; break;
    case TK_RIGHT: scan = 0x3C; break;
    case TK_PAGE_UP: scan = 0x36; break;    // ROLL UP
    case TK_PAGE_DOWN: scan = 0x37; break;  // ROLL DOWN
    case TK_HOME: scan = 0x3E; break;       // HOME CLR
    case TK_END: scan = 0x3F; break;        // HELP
    case TK_INSERT: scan = 0x38; break;
    case TK_DELETE:
      out[0] = Pc98Stroke{status, 0x39, 0x7F};
      return 1;
    case TK_FUNCTION:
      if (key.fkey >= 1 && key.fkey <= 10) scan = static_cast<uint8_t>(0x62 + key.fkey - 1);
      else if (key.fkey >= 11 && key.fkey <= 15) scan = static_cast<uint8_t>(0x52 + key.fkey - 11);
      else return 0;
      break;
    default: return 0;
  }
  out[0] = Pc98Stroke{status, scan, 0};
  return 1;
}

// The PC-98 rule: character keys give status * 256 + character, special
// keys their table value; SHIFT alone with an arrow gives the SHIFT
// arrow codes, otherwise only the low byte counts (lower-cased), and 0
// means "keep polling".
uint16_t pc98_key_code(const Pc98Stroke& s) {
  uint16_t status = s.status & (0x01 | 0x08 | 0x10);
  uint16_t code;
  if (s.ch != 0) {
    code = static_cast<uint16_t>(status << 8 | s.ch);
  } else {
    static constexpr uint8_t scans[] = {0x3C, 0x3B, 0x3A, 0x3D, 0x36, 0x37, 0x00};
    static constexpr uint8_t values[] = {0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x1B};
    code = static_cast<uint16_t>(status << 8);
    for (int i = 0; i < 7; i++)
      if (scans[i] == s.scan) code = static_cast<uint16_t>(status << 8 | values[i]);
  }
  if (code >= 0x01FA && code <= 0x01FD) return static_cast<uint16_t>(0xF000 | (code & 0xFF));
  return key_lower(static_cast<uint8_t>(code & 0xFF));
}

// ---- FM ---------------------------------------------------------------------

// FM keyboard: cursor and roll keys are control characters; SHIFT 04h,
// CTRL 10h.  A control character typed with CTRL carries the CTRL bit,
// so CTRL+\ (1Ch) is not taken for an arrow.
int fm_strokes(const TermKey& key, FmStroke* out) {
  uint8_t status = 0;
  if (key.mods & TM_SHIFT) status |= 0x04;
  if (key.mods & TM_CTRL) status |= 0x10;
  uint8_t ch;
  switch (key.name) {
    case TK_CHAR: {
      int n = 0;
      for (int i = 0; i < key.count; i++) {
        uint8_t c = key.bytes[i];
        if (c == 0) continue;
        uint8_t st = status;
        if (c < 0x20 && c != 0x08 && c != 0x09 && c != 0x0D && c != 0x1B) st |= 0x10;
        out[n++] = FmStroke{st, c};
      }
      return n;
    }
    case TK_RIGHT: ch = 0x1C; break;
    case TK_LEFT: ch = 0x1D; break;
    case TK_UP: ch = 0x1E; break;
    case TK_DOWN: ch = 0x1F; break;
    case TK_PAGE_UP: ch = 0x16; break;
    case TK_PAGE_DOWN: ch = 0x17; break;
    case TK_DELETE: ch = 0x7F; break;
    default: return 0;  // no such key on the FM console
  }
  out[0] = FmStroke{status, ch};
  return 1;
}

// The FM rule: the lower-cased character with the SHIFT and 10h bits;
// arrows and roll keys map to their codes, SHIFT arrows to the SHIFT
// codes, anything else returns the character itself.
uint16_t fm_key_code(const FmStroke& s) {
  uint8_t c = key_lower(s.ch);
  uint16_t v = static_cast<uint16_t>((s.status & (0x04 | 0x10)) << 8 | c);
  switch (v) {
    case 0x001C: return 0x00FA;
    case 0x001D: return 0x00FB;
    case 0x001E: return 0x00FC;
    case 0x001F: return 0x00FD;
    case 0x0016: return 0x00FE;
    case 0x0017: return 0x00FF;
    case 0x041C: return 0xF0FA;
    case 0x041D: return 0xF0FB;
    case 0x041E: return 0xF0FC;
    case 0x041F: return 0xF0FD;
    default: return c;
  }
}

// ---- DOS/V ------------------------------------------------------------------

// DOS/V keyboard: special keys arrive as 0 and the BIOS scan code, which
// depends on CTRL and ALT; SHIFT keeps the plain scan code (left SHIFT
// 02h, CTRL 04h, ALT 08h in the shift state).
int dosv_strokes(const TermKey& key, DosvStroke* out) {
  uint8_t state = 0;
  if (key.mods & TM_SHIFT) state |= 0x02;
  if (key.mods & TM_CTRL) state |= 0x04;
  if (key.mods & TM_ALT) state |= 0x08;
  bool alt = key.mods & TM_ALT, ctrl = key.mods & TM_CTRL, shift = key.mods & TM_SHIFT;
  uint8_t scan;
  //                               plain ctrl  alt
  auto pick = [&](uint8_t p, uint8_t c, uint8_t a) { return alt ? a : (ctrl ? c : p); };
  switch (key.name) {
    case TK_CHAR: {
      int n = 0;
      for (int i = 0; i < key.count; i++)
        if (key.bytes[i] != 0) out[n++] = DosvStroke{state, key.bytes[i]};
      return n;
    }
    case TK_UP: scan = pick(0x48, 0x8D, 0x98); break;
    case TK_DOWN: scan = pick(0x50, 0x91, 0xA0); break;
    case TK_LEFT: scan = pick(0x4B, 0x73, 0x9B); break;
    case TK_RIGHT: scan = pick(0x4D, 0x74, 0x9D); break;
    case TK_PAGE_UP: scan = pick(0x49, 0x84, 0x99); break;
    case TK_PAGE_DOWN: scan = pick(0x51, 0x76, 0xA1); break;
    case TK_HOME: scan = pick(0x47, 0x77, 0x97); break;
    case TK_END: scan = pick(0x4F, 0x75, 0x9F); break;
    case TK_INSERT: scan = pick(0x52, 0x92, 0xA2); break;
    case TK_DELETE: scan = pick(0x53, 0x93, 0xA3); break;
    case TK_FUNCTION:
      if (key.fkey >= 1 && key.fkey <= 10) {
        uint8_t base = alt ? 0x68 : (ctrl ? 0x5E : (shift ? 0x54 : 0x3B));
        scan = static_cast<uint8_t>(base + key.fkey - 1);
      } else if (key.fkey == 11 || key.fkey == 12) {
        uint8_t base = alt ? 0x8B : (ctrl ? 0x89 : (shift ? 0x87 : 0x85));
        scan = static_cast<uint8_t>(base + key.fkey - 11);
      } else {
        return 0;
      }
      break;
    default: return 0;
  }
  out[0] = DosvStroke{state, 0};
  out[1] = DosvStroke{state, scan};
  return 2;
}

// The DOS/V rule: a 0 announces an extended key; after it the state bits
// (both SHIFT bits when either is set, low four bits only) and the
// lower-cased scan code select an arrow, roll or SHIFT-arrow code, any
// other extended key gives 0.  Other characters return lower-cased.
int dosv_key_code(bool& extended_pending, const DosvStroke& s) {
  uint8_t c = key_lower(s.ch);
  if (!extended_pending) {
    if (s.ch == 0) {
      extended_pending = true;
      return -1;
    }
    return c;
  }
  extended_pending = false;
  uint16_t state = s.state & 0x0F;
  if (state & 0x03) state |= 0x03;
  switch (static_cast<uint16_t>(state << 8 | c)) {
    case 0x0068: return 0x00FC;
    case 0x0069: return 0x00FE;
    case 0x006B: return 0x00FB;
    case 0x006D: return 0x00FA;
    case 0x0070: return 0x00FD;
    case 0x0071: return 0x00FF;
    case 0x0368: return 0xF0FC;
    case 0x036B: return 0xF0FB;
    case 0x036D: return 0xF0FA;
    case 0x0370: return 0xF0FD;
    default: return 0;
  }
}
