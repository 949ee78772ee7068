#!/bin/bash
# No writing is lost: a saved post survives kill -9, an open editor, a
# closed window at the save question, a missing upload directory and a
# full disk, and each net's writings go into its own upload file, once.
source "$(dirname "$0")/lib.sh" "$1"

# The member's editor: writes the text it is given and, when told to,
# stays open until a flag file appears.
cat > "$E2E_DIR/editor.sh" <<'EOF'
#!/bin/sh
edit=
for a in "$@"; do case $a in */rukotmp.rkd) edit=$a ;; esac; done
[ -n "$EDITOR_TEXT" ] && [ -f "$EDITOR_TEXT" ] && cat "$EDITOR_TEXT" > "$edit"
if [ -n "$EDITOR_HOLD" ]; then
  touch "$EDITOR_HOLD.open"
  while [ ! -f "$EDITOR_HOLD" ]; do sleep 0.1; done
fi
exit 0
EOF
chmod +x "$E2E_DIR/editor.sh"

# One capture log per net: a board listing and one board article.
make_log() {
  python3 - "$1" "$2" <<'EOF'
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
    s('Date    : 26/12/19 21:00:00'), s('Subject : ' + sys.argv[2]),
    b'-' * 40, b'', s('はじめまして'),
    s('[RET]:次へ L:今の P:戻る R:ﾚｽ '), b'--- Disconnected ---',
]
open(sys.argv[1], 'wb').write(b''.join(l + b'\r\n' for l in lines))
EOF
}
mkdir -p "$E2E_DIR/a" "$E2E_DIR/b"
for net in a b; do
  printf 'SYSOP    SYSOP   \nABC123   たろう  \n' | write_sjis "$net/ID.DAT"
done
make_log "$E2E_DIR/a/0101.LOG" "Aの記事"
make_log "$E2E_DIR/b/0101.LOG" "Bの記事"

