#!/bin/bash
# Faults: a second program on the same temporary directory is refused,
# and a lost terminal still saves the pending writings.
source "$(dirname "$0")/lib.sh" "$1"

write_cfg <<'EOF2'
MACHINE = OTHER
.START
NETNAME = 試験ネット
LOGFILE = *.LOG
.END
.START
NETNAME = 別のネット
LOGFILE = OTHER/*.LOG
.END
EOF2

# --- a second program on the same temporary directory -------------------
start_ruko
wait_for "ネットを選択してください" || abort_scenario "no net menu"
run_in_window second './ruko 2> second.err'
wait_window_exit second 10
second="$(cat "$E2E_DIR/second.err") rc=$E2E_RC"
if [[ $second == *"一時ディレクトリで動いています"* && $second == *"rc=1"* ]]; then
  pass "a second program on the same directory is refused"
else
  fail "second program should be refused, said: $second"
fi
other=$(mktemp -d "$E2E_DIR/other-XXXXXX")
if running; then pass "the first program is still running"; else fail "the first program ended"; fi
run_in_window third "TMP=$(printf '%q' "$other/") ./ruko 2> third.err"
for _ in $(seq 50); do
  capture_window third | grep -qF "ネットを選択してください" && break
  sleep 0.1
done
if capture_window third | grep -qF "ネットを選択してください" && [ ! -s "$E2E_DIR/third.err" ]; then
  pass "another temporary directory is not refused"
else
  fail "another temporary directory should not be refused: $(cat "$E2E_DIR/third.err")"
fi
e2e_tmux send-keys -t "$E2E_SESSION:third" q
sleep 0.5
e2e_tmux send-keys -t "$E2E_SESSION:third" y
wait_window_exit third 10 && [ "$E2E_RC" = 0 ] && pass "the other program ends normally"
send q
wait_for "よろしいですか" && send y
wait_exit && assert_exit_code 0

# --- the terminal goes away while a writing is pending ------------------
cp "$(dirname "$0")/fake_editor" "$E2E_DIR/fake_editor"
printf 'ハナ\n' > "$E2E_DIR/handle.txt"  # the editor speaks the terminal's UTF-8
mkdir -p "$E2E_DIR/hup"
: > "$E2E_DIR/hup/0101.LOG"
write_cfg <<EOF2
MACHINE = DOSV
EDITOR = $E2E_DIR/fake_editor
.START
NETNAME = 試験ネット
LOGFILE = $E2E_DIR/hup/*.LOG
UPFILE  = $E2E_DIR/hup/UP.TXT
MEMBER  = $E2E_DIR/hup/ID.DAT
.END
EOF2
E2E_ENV="FAKE_EDITOR_TEXT=$E2E_DIR/handle.txt"
start_ruko
wait_for "ハンドル変更者及び新規会員一覧" || abort_scenario "no title list"
sleep 0.3
send h
wait_for "ハンドル変更" || abort_scenario "no member-data menu"
sleep 0.3
send Enter
wait_for "書き込みを保存します。よろしいですか？" || abort_scenario "no save question"
sleep 0.3
send y
wait_for "Handle" || abort_scenario "the writing is not listed"
pane=$(e2e_tmux list-panes -t "$E2E_SESSION" -F '#{pane_pid}')
pid=$(pgrep -P "$pane" -x ruko)
if [ -n "$pid" ]; then kill -HUP "$pid"; pass "SIGHUP sent"; else fail "no ruko process"; fi
wait_exit && assert_exit_code 1
if [ -e "$E2E_DIR/tmp/ruko.lck" ]; then fail "the lock file stayed after the hang-up"
else pass "the lock file is removed after a hang-up too"; fi
assert_file_contains "$E2E_DIR/hup/UP.TXT" "IH" "the pending handle change reached the upload file"
assert_file_contains "$E2E_DIR/hup/UP.TXT" "ハナ"
if ls "$E2E_DIR/tmp/"ruko0*.rkd >/dev/null 2>&1; then fail "writing files left behind"
else pass "the writing files are gone once uploaded"; fi

finish
