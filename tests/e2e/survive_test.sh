#!/bin/bash
# What a start finds although its temporary directory forgot: a post
# saved with no TMP set in one directory, the program killed, is
# delivered once by a start from another directory.  And the lock files
# beside the upload file and the member data file go at every way out
# the program is given, fatal signals included.
source "$(dirname "$0")/lib.sh" "$1"
NET_DIR=$E2E_DIR/net
mkdir -p "$NET_DIR" "$E2E_DIR/one" "$E2E_DIR/two"
source "$(dirname "$0")/writing_net.sh"
net_config
expect_post 件名一 本文一 > "$E2E_DIR/post1"

# run_from NAME DIR: the program started in DIR with neither TMP nor
# TEMP set (its work files go to DIR), in window NAME.
run_from() {
  e2e_tmux kill-server 2>/dev/null
  local end=$((SECONDS + 5))
  while e2e_tmux ls >/dev/null 2>&1 && [ $SECONDS -lt $end ]; do sleep 0.1; done
  run_in_window "$1" "unset TMP TEMP; cd $(printf '%q' "$2") && HOME=$(printf '%q' "$E2E_DIR") XDG_CONFIG_HOME=$(printf '%q' "$E2E_DIR/xdg") EDITOR_TEXT=$(printf '%q' "$E2E_DIR/text1") $(printf '%q' "$E2E_DIR/ruko")"
}

# --- no TMP: saved in one directory, killed, started from another -----
run_from first "$E2E_DIR/one"
open_net
write_and_save
ls "$E2E_DIR"/one/ruko0*.rkd >/dev/null 2>&1 && pass "the work files lie in the start directory" \
  || fail "no writing file in the start directory"
kill -9 "$(ruko_pid)"
wait_window_exit first
run_from second "$E2E_DIR/two"
open_net
quit_now_window() { send q; wait_for "よろしいですか" || abort_scenario; send y; wait_window_exit "$1"; }
quit_now_window second
same_bytes "$NET_DIR/UP.TXT" "$E2E_DIR/post1" "a start from another directory delivers the post"
# The first directory still holds its manifest and files: a start there
# finds the post in the upload file and adds nothing.
run_from third "$E2E_DIR/one"
open_net
quit_now_window third
same_bytes "$NET_DIR/UP.TXT" "$E2E_DIR/post1" "and a start from the first directory adds nothing: once"
if ls "$E2E_DIR"/state/ruko/*.grp >/dev/null 2>&1; then fail "the state copy stayed"
else pass "nothing waits in the state directory"; fi
rm -f "$NET_DIR/UP.TXT"

# --- a damaged writing is never delivered -----------------------------
# Saved, killed, its writing file emptied while nothing runs (as a power
# cut before the last round left it): the start names the writing and
# its net, the upload file stays as it was, and the writing waits.
expect_post 前の 古い > "$E2E_DIR/old"
cp "$E2E_DIR/old" "$NET_DIR/UP.TXT"
E2E_ENV="EDITOR_TEXT=$E2E_DIR/text1"
fresh_start
open_net
write_and_save
kill -9 "$(ruko_pid)"
wait_exit
written=$(ls "$E2E_DIR"/tmp/ruko0*.rkd | sort | tail -1)
: > "$written"
fresh_start
wait_for "ネット：書き込み【$(basename "$written")】が壊れているので送れません" &&
  pass "the start names the damaged writing and its net"
# Opening the net tries again (and says so again); the net still opens,
# and its title list shows the damaged writing, for the member to
# withdraw or to leave waiting.
end=$((SECONDS + 15))
until screen_has "ハンドル変更者及び新規会員一覧" || [ $SECONDS -ge $end ]; do
  if screen_has "アップファイルが存在します"; then send n; sleep 0.3
  elif screen_has "何かキーを押してください"; then send Enter; sleep 0.3; fi
  sleep 0.1
done
wait_for "件名一" && pass "the title list still lists the writing"
send q
wait_for "よろしいですか" || abort_scenario
send y
# Leaving says again that it cannot be sent.
wait_for "が壊れているので送れません" && pass "leaving tells it again"
send Enter
wait_exit
same_bytes "$NET_DIR/UP.TXT" "$E2E_DIR/old" "the upload file is as it was"
grep -q "W $(basename "$written")" "$E2E_DIR/tmp/rukoout.rkd" && pass "the damaged writing still waits" ||
  fail "the damaged writing left the outbox"
rm -f "$NET_DIR/UP.TXT" "$E2E_DIR"/tmp/ruko* "$E2E_DIR"/state/ruko/*
E2E_ENV=""

# --- the lock files at every way out ----------------------------------
for sig in TERM HUP SEGV ABRT; do
  fresh_start
  open_net
  if [ -e "$NET_DIR/UP.TXT.lck" ] && [ -e "$E2E_DIR/ID.DAT.lck" ]; then
    pass "SIG$sig: both lock files are there while the net is open"
  else
    fail "SIG$sig: no lock files while the net is open"
  fi
  kill -"$sig" "$(ruko_pid)"
  wait_exit
  if [ -e "$NET_DIR/UP.TXT.lck" ] || [ -e "$E2E_DIR/ID.DAT.lck" ] || [ -e "$E2E_DIR/tmp/ruko.lck" ]; then
    fail "SIG$sig: a lock file stayed"
  else
    pass "SIG$sig: every lock file is gone"
  fi
done
fresh_start
open_net
quit_now
if [ -e "$NET_DIR/UP.TXT.lck" ] || [ -e "$E2E_DIR/ID.DAT.lck" ]; then fail "a lock file stayed after quitting"
else pass "quitting removes the lock files"; fi

# A dangling link at the lock's name does not take the lock away: the
# net is refused as in use, and nothing is made through the link.
ln -s "$E2E_DIR/nowhere" "$NET_DIR/UP.TXT.lck"
fresh_start
wait_for "他のＲＵＫＯが使用中です" && pass "a link at the lock's name keeps the net closed"
[ -e "$E2E_DIR/nowhere" ] && fail "the link was followed" || pass "nothing made through the link"
rm -f "$NET_DIR/UP.TXT.lck"
finish
