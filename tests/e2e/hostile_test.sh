#!/bin/bash
# Hostile names and a hostile environment: file names that look like
# commands reach the child command as exact paths, a shared temporary
# directory with planted links, configurations that cannot be used,
# terminals that cannot show the program, a terminal too small, and
# the leftovers of an ending.
source "$(dirname "$0")/lib.sh" "$1"

TITLE="ハンドル変更者及び新規会員一覧"

# mode_of FILE: the permission bits in octal.
mode_of() { stat -c '%a' "$1" 2>/dev/null; }

# quit_from_title_list: ESC, then yes to the exit question.
quit_from_title_list() {
  send Escape
  wait_for "ＲＵＫＯを終了します。よろしいですか？" || return 1
  send Enter
  wait_for "おつかれさまでした" || return 1
  wait_exit
}

# --- 1. names that look like commands reach the child whole ------------
mkdir -p "$E2E_DIR/logs"
UPNAME='up $(touch PWNED) it'"'"'s.txt'
for log in 'SOYO$(touch PWNED).LOG' 'SO YO it'"'"'s "q".LOG'; do
  rm -f "$E2E_DIR/logs/"*
  : > "$E2E_DIR/logs/$log"
  L="$E2E_DIR/logs/$log"
  U="$E2E_DIR/$UPNAME"
  while IFS='|' read -r child expected; do
    rm -f "$E2E_DIR/out" "$E2E_DIR/PWNED" "$E2E_DIR/logs/PWNED"
    write_cfg <<CFG
