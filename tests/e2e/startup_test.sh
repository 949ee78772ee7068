# Start and end of the program: the configuration file, the argument
# count, the banner and clock, the closing screen and the exit codes.
source "$(dirname "$0")/lib.sh" "$1"

# 1. Without ruko.cfg beside the program: a readable message, exit 1.
rm -f "$E2E_DIR/ruko.cfg"
start_ruko
if wait_for "【 ruko.cfg 】が見つかりません"; then
  pass "missing configuration is reported"
fi
wait_exit && assert_exit_code 1

write_cfg <<'CFG'
; two nets, so that the net menu is shown
MACHINE = OTHER
.START
NETNAME = そよかぜ
LOGFILE = *.LOG
.END
.START
NETNAME = はるかぜ
.END
CFG

# 2. Three arguments: the banner, the message, exit 1.
start_ruko /ne A.LOG B.LOG
if wait_for "余計なオプションは付けないで下さい"; then
  assert_row 1 "そよかぜ通信網専用 ＣaptureＬog Ｒeader  Ver1.11" "banner drawn before the refusal"
  assert_row 10 "余計なオプションは付けないで下さい"
fi
wait_exit && assert_exit_code 1

# 3. A normal start: banner (and the clock while a menu waits), then the
# closing screen, which stays on screen, and exit 0.
start_ruko /ne
if wait_for "そよかぜ通信網専用"; then
  assert_row 1 " そよかぜ通信網専用 ＣaptureＬog Ｒeader  Ver1.11" "banner on row 1"
  for _ in $(seq 30); do
    running || break
    screen_has "ネットを選択してください" && break
    sleep 0.1
  done
  if running; then
    # The net menu is waiting: the clock runs, Q and RETURN leave.
    wait_for_regex '\[[0-9]{2}/[0-9]{2} [ 0-9][0-9]:[0-9]{2}:[0-9]{2}\]' && pass "clock shown while waiting"
    send q
    wait_for "ＲＵＫＯを終了します。よろしいですか？" && send Enter
  fi
  if wait_for "おつかれさまでした"; then
    wait_exit && assert_exit_code 0
    assert_row 10 "おつかれさまでした" "closing text stays after the end"
    assert_row 12 "またのご利用をお待ちしております(^^)/~~ ﾊﾞｲﾊﾞｲ"
    if [ "$(cursor_position)" = "1 23" ]; then pass "prompt lands at row LINE - 2"
    else fail "cursor should be at 1 23, is $(cursor_position)"; fi
  fi
fi

# 4. A net name of 21 bytes: both lines of the message, exit 1.
write_cfg <<'CFG'
.START
NETNAME = 123456789012345678901
.END
CFG
start_ruko
if wait_for "ネット名の文字数が多すぎます"; then
  assert_contains "【 ruko.cfg 】に登録されている"
fi
wait_exit && assert_exit_code 1

finish
