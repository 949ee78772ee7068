#!/bin/bash
# A work directory that fills up while a log is read: the member is
# told, the program goes on, the log is left as it was, and with room
# again the same log reads whole.
source "$(dirname "$0")/lib.sh" "$1"

# press KEY...: sends keys once the program has had a moment to reach
# its key wait (keys typed while it is busy are thrown away).
press() {
  sleep 0.3
  send "$@"
}

# One board article whose body (8,000 plain lines, about 190 KB) is
# longer than the small file system holds.
{
  printf 'Read subjects: 1\n\n'
  printf 'ｾｸｼｮﾝ名 : 雑談 (#012)\n'
  printf '送信者  : ABC123    TARO         Article #   34\n'
  printf 'Date    : 95/03/01 21:10:05\nSubject : 長い記事\n----\n'
  for i in $(seq 0 7999); do printf '本文の %d 行目です。\n' "$i"; done
  printf '[RET]:次へ L:今の P:戻る R:ﾚｽ \n--- Disconnected ---\n'
} | write_sjis logs/FULL.LOG
cp "$E2E_DIR/logs/FULL.LOG" "$E2E_DIR/log.before"
# What rukoart.rkd holds once the log is read whole: the header lines
# from the section line to the subject, then the body.
{
  printf 'ｾｸｼｮﾝ名 : 雑談 (#012)\n'
  printf '送信者  : ABC123    TARO         Article #   34\n'
  printf 'Date    : 95/03/01 21:10:05\nSubject : 長い記事\n'
  for i in $(seq 0 7999); do printf '本文の %d 行目です。\n' "$i"; done
} | write_sjis article.want

# same_bytes FILE1 FILE2 MESSAGE
same_bytes() {
  if cmp -s "$1" "$2"; then pass "$3"; else fail "$3"; fi
}

write_cfg <<'CFG'
MACHINE = DOSV
.START
NETNAME = 試験ネット
LOGFILE = logs/*.LOG
LOGHEAD = FULL
.END
CFG

# read_log_to_titles: from the start to the title list, answering the
# question about new members with no.
read_log_to_titles() {
  start_ruko /ne logs/full.log
  wait_for "保存しますか" || return 1
  press n
}

if ! mount -t tmpfs -o size=64k,mode=700 tmpfs "$E2E_DIR/tmp" 2>/dev/null; then
  echo "note: no tmpfs here, the full work directory is left to the unit tests"
  finish
  exit
fi
# leave_small_disk: the program is ended first, so that nothing holds
# the small file system, which then goes before the scratch directory.
leave_small_disk() {
  e2e_tmux kill-server 2>/dev/null
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    mountpoint -q "$E2E_DIR/tmp" || break
    umount "$E2E_DIR/tmp" 2>/dev/null && break
    sleep 0.2
  done
  e2e_cleanup
}
trap leave_small_disk EXIT

read_log_to_titles || abort_scenario "no member question"
wait_for "テンポラリファイルへの書き込みに失敗しました" || abort_scenario "no message for the full disk"
pass "a work directory that fills up while the log is read is reported"
press Enter
wait_for "ヘルプ : [SPACE]" && pass "the program goes on to the title list"
press Escape
wait_for "ＲＵＫＯを終了します。よろしいですか？" && press y
wait_exit && assert_exit_code 0
same_bytes "$E2E_DIR/logs/FULL.LOG" "$E2E_DIR/log.before" "the log is left as it was"

umount "$E2E_DIR/tmp"
chmod 700 "$E2E_DIR/tmp"
read_log_to_titles || abort_scenario "no member question with room again"
wait_for "長い記事" && pass "with room again the article is listed"
assert_not_contains "テンポラリファイルへの書き込みに失敗しました" "and no failure is reported"
same_bytes "$E2E_DIR/tmp/rukoart.rkd" "$E2E_DIR/article.want" "the article's whole text is read"
press Escape
wait_for "ＲＵＫＯを終了します。よろしいですか？" && press y
wait_exit && assert_exit_code 0
finish
