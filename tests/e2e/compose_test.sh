# Writing in the scripted editor: a reply, a new post, a mail to two
# members and a handle change, and a cut into CUT.TXT; leaving the title
# list writes the upload file; the next import keeps it and shows the
# writings again.
source "$(dirname "$0")/lib.sh" "$1"

use_fake_editor
write_editor_cfg OTHER MYSELF

write_sjis ID.DAT <<'EOF'
SYSOP    SYSOP   
ABC123   たろう  
DEF456   じろう  
XYZ789   はなこ  
EOF

# The capture log: one board article and one mail.
write_small_log "$E2E_DIR/0101.LOG"

# What the member types, run by run (in the terminal's encoding).
printf '\n\nありがとう\n' > "$E2E_DIR/editor/1"
printf '新しい話題\n\n本文です\n' > "$E2E_DIR/editor/2"
printf '打ち合わせ\n\n明日です\n' > "$E2E_DIR/editor/3"
printf -- '----:---(半角８文字以内)\nハナコ\n' > "$E2E_DIR/editor/4"
E2E_ENV="FAKE_EDITOR_DIR=$E2E_DIR/editor/"

start_ruko
wait_for "Meeting" 15 || abort_scenario "title list not shown"

# Reply to the board article.
send_moved 2
send Enter
wait_for "RUKO Ver1.11" || abort_scenario
send r
wait_for "書き込みを保存します" || abort_scenario "no save question after the reply"
send y
wait_for "RUKO Ver1.11" || abort_scenario

# A new post on the article's board, from the board menu.
send b
wait_for "0  メール" || abort_scenario "no board menu"
send Enter
wait_for "書き込みを保存します" || abort_scenario "no save question after the post"
send y
wait_for "RUKO Ver1.11" || abort_scenario
send BSpace
wait_for "BOARD< 5>" || abort_scenario "writings not in the title list"
assert_contains "BOARD< 5> # 123 へのレスです" "the reply is listed"
assert_contains "BOARD< 5>       新しい話題" "the new post is listed"

# A mail to two members, from the mail title.
send_moved 2
send w
wait_for "メール送付人数" || abort_scenario "no member menu"
send_moved 2
send_moved Tab
send Tab
wait_for "メール送付人数(MAX:16) :  2" || abort_scenario "two members not marked"
send Enter
wait_for "書き込みを保存します" || abort_scenario "no save question after the mail"
send y
wait_for "MAIL            打ち合わせ" || abort_scenario "the mail is not listed"

# A handle change from the member-data menu.
send h
wait_for "キャンセル" || abort_scenario "no member-data menu"
send Enter
wait_for "書き込みを保存します" || abort_scenario "no save question after the handle change"
send y
wait_for "Handle          ハンドル変更" || abort_scenario "the handle change is not listed"

# Cut the board article into CUT.TXT.
send_moved 7
send_moved 2
send Enter
wait_for "Subject : Hello" || abort_scenario "the article is not shown"
send c
wait_for "アーティクルを保存します" || abort_scenario "no cut dialog"
send Enter
wait_for "Subject : Hello" || abort_scenario "the article is not shown after the cut"
send BSpace
wait_for "MAIL            打ち合わせ" || abort_scenario "no title list after the cut"
cut_expected="$E2E_DIR/cut_expected.txt"
python3 - "$E2E_DIR/0101.LOG" "$cut_expected" <<'PY'
import sys
log = open(sys.argv[1], 'rb').read().split(b'\r\n')
start = next(i for i, l in enumerate(log) if l.startswith('ｾｸｼｮﾝ名 : 雑談'.encode('cp932')))
lines = log[start:start + 7]   # section, sender, date, subject, ruler, empty, body
del lines[4]                   # the host's ruler is not stored
article = lines[:5] + [b''] + lines[5:]   # an extra empty line after the header
open(sys.argv[2], 'wb').write(b''.join(l + b'\r\n' for l in article) + b'\r\n\r\n')
PY
if cmp -s "$cut_expected" "$E2E_DIR/CUT.TXT"; then
  pass "CUT.TXT holds the article byte for byte"
else
  fail "CUT.TXT differs: $(sjis_text CUT.TXT 2>/dev/null | tr '\n' '|')"
fi

# Leaving the title list writes the upload file.
send Escape
wait_for "終了します" || abort_scenario "no exit question"
send y
wait_exit 15 && assert_exit_code 0

expected="$E2E_DIR/expected.txt"
write_sjis "$expected" <<'EOF'
B# 5|R|123

Y
ありがとう
//
W
0
Q
B# 5|E
新しい話題
Y
本文です
//
W
0
Q
ME|ABC123
打ち合わせ
Y
明日です
//
W
0
ME|DEF456
打ち合わせ
Y
明日です
//
W
0
IH
ハナコ
0
EOF
if cmp -s "$expected" "$E2E_DIR/UP.TXT"; then
  pass "UP.TXT holds the four writings byte for byte"
else
  fail "UP.TXT differs: $(sjis_text UP.TXT 2>/dev/null | head -40 | tr '\n' '|')"
fi
if ls "$E2E_DIR"/tmp/ruko0*.rkd >/dev/null 2>&1; then
  fail "writing files left in the temporary directory"
else
  pass "writing files removed after the upload file was written"
fi

# Import again, keep the upload file: the writings come back.
start_ruko
wait_for "アップファイルが存在します" 15 || abort_scenario "no upload question"
send n
wait_for "Meeting" 15 || abort_scenario "title list not shown again"
assert_contains "BOARD< 5> # 123 へのレスです" "the reply is back"
assert_contains "BOARD< 5>       新しい話題" "the new post is back"
assert_contains "MAIL            打ち合わせ" "the mail is back"
assert_contains "Handle          ハンドル変更" "the handle change is back"
send Escape
wait_for "終了します" || abort_scenario
send y
wait_exit 15 && assert_exit_code 0

finish