# config NET_A_UPFILE: two nets, A's upload file where given.
config() {
  write_cfg <<EOF
MACHINE = OTHER
EDITOR = $E2E_DIR/editor.sh
.START
NETNAME = ネットA
LOGFILE = $E2E_DIR/a/*.LOG
UPFILE  = ${1:-$E2E_DIR/a/UP.TXT}
MEMBER  = $E2E_DIR/a/ID.DAT
.END
.START
NETNAME = ネットB
LOGFILE = $E2E_DIR/b/*.LOG
UPFILE  = $E2E_DIR/b/UP.TXT
MEMBER  = $E2E_DIR/b/ID.DAT
.END
EOF
}

# open_net N: from the net menu into net N's title list (N = 1 or 2),
# keeping an upload file when asked.
open_net() {
  wait_for "ネットを選択してください" || abort_scenario "no net menu"
  sleep 0.3
  [ "$1" = 2 ] && move 2
  send Enter
  local end=$((SECONDS + 15))
  while :; do
    if screen_has "アップファイルが存在します"; then sleep 0.2; send n; fi
    screen_has "ハンドル変更者及び新規会員一覧" && ! screen_has "アップファイルが存在します" && break
    [ $SECONDS -ge $end ] && { fail "no title list"; abort_scenario; }
    sleep 0.2
  done
  sleep 0.2
}

# write_post: a new post from the board article's screen; stops at the
# save question.
write_post() {
  move 2
  send Enter
  wait_for "はじめまして" || abort_scenario "no article"
  sleep 0.2
  send w
}

# save: answers the save question, back to the title list.
save() {
  wait_for "書き込みを保存します" || abort_scenario "no save question"
  sleep 0.2
  send y
  wait_for "はじめまして" || abort_scenario "no article after saving"
  sleep 0.2
  send BSpace
  wait_for "BOARD< 5>" || abort_scenario "the writing is not listed"
  sleep 0.2
}

# leave_and_quit: back to the net menu and out.
leave_and_quit() {
  send Escape
  wait_for "ネットを選択してください" || abort_scenario "no net menu after leaving"
  sleep 0.2
  send q
  wait_for "よろしいですか" || abort_scenario
  send y
  wait_exit && assert_exit_code 0
}

# once FILE EXPECTED MESSAGE: FILE is byte for byte EXPECTED.
same_bytes() {
  if cmp -s "$1" "$2"; then pass "$3"
  else fail "$3: $(sjis_text "$1" 2>/dev/null | tr '\n' '|')"; fi
}

# check_after_import N FILE EXPECTED: a new start that imports net N
# (keeping its upload file) and leaves it; FILE then holds EXPECTED.
check_after_import() {
  fresh_start
  open_net "$1"
  leave_and_quit
  same_bytes "$2" "$3" "$4"
}

config
printf '件名一\n\n本文一\n' > "$E2E_DIR/text1"
printf '件名二\n\n本文二\n' > "$E2E_DIR/text2"
printf '件名三\n\n本文三\n' > "$E2E_DIR/text3"
expect_post 件名一 本文一 > "$E2E_DIR/one"
expect_post 件名二 本文二 > "$E2E_DIR/two"
expect_post 件名三 本文三 > "$E2E_DIR/three"

# --- kill -9 right after saving a post --------------------------------
E2E_ENV="EDITOR_TEXT=$E2E_DIR/text1"
fresh_start
open_net 1
write_post
save
kill -9 "$(ruko_pid)"
wait_exit
fresh_start
wait_for "ネットを選択してください" || abort_scenario
same_bytes "$E2E_DIR/a/UP.TXT" "$E2E_DIR/one" "killed after saving: the post is in A's upload file at the next start"
send q; wait_for "よろしいですか" && send y; wait_exit
check_after_import 1 "$E2E_DIR/a/UP.TXT" "$E2E_DIR/one" "after import and leave the post is there once"
if ls "$E2E_DIR"/tmp/ruko0*.rkd "$E2E_DIR"/tmp/rukoout.rkd >/dev/null 2>&1; then
  fail "writing files or the outbox left behind"
else pass "the outbox is empty"; fi
rm -f "$E2E_DIR/a/UP.TXT"

# --- kill -9 while the editor is open ---------------------------------
E2E_ENV="EDITOR_TEXT=$E2E_DIR/text2 EDITOR_HOLD=$E2E_DIR/hold"
fresh_start
open_net 1
write_post
end=$((SECONDS + 10))
while [ ! -f "$E2E_DIR/hold.open" ] && [ $SECONDS -lt $end ]; do sleep 0.1; done
kill -9 "$(ruko_pid)"
touch "$E2E_DIR/hold"
wait_exit
E2E_ENV=""
fresh_start
wait_for "前回保存されなかった書き込みがあります" || abort_scenario "the left text is not announced"
pass "the text left in the editor is announced at start"
send Enter
open_net 1
write_post
wait_for "編集しますか" || abort_scenario "the left text is not offered"
send y
save
leave_and_quit
same_bytes "$E2E_DIR/a/UP.TXT" "$E2E_DIR/two" "the text typed before the kill is the saved post"
check_after_import 1 "$E2E_DIR/a/UP.TXT" "$E2E_DIR/two" "and stays there once after import and leave"
rm -f "$E2E_DIR/a/UP.TXT" "$E2E_DIR/hold" "$E2E_DIR/hold.open"

# --- SIGHUP at the save question --------------------------------------
E2E_ENV="EDITOR_TEXT=$E2E_DIR/text3"
fresh_start
open_net 1
write_post
wait_for "書き込みを保存します" || abort_scenario "no save question"
kill -HUP "$(ruko_pid)"
wait_exit && assert_exit_code 1
E2E_ENV=""
fresh_start
wait_for "前回保存されなかった書き込みがあります" || abort_scenario "the text is not announced after SIGHUP"
send Enter
open_net 1
write_post
wait_for "編集しますか" || abort_scenario "the text is not offered after SIGHUP"
send y
save
leave_and_quit
check_after_import 1 "$E2E_DIR/a/UP.TXT" "$E2E_DIR/three" "the text of the closed window is saved, once"
rm -f "$E2E_DIR/a/UP.TXT"

# --- UPFILE in a missing directory at leave ----------------------------
config "$E2E_DIR/a/later/UP.TXT"
E2E_ENV="EDITOR_TEXT=$E2E_DIR/text1"
fresh_start
open_net 1
write_post
save
send Escape
wait_for "アップファイルが書き込み禁止になってます" || abort_scenario "no message for the missing directory"
pass "a missing upload directory is reported"
send Enter
wait_for "ネットを選択してください" || abort_scenario
send q; wait_for "よろしいですか" && send y; wait_exit
mkdir "$E2E_DIR/a/later"
check_after_import 1 "$E2E_DIR/a/later/UP.TXT" "$E2E_DIR/one" "the directory made, the next start delivers the post once"
config

# --- a read-only upload file at leave ---------------------------------
cp "$E2E_DIR/one" "$E2E_DIR/a/UP.TXT"
chmod 444 "$E2E_DIR/a/UP.TXT"
E2E_ENV="EDITOR_TEXT=$E2E_DIR/text2"
fresh_start
open_net 1
write_post
save
send Escape
wait_for "アップファイルが書き込み禁止になってます" || abort_scenario "no message for a read-only upload file"
pass "a read-only upload file is reported"
send Enter
wait_for "ネットを選択してください" || abort_scenario
send q; wait_for "よろしいですか" && send y; wait_exit
same_bytes "$E2E_DIR/a/UP.TXT" "$E2E_DIR/one" "the read-only upload file is left as it was"
chmod 644 "$E2E_DIR/a/UP.TXT"
cat "$E2E_DIR/one" "$E2E_DIR/two" > "$E2E_DIR/one_two"
check_after_import 1 "$E2E_DIR/a/UP.TXT" "$E2E_DIR/one_two" "made writable, the next start adds the waiting post, once"
rm -f "$E2E_DIR/a/UP.TXT"
E2E_ENV="EDITOR_TEXT=$E2E_DIR/text1"

# --- a full file system at leave --------------------------------------
mkdir -p "$E2E_DIR/small"
if mount -t tmpfs -o size=64k tmpfs "$E2E_DIR/small" 2>/dev/null; then
  trap 'umount "$E2E_DIR/small" 2>/dev/null; e2e_cleanup' EXIT
  config "$E2E_DIR/small/UP.TXT"
  fresh_start
  open_net 1
  write_post
  save
  dd if=/dev/zero of="$E2E_DIR/small/filler" bs=4k count=100 2>/dev/null
  send Escape
  wait_for "アップファイルが書き込み禁止になってます" || abort_scenario "no message for the full disk"
  pass "a full disk is reported"
  send Enter
  wait_for "ネットを選択してください" || abort_scenario
  send q; wait_for "よろしいですか" && send y; wait_exit
  rm -f "$E2E_DIR/small/filler"
  check_after_import 1 "$E2E_DIR/small/UP.TXT" "$E2E_DIR/one" "space freed, the next start delivers the post once"
  umount "$E2E_DIR/small"
  config
else
  echo "note: no tmpfs here, the full-disk case is left to the unit tests"
fi

# --- two nets: crash in A, open B first, then A ------------------------
E2E_ENV="EDITOR_TEXT=$E2E_DIR/text1"
fresh_start
open_net 1
write_post
save
kill -9 "$(ruko_pid)"
wait_exit
E2E_ENV="EDITOR_TEXT=$E2E_DIR/text2"
fresh_start
open_net 2
write_post
save
leave_and_quit
same_bytes "$E2E_DIR/b/UP.TXT" "$E2E_DIR/two" "B's upload file holds only B's post"
check_after_import 1 "$E2E_DIR/a/UP.TXT" "$E2E_DIR/one" "A's upload file holds only A's post, once"
check_after_import 2 "$E2E_DIR/b/UP.TXT" "$E2E_DIR/two" "B's post stays B's, once"

# --- two programs, different TMP, the same upload file -----------------
E2E_ENV="EDITOR_TEXT=$E2E_DIR/text3"
fresh_start
open_net 1
write_post
save
mkdir -p "$E2E_DIR/tmp2"
e2e_tmux new-session -d -s second -x 80 -y 25 -c "$E2E_DIR" \
  "cd $E2E_DIR && LANG=C.UTF-8 HOME=$E2E_DIR TMP=$E2E_DIR/tmp2/ ./ruko; exec sleep 100000"
end=$((SECONDS + 10))
until e2e_tmux capture-pane -p -t second | grep -qF "ネットを選択してください"; do
  [ $SECONDS -ge $end ] && break; sleep 0.1; done
e2e_tmux send-keys -t second Enter
end=$((SECONDS + 10))
until e2e_tmux capture-pane -p -t second | grep -qF "他のＲＵＫＯが使用中です"; do
  [ $SECONDS -ge $end ] && break; sleep 0.1; done
if e2e_tmux capture-pane -p -t second | grep -qF "【$E2E_DIR/a/UP.TXT】は他のＲＵＫＯが使用中です" ||
   e2e_tmux capture-pane -p -t second | grep -qF "UP.TXT】は他のＲＵＫＯが使用中です"; then
  pass "the second program is told that the upload file is in use"
else
  fail "no message in the second program: $(e2e_tmux capture-pane -p -t second | tr '\n' '|')"
fi
e2e_tmux kill-session -t second
leave_and_quit
cat "$E2E_DIR/one" "$E2E_DIR/three" > "$E2E_DIR/one_three"
same_bytes "$E2E_DIR/a/UP.TXT" "$E2E_DIR/one_three" "the first program's writings are all there, once"
finish
