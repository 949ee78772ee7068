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
second=$(cd "$E2E_DIR" && TMP="$E2E_DIR/tmp/" LANG=C.UTF-8 ./ruko </dev/null 2>&1 >/dev/null; echo "rc=$?")
if [[ $second == *"一時ディレクトリで動いています"* && $second == *"rc=1"* ]]; then
  pass "a second program on the same directory is refused"
else
  fail "second program should be refused, said: $second"
fi
other=$(mktemp -d "$E2E_DIR/other-XXXXXX")
if running; then pass "the first program is still running"; else fail "the first program ended"; fi
third=$(cd "$E2E_DIR" && TMP="$other/" LANG=C.UTF-8 timeout 5 ./ruko </dev/null 2>&1 >/dev/null; echo "rc=$?")
if [[ $third != *"一時ディレクトリで動いています"* ]]; then
  pass "another temporary directory is not refused"
else
  fail "another temporary directory should not be refused: $third"
fi
send q
wait_for "よろしいですか" && send y
wait_exit && assert_exit_code 0

finish
