# The shell escape (X) and the net's child command after reading logs.
source "$(dirname "$0")/lib.sh" "$1"

# A stand-in command processor: run interactively it leaves a marker and
# stays a moment (so that its notice can be seen); with -c it runs the
# command like /bin/sh.
cat > "$E2E_DIR/testshell" <<'SH'
#!/bin/sh
if [ "$1" = -c ]; then exec /bin/sh -c "$2"; fi
echo shell-ran > "$(dirname "$0")/shell-marker"
sleep 1
exit 0
SH
chmod +x "$E2E_DIR/testshell"
E2E_ENV="COMSPEC=$E2E_DIR/testshell"

mkdir -p "$E2E_DIR/log"
: > "$E2E_DIR/log/0101.LOG"

# write_net_cfg [EXTRA-NET-LINE]: one net whose upload file name holds a
# blank, a quote and a semicolon; the child command prints its arguments.
write_net_cfg() {
  write_cfg <<CFG
MACHINE = OTHER
LINE = 25
.START
NETNAME = テスト網
LOGFILE = $E2E_DIR/log/*.LOG
UPFILE  = up it's;x.txt
CHILD_P = printf '[%s]\n' \$U \$L > childout.txt
$1
.END
CFG
}

TITLE="ハンドル変更者及び新規会員一覧"

# restart_ruko: ends the previous run's window, then starts anew.
restart_ruko() {
  e2e_tmux kill-session -t "$E2E_SESSION" 2>/dev/null
  start_ruko "$@"
}

# --- one log: X runs the shell, and the child command runs at the end.
write_net_cfg ""
start_ruko
wait_for "$TITLE" || abort_scenario "title list did not come up"
send x
wait_for "EXIT と入力すると TAMU に戻ります(^^)" || abort_scenario
for _ in $(seq 50); do [ -f "$E2E_DIR/shell-marker" ] && break; sleep 0.1; done
if [ -f "$E2E_DIR/shell-marker" ]; then pass "X ran the command processor"
else fail "the command processor did not run"; fi
wait_for "$TITLE" || abort_scenario "title list did not come back after the shell"
assert_not_contains "EXIT と入力すると" "the shell's notice is gone again"
send Escape
wait_for "ＲＵＫＯを終了します。よろしいですか？" || abort_scenario
send Enter
wait_for "おつかれさまでした" || abort_scenario
wait_exit && assert_exit_code 0
if [ "$(cat "$E2E_DIR/childout.txt" 2>/dev/null)" = "[up it's;x.txt]
[$E2E_DIR/log/0101.LOG]" ]; then
  pass "child command ran with \$U and \$L expanded, each one argument"
else
  fail "child command output: $(cat "$E2E_DIR/childout.txt" 2>&1)"
fi

# --- two logs read together: the child command does not run.
rm -f "$E2E_DIR/childout.txt"
: > "$E2E_DIR/log/0102.LOG"
restart_ruko
wait_for "ログファイルを選択してください" || abort_scenario "no log menu"
send Tab
sleep 0.3
send 8   # the keypad 8 moves up like the arrow
sleep 0.3
send Tab
sleep 0.3
send Enter
wait_for "$TITLE" || abort_scenario "title list did not come up for two logs"
send Escape
wait_for "ログファイルを選択してください" || abort_scenario "no way back to the log menu"
send Escape
wait_for "ＲＵＫＯを終了します。よろしいですか？" || abort_scenario
send Enter
wait_exit && assert_exit_code 0
if [ -e "$E2E_DIR/childout.txt" ]; then fail "child command ran after two logs"
else pass "no child command after two logs"; fi

# --- CHILD_Y = ON and the question answered no: nothing runs.
rm -f "$E2E_DIR/log/0102.LOG" "$E2E_DIR/childout.txt"
write_net_cfg "CHILD_Y = ON"
restart_ruko
wait_for "$TITLE" || abort_scenario
send Escape
wait_for "ＲＵＫＯを終了します。よろしいですか？" || abort_scenario
send Enter
wait_for "登録されている子プロセスコマンドを実行しますか？" || abort_scenario
send n
wait_exit && assert_exit_code 0
if [ -e "$E2E_DIR/childout.txt" ]; then fail "child command ran although declined"
else pass "declined child command did not run"; fi

finish