MACHINE = OTHER
.START
NETNAME = テスト網
LOGFILE = $E2E_DIR/logs/*.LOG
UPFILE  = $U
CHILD_P = $child
.END
CFG
    start_ruko
    wait_for "$TITLE" || abort_scenario "no title list for $log"
    quit_from_title_list || abort_scenario "no clean end for $log"
    want=${expected//@L/$L}
    want=${want//@U/$U}
    got=$(cat "$E2E_DIR/out" 2>/dev/null)
    if [ "$got" = "$want" ]; then pass "$child gets the exact paths for $log"
    else fail "$child with $log: out holds [$got], not [$want]"; fi
    if ls "$E2E_DIR/PWNED" "$E2E_DIR/logs/PWNED" >/dev/null 2>&1; then
      fail "a name ran a command ($child, $log)"
    else
      pass "no command from a name ($child)"
    fi
  done <<'CASES'
echo "$L" "$U" > out|@L @U
echo '$L' > out|@L
echo $L $U > out|@L @U
CASES
done

# --- 2. a shared sticky TMP with a planted link ------------------------
shared="$E2E_DIR/shared"
mkdir -p "$shared" && chmod 1777 "$shared"
printf 'precious\n' > "$E2E_DIR/victim.txt"
chmod 644 "$E2E_DIR/victim.txt"
ln -s "$E2E_DIR/victim.txt" "$shared/rukoart.rkd"
ln -s "$E2E_DIR/victim.txt" "$shared/rukottl.rkd"
ln -s "$E2E_DIR/victim.txt" "$shared/rukoout.rkd"
ln -s "$E2E_DIR/victim.txt" "$shared/rukoout.new"
cp "$(dirname "$0")/fake_editor" "$E2E_DIR/fake_editor"
printf 'ハナ\n' > "$E2E_DIR/handle.txt"
mkdir -p "$E2E_DIR/own"
cp "${RUKO_SOURCE_DIR:-$(dirname "$0")/../..}/examples/SOYO0508.LOG" "$E2E_DIR/own/0508.LOG"
write_cfg <<CFG
MACHINE = OTHER
EDITOR = $E2E_DIR/fake_editor
.START
NETNAME = テスト網
LOGFILE = $E2E_DIR/own/*.LOG
UPFILE  = $E2E_DIR/own/UP.TXT
MEMBER  = $E2E_DIR/own/ID.DAT
.END
CFG
E2E_ENV="FAKE_EDITOR_TEXT=$E2E_DIR/handle.txt TMP=$shared/; umask 000"
start_ruko
wait_for "保存しますか？" || abort_scenario "no member question"
send y
wait_for "$TITLE" || abort_scenario "no title list in the shared directory"
if [ "$(cat "$E2E_DIR/victim.txt")" = precious ] && [ "$(mode_of "$E2E_DIR/victim.txt")" = 644 ]; then
  pass "the links' target is untouched"
else
  fail "the links' target changed: $(cat "$E2E_DIR/victim.txt") $(mode_of "$E2E_DIR/victim.txt")"
fi
for f in rukoart.rkd rukottl.rkd rukohdl.rkd ruko.lck; do
  if [ -f "$shared/$f" ] && [ ! -L "$shared/$f" ] && [ "$(mode_of "$shared/$f")" = 600 ]; then
    pass "$f is a private file of its own"
  else
    fail "$f: $(ls -l "$shared/$f" 2>&1)"
  fi
done
if [ "$(mode_of "$E2E_DIR/own/ID.DAT")" = 600 ]; then pass "a new member file is private"
else fail "ID.DAT mode $(mode_of "$E2E_DIR/own/ID.DAT")"; fi
send h
wait_for "ハンドル変更" || abort_scenario "no member-data menu"
sleep 0.3
send Enter
wait_for "書き込みを保存します。よろしいですか？" || abort_scenario "no save question"
sleep 0.3
send y
wait_for "Handle" || abort_scenario "the writing is not listed"
writing=$(ls "$shared"/ruko0*.rkd 2>/dev/null | head -1)
if [ -n "$writing" ] && [ "$(mode_of "$writing")" = 600 ]; then pass "the writing file is private"
else fail "writing file: $(ls -l "$shared" 2>&1)"; fi
if [ -f "$shared/rukoout.rkd" ] && [ ! -L "$shared/rukoout.rkd" ] && [ "$(mode_of "$shared/rukoout.rkd")" = 600 ]; then
  pass "the outbox list replaced its planted link with a private file"
else
  fail "rukoout.rkd: $(ls -l "$shared/rukoout.rkd" 2>&1)"
fi
if [ "$(cat "$E2E_DIR/victim.txt")" = precious ]; then pass "the links' target is still untouched"
else fail "the target changed: $(cat "$E2E_DIR/victim.txt")"; fi
quit_from_title_list
assert_exit_code 0
if [ "$(mode_of "$E2E_DIR/own/UP.TXT")" = 600 ]; then pass "a new upload file is private"
else fail "UP.TXT mode $(mode_of "$E2E_DIR/own/UP.TXT")"; fi
if [ -e "$shared/ruko.lck" ]; then fail "lock file left behind"; else pass "lock file removed at the end"; fi
E2E_ENV=

# --- 3. a TMP others can write into without the sticky bit -------------
open_dir="$E2E_DIR/open"
mkdir -p "$open_dir" && chmod 0777 "$open_dir"
run_in_window open "TMP=$(printf '%q' "$open_dir") ./ruko 2> open.err"
wait_window_exit open 5 && assert_exit_code 1
if grep -qF "他のユーザーも書き込めます" "$E2E_DIR/open.err" && grep -qF "$open_dir" "$E2E_DIR/open.err"; then
  pass "an open TMP is refused, named in the message"
else
  fail "open TMP message: $(cat "$E2E_DIR/open.err")"
fi
if [ -z "$(ls -A "$open_dir")" ]; then pass "nothing made in the open TMP"; else fail "files in the open TMP: $(ls -A "$open_dir")"; fi

# --- 4. configurations that cannot be used ------------------------------
too_long() { printf '%*s' "$1" '' | tr ' ' p; }
while IFS='|' read -r key limit where; do
  value=$(too_long $((limit + 1)))
  if [ "$where" = global ]; then
    printf '%s%s\n.START\nNETNAME = A\n.END\n' "$key" "$value" | write_cfg
  else
    printf '.START\nNETNAME = A\n%s%s\n.END\n' "$key" "$value" | write_cfg
  fi
  name=${key%% *}
  run_in_window "cfg$name" "timeout 1 ./ruko 2> cfg.err"
  wait_window_exit "cfg$name" 5
  if [ "$E2E_RC" = 1 ] && grep -qF "$name の値が長すぎます（$limit バイトまで）" "$E2E_DIR/cfg.err"; then
    pass "too long $name refused with its limit"
  else
    fail "too long $name: rc $E2E_RC, said: $(cat "$E2E_DIR/cfg.err")"
  fi
done <<'CASES'
EDITOR = |79|global
OP1 = |79|global
OP2 = |79|global
LOGFILE = |79|net
UPFILE  = |79|net
CUTFILE = |79|net
MEMBER  = |79|net
CHILD_P = |127|net
CASES

for kind in directory zero fifo; do
  rm -rf "$E2E_DIR/ruko.cfg"
  case $kind in
    directory) mkdir "$E2E_DIR/ruko.cfg" ;;
    zero) ln -s /dev/zero "$E2E_DIR/ruko.cfg" ;;
    fifo) mkfifo "$E2E_DIR/ruko.cfg" ;;
  esac
  run_in_window "cfg$kind" "timeout 1 ./ruko 2> cfg.err"
  wait_window_exit "cfg$kind" 5
  case $kind in
    directory) said="【 ruko.cfg 】はディレクトリです" ;;
    *) said="【 ruko.cfg 】を読めません (cannot be read" ;;
  esac
  if [ "$E2E_RC" = 1 ] && grep -qF "$said" "$E2E_DIR/cfg.err" && grep -qF "$E2E_DIR/ruko.cfg" "$E2E_DIR/cfg.err"; then
    pass "ruko.cfg as a $kind: message and exit 1 within a second"
  else
    fail "ruko.cfg as a $kind: rc $E2E_RC, said: $(cat "$E2E_DIR/cfg.err")"
  fi
done
rm -rf "$E2E_DIR/ruko.cfg"

# --- 5. terminals that cannot show the program --------------------------
write_two_nets_cfg OTHER
rm -rf "$E2E_DIR/tmp" && mkdir -m 700 -p "$E2E_DIR/tmp"
while IFS='|' read -r what command text; do
  rm -f "$E2E_DIR/term.out"
  run_in_window term "$command"
  wait_window_exit term 5
  if [ "$E2E_RC" = 1 ] && grep -qF "$text" "$E2E_DIR/term.err"; then
    pass "$what: exit 1 with the message on stderr"
  else
    fail "$what: rc $E2E_RC, said: $(cat "$E2E_DIR/term.err")"
  fi
  if [ -z "$(ls -A "$E2E_DIR/tmp")" ]; then pass "$what: nothing touched"
  else fail "$what left: $(ls -A "$E2E_DIR/tmp")"; fi
  e2e_tmux kill-window -t "$E2E_SESSION:term"
done <<'CASES'
TERM=dumb|TERM=dumb ./ruko 2> term.err|画面を表示できません
TERM unset|env -u TERM ./ruko 2> term.err|TERM が設定されていません
unknown TERM|TERM=no-such-terminal ./ruko 2> term.err|TERM=no-such-terminal
stdin not a terminal|./ruko < /dev/null 2> term.err|端末の中でしか動きません
CASES
run_in_window term './ruko > term.out 2> term.err'
wait_window_exit term 5
if [ "$E2E_RC" = 1 ] && grep -qF "端末の中でしか動きません" "$E2E_DIR/term.err" && [ ! -s "$E2E_DIR/term.out" ]; then
  pass "stdout to a file: exit 1, message on stderr, the file stays empty"
else
  fail "stdout to a file: rc $E2E_RC, out $(wc -c < "$E2E_DIR/term.out"), said: $(cat "$E2E_DIR/term.err")"
fi
e2e_tmux kill-server 2>/dev/null

# --- 6. a terminal smaller than 80 x (LINE - 1) -------------------------
# Row LINE is never drawn on, so 80x24 is enough for LINE = 25; below
# that the size screen says how to leave, and q, ESC and Ctrl-C end the
# program with exit code 1 and the size message on standard error.
for key in q Escape C-c; do
  run_in_window small './ruko 2> small.err' 20
  wait_for "端末を 80x24 以上の大きさにして下さい（今 80x20）" || abort_scenario "no size line"
  assert_row 10 "端末を 80x24 以上の大きさにして下さい（今 80x20）" "the size line stands in the middle"
  assert_row 12 "q か ESC で終了します" "the size screen says how to leave"
  assert_not_contains "ネットを選択してください" "no cut-off menu"
  send x   # any other key does nothing
  sleep 0.3
  if [ -s "$E2E_DIR/small.rc" ]; then fail "x ended the size screen"; else pass "x does nothing on the size screen"; fi
  send "$key"
  wait_window_exit small 5
  if [ "$E2E_RC" = 1 ] && grep -qF "端末を 80x24 以上の大きさにして下さい（今 80x20）" "$E2E_DIR/small.err"; then
    pass "$key on the size screen: exit 1, the size message on stderr"
  else
    fail "$key on the size screen: rc $E2E_RC, said: $(cat "$E2E_DIR/small.err")"
  fi
  [ -e "$E2E_DIR/tmp/ruko.lck" ] && fail "$key left the lock file" || pass "$key: no lock file left"
  e2e_tmux kill-server 2>/dev/null
done

# --- 7. no TMP: the lock file beside the start does not stay -----------
run_in_window notmp 'env -u TMP -u TEMP ./ruko'
wait_for "ネットを選択してください" || abort_scenario "no menu without TMP"
if [ -f "$E2E_DIR/ruko.lck" ]; then pass "the lock file is in the start directory"; else fail "no lock file"; fi
send q
wait_for "よろしいですか" && send y
wait_window_exit notmp 10 && assert_exit_code 0
if [ -e "$E2E_DIR/ruko.lck" ]; then fail "ruko.lck left in the start directory"; else pass "ruko.lck removed at the end"; fi
e2e_tmux kill-server 2>/dev/null

# A fatal signal takes the lock file away as well.
run_in_window crash './ruko'
wait_for "ネットを選択してください" || abort_scenario "no menu before the crash"
crash_pid=$(pgrep -P "$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}')" -x ruko | head -1)
if [ -n "$crash_pid" ]; then kill -SEGV "$crash_pid"; else fail "no ruko process to crash"; fi
wait_window_exit crash 10
if [ "$E2E_RC" -gt 128 ] && [ ! -e "$E2E_DIR/tmp/ruko.lck" ]; then pass "a fatal signal leaves no lock file"
else fail "after SIGSEGV: rc $E2E_RC, $(ls -A "$E2E_DIR/tmp")"; fi
e2e_tmux kill-server 2>/dev/null

# --- 8. a start in a deleted directory ----------------------------------
mkdir -p "$E2E_DIR/gone"
run_in_window gone "cd gone && rmdir ../gone && ../ruko 2> ../gone.err"
wait_window_exit gone 5 && assert_exit_code 1
if grep -qF "カレントディレクトリがもうありません" "$E2E_DIR/gone.err"; then pass "a deleted directory is named as the cause"
else fail "deleted directory: $(cat "$E2E_DIR/gone.err")"; fi

finish
