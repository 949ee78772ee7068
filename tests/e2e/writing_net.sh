# One net with one board article and an editor that writes a given text,
# for the scenarios that save a post and then lose the program (sourced
# after lib.sh).  The net's files lie where NET_DIR says (default
# $E2E_DIR/net); the scenario writes the configuration with net_config.

NET_DIR=${NET_DIR:-$E2E_DIR/net}

cat > "$E2E_DIR/editor.sh" <<'EOF'
#!/bin/sh
edit=
for a in "$@"; do case $a in */rukotmp.rkd) edit=$a ;; esac; done
[ -n "$EDITOR_TEXT" ] && [ -f "$EDITOR_TEXT" ] && cat "$EDITOR_TEXT" > "$edit"
exit 0
EOF
chmod +x "$E2E_DIR/editor.sh"

# The capture log: a board listing and one board article.
python3 - "$E2E_DIR/0101.LOG" <<'EOF'
import sys
def s(text): return text.encode('cp932')
def pad(b, n): return b + b' ' * (n - len(b))
line = pad(s('送信者  : ') + s('ABC123'), 17) + b'  [' + s('たろう')
sender = pad(pad(line, 28) + b']', 43) + b'%4d' % 123
leaders = s(' ･') * 20
lines = [
    s('NEWS :日付指定 26/12/19'),
    (pad(b'#05', 13) + b' ' + s('雑談ボード') + leaders)[:48] + s('新しい ﾒｯｾｰｼﾞはありません'),
    s('Read subjects:'), b'',
    s('ｾｸｼｮﾝ名 : 雑談ボード (#005)'), sender,
    s('Date    : 26/12/19 21:00:00'), s('Subject : 記事'),
    b'-' * 40, b'', s('はじめまして'),
    s('[RET]:次へ L:今の P:戻る R:ﾚｽ '), b'--- Disconnected ---',
]
open(sys.argv[1], 'wb').write(b''.join(l + b'\r\n' for l in lines))
EOF
printf 'SYSOP    SYSOP   \nABC123   たろう  \n' | write_sjis ID.DAT
printf '件名一\n\n本文一\n' > "$E2E_DIR/text1"
printf '件名二\n\n本文二\n' > "$E2E_DIR/text2"

# net_config: the configuration, with the net's upload file in NET_DIR.
net_config() {
  write_cfg <<EOF
MACHINE = OTHER
EDITOR = $E2E_DIR/editor.sh
.START
NETNAME = ネット
LOGFILE = $E2E_DIR/*.LOG
UPFILE  = $NET_DIR/UP.TXT
MEMBER  = $E2E_DIR/ID.DAT
.END
EOF
}

# open_net: from the net menu (or straight) into the title list,
# keeping an upload file when asked.
open_net() {
  local end=$((SECONDS + 15))
  while :; do
    if screen_has "アップファイルが存在します"; then sleep 0.2; send n; fi
    screen_has "ハンドル変更者及び新規会員一覧" && ! screen_has "アップファイルが存在します" && break
    [ $SECONDS -ge $end ] && { fail "no title list"; abort_scenario; }
    sleep 0.2
  done
  sleep 0.2
}

# write_and_save: a new post from the article's screen, saved; back in
# the title list with the writing listed.
write_and_save() {
  move 2
  send Enter
  wait_for "はじめまして" || abort_scenario "no article"
  sleep 0.2
  send w
  wait_for "書き込みを保存します" || abort_scenario "no save question"
  sleep 0.2
  send y
  wait_for "はじめまして" || abort_scenario "no article after saving"
  sleep 0.2
  send BSpace
  wait_for "BOARD< 5>" || abort_scenario "the writing is not listed"
}

# quit_now: the exit question from the title list or the closing screen.
quit_now() {
  send q
  wait_for "よろしいですか" || abort_scenario
  send y
  wait_exit
}

# same_bytes FILE EXPECTED MESSAGE
same_bytes() {
  if cmp -s "$1" "$2"; then pass "$3"
  else fail "$3: $(sjis_text "$1" 2>/dev/null | tr '\n' '|')"; fi
}
