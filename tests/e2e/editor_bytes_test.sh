# A reply through the scripted editor keeps the quoted text's own
# Shift_JIS bytes: the NEC-selected IBM extensions, the IBM extensions
# and NEC row 13 come back exactly as the article had them, in the
# writing file and in UP.TXT.  The editor gets LF line ends, an editor
# that saves Shift_JIS gives the same writing, and a text in neither
# encoding is sent back to the editor instead of being saved garbled.
source "$(dirname "$0")/lib.sh" "$1"

use_fake_editor
write_editor_cfg PC98 MYSELF

write_sjis ID.DAT <<'EOF'
SYSOP    SYSOP   
ABC123   たろう  
EOF

# One board article whose body quotes the same characters three ways:
# 纊褜 as ED40 ED41 (PC-98) and as FA5C FA5D (DOS/V), ≒①Ⅰ as NEC row 13.
QUOTE_HEX='4e45433a20ed40ed412049424d3a20fa5cfa5d20726f7731333a20879087408754'
write_small_log "$E2E_DIR/0101.LOG" "$QUOTE_HEX"

# Run 1 changes only the subject line and saves UTF-8; run 2 does the
# same and saves Shift_JIS.
printf '1s/.*/件名だけ/\n' > "$E2E_DIR/editor/1.sed"
printf '1s/.*/二回目/\n' > "$E2E_DIR/editor/2.sed"
: > "$E2E_DIR/editor/2.sjis"
printf '件名三\n\n>本文\n\377\n' > "$E2E_DIR/editor/3"
printf '三回目\n\n了解です\n' > "$E2E_DIR/editor/4"
E2E_ENV="FAKE_EDITOR_DIR=$E2E_DIR/editor/ FAKE_EDITOR_SEEN=$E2E_DIR/seen"

# count_bytes FILE HEX: how often the bytes occur in FILE.
count_bytes() {
  python3 -c 'import sys; print(open(sys.argv[1], "rb").read().count(bytes.fromhex(sys.argv[2])))' "$1" "$2" 2>/dev/null
}
QUOTED_LINE="3e${QUOTE_HEX}0d0a"   # ">" + the quote + CR LF

start_ruko
wait_for "ヘルプ : [SPACE]" 15 || abort_scenario "title list not shown"
send_until "RUKO Ver1.11" 2 Enter || abort_scenario "article not shown"

send r
wait_for "書き込みを保存します" || abort_scenario "no save question after the first reply"
if grep -q $'\r' "$E2E_DIR/seen"; then
  fail "the editor's file holds CR"
else
  pass "the editor's file has LF line ends only"
fi
if grep -q '纊褜 IBM: 纊褜 row13: ≒①Ⅰ' "$E2E_DIR/seen"; then
  pass "the editor shows the quote in UTF-8"
else
  fail "the editor does not show the quote: $(tr '\n' '|' < "$E2E_DIR/seen")"
fi
send y
wait_for "RUKO Ver1.11" || abort_scenario

w1="$E2E_DIR/tmp/ruko001.rkd"
if [ "$(count_bytes "$w1" "$QUOTED_LINE")" = 1 ]; then
  pass "the first writing keeps the quote's bytes"
else
  fail "the first writing lost the quote's bytes: $(od -An -tx1 "$w1" | tail -6 | tr '\n' '|')"
fi
assert_file_contains "$w1" "Subject : Res [#123]:件名だけ" "the typed subject is in the writing"

send r
wait_for "書き込みを保存します" || abort_scenario "no save question after the second reply"
if screen_has "〓に置き換えました"; then
  fail "the unmappable-character message was shown"
else
  pass "no unmappable-character message"
fi
send y
wait_for "RUKO Ver1.11" || abort_scenario
w2="$E2E_DIR/tmp/ruko002.rkd"
if [ "$(count_bytes "$w2" "$QUOTED_LINE")" = 1 ]; then
  pass "an editor that saves Shift_JIS keeps the quote's bytes too"
else
  fail "the Shift_JIS editor's writing lost the quote's bytes: $(od -An -tx1 "$w2" | tail -6 | tr '\n' '|')"
fi
assert_file_contains "$w2" "Subject : Res [#123]:二回目" "the Shift_JIS subject is read as it was typed"
if [ "$(count_bytes "$w2" 81ac)" = 0 ]; then
  pass "no geta mark in the Shift_JIS editor's writing"
else
  fail "the Shift_JIS editor's text has a geta mark"
fi

# Run 3 leaves a text that is neither UTF-8 nor Shift_JIS: the member is
# told the line and mends it in the editor (run 4); nothing garbled is
# saved.
send r
wait_for "行目が読めません" || abort_scenario "no report of the broken line"
assert_contains "   4行目が読めません" "the broken line is named"
if [ "$(count_bytes "$E2E_DIR/tmp/rukotmp.rkd" ff)" = 1 ]; then
  pass "the broken text stays as the editor left it"
else
  fail "the broken text was changed"
fi
send x
wait_for "書き込みを保存します" || abort_scenario "no save question after the mended text"
send y
wait_for "RUKO Ver1.11" || abort_scenario

send BSpace
wait_for "BOARD< 5>" || abort_scenario "writings not in the title list"
send Escape
wait_for "終了します" || abort_scenario "no exit question"
send y
wait_exit 15 && assert_exit_code 0

expected="$E2E_DIR/expected.txt"
python3 - "$expected" "$QUOTE_HEX" <<'EOF'
import sys
q = b'>' + bytes.fromhex(sys.argv[2])
def block(subject):
    return [b'B# 5|R|123', subject.encode('cp932'), b'Y', q,
            '>以上です'.encode('cp932'), b'//', b'W', b'0']
lines = block("件名だけ") + [b"Q"] + block("二回目") + [b"Q"]
lines += [b'B# 5|R|123', '三回目'.encode('cp932'), b'Y',
          '了解です'.encode('cp932'), b'//', b'W', b'0', b'Q']
open(sys.argv[1], 'wb').write(b''.join(l + b'\r\n' for l in lines))
EOF
if cmp -s "$expected" "$E2E_DIR/UP.TXT"; then
  pass "UP.TXT holds the three replies, quotes byte for byte"
else
  fail "UP.TXT differs: $(sjis_text UP.TXT 2>/dev/null | tr '\n' '|')"
fi

finish
