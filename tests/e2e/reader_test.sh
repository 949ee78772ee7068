# The menus from the top: net menu, log menu, title list and back, the
# help pages, the exit question and the ways out.
source "$(dirname "$0")/lib.sh" "$1"

# press KEY...: sends keys once the program has had a moment to reach
# its key wait (keys typed while it is busy are thrown away).
press() {
  sleep 0.3
  send "$@"
}

# gone TEXT: waits until TEXT has left the screen.
gone() {
  local end=$((SECONDS + E2E_TIMEOUT))
  while screen_has "$1"; do
    if [ $SECONDS -ge $end ]; then fail "still on screen: $1"; return 1; fi
    sleep 0.1
  done
}

# A capture log with nothing the import would keep.
make_log() {
  write_sjis "$1" <<'LOG'
ATZ
OK
--- Disconnected ---
LOG
}

make_log logs1/SOYO0101.LOG
make_log logs1/SOYO0102.LOG
make_log logs1/SOYO0103.LOG
touch -d '2026-01-01 10:00' "$E2E_DIR/logs1/SOYO0101.LOG"
touch -d '2026-01-02 10:00' "$E2E_DIR/logs1/SOYO0102.LOG"
touch -d '2026-01-03 10:00' "$E2E_DIR/logs1/SOYO0103.LOG"
make_log logs2/ONLY.LOG

write_cfg <<'CFG'
MACHINE = DOSV
.START
NETNAME = そよかぜ
LOGFILE = logs1/*.LOG
LOGHEAD = SOYO
.END
.START
NETNAME = はるかぜ
LOGFILE = nowhere/*.LOG
.END
.START
NETNAME = ひとつ
LOGFILE = logs2/*.LOG
LOGHEAD = ONLY
.END
CFG

# 1. Several nets and logs: down into the title list and back up, Q in
# the log menu ends everything without a second question.
start_ruko /ne
if wait_for "ネットを選択してください"; then
  assert_row 1 "そよかぜ通信網専用" "banner on row 1"
  wait_for_regex '\[[0-9]{2}/[0-9]{2} [ 0-9][0-9]:[0-9]{2}:[0-9]{2}\]' && pass "clock shown while the menu waits"
  assert_row 5 "そよかぜ" "first net on row 5"
  assert_row 6 "はるかぜ" "second net on row 6"
  assert_row 7 "ひとつ" "third net on row 7"
  press Space
  if wait_for "ネット選択メニューヘルプ"; then
    pass "help page of the net menu"
    press Enter
    gone "ネット選択メニューヘルプ" && pass "help page closed by a key"
  fi
  press Down
  press Enter
  if wait_for "【はるかぜ            】のログファイルが見つかりません"; then
    pass "a net without logs is reported"
    press x
    gone "のログファイルが見つかりません" && assert_contains "ネットを選択してください" "net menu stays"
  fi
  press Up
  press Enter
  if wait_for "ログファイルを選択してください"; then
    assert_row 3 "【そよかぜ            】" "net name above the log menu"
    assert_row 5 "SOYO0101.LOG" "oldest log first"
    assert_row 7 "SOYO0103.LOG" "newest log last"
    press Space
    wait_for "ログ選択メニューヘルプ" && pass "help page of the log menu"
    press Enter
    gone "ログ選択メニューヘルプ"
    press Escape
    wait_for "ネットを選択してください" && pass "ESC in the log menu goes back without a question"
    press Enter
    wait_for "ログファイルを選択してください"
    press Tab
    wait_for "*SOYO0103.LOG" && pass "TAB marks the log"
    press Tab
    wait_for " SOYO0103.LOG" && pass "TAB again unmarks it"
    press Enter
    if gone "ログファイルを選択してください"; then
      pass "RETURN reads the log and opens the title list"
      wait_for "ヘルプ : [SPACE]"
      press Space
      wait_for "タイトル一覧ヘルプ" && pass "help page of the title list"
      press Enter
      gone "タイトル一覧ヘルプ"
      press Escape
      wait_for "ログファイルを選択してください" && pass "ESC in the title list goes back to the log menu"
    fi
    press q
    if wait_for "ＲＵＫＯを終了します。よろしいですか？"; then
      press Enter
      wait_for "おつかれさまでした" && pass "Q with yes in the log menu ends the program"
      wait_exit && assert_exit_code 0
    fi
  fi
fi

# 2. A log named on the command line picks its net by LOGHEAD: one net
# and one log go straight to the title list; ESC there asks the exit
# question.
start_ruko /ne "logs2/only.log"
if wait_for "ヘルプ : [SPACE]"; then
  assert_not_contains "ネットを選択してください" "no net menu for a single net"
  assert_not_contains "ログファイルを選択してください" "no log menu for a single log"
  press Escape
  if wait_for "ＲＵＫＯを終了します。よろしいですか？"; then
    pass "ESC with one net and one log asks the exit question"
    press n
    gone "ＲＵＫＯを終了します。よろしいですか？"
    assert_contains "ヘルプ : [SPACE]" "no keeps the title list"
    press Escape
    wait_for "ＲＵＫＯを終了します。よろしいですか？" && press y
    wait_for "おつかれさまでした" && pass "yes ends the program"
    wait_exit && assert_exit_code 0
    assert_row 12 "またのご利用をお待ちしております" "closing text left on screen"
  fi
fi

# 3. The net menu's exit question: ESC asks, no keeps the menu.
start_ruko /ne
if wait_for "ネットを選択してください"; then
  press Escape
  wait_for "ＲＵＫＯを終了します。よろしいですか？" && press n
  gone "ＲＵＫＯを終了します。よろしいですか？" && assert_contains "ネットを選択してください"
  press 5
  wait_for "ＲＵＫＯを終了します。よろしいですか？" && press Enter
  wait_for "おつかれさまでした" && wait_exit && assert_exit_code 0
fi

finish
