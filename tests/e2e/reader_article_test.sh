# One net and one log: the import, the title list and the article screen
# with its header, counter, log name and quote highlighting.
source "$(dirname "$0")/lib.sh" "$1"

write_cfg <<'CFG'
MACHINE = DOSV
Q_MARK = >,＞
.START
NETNAME = そよかぜ
LOGFILE = SOYO*.LOG
LOGHEAD = SOYO
MEMBER  = ID.DAT
USERID  = A00001
.END
CFG

# The sender line keeps the host's columns: ID at byte 10, handle at
# byte 20, the article number at byte 43.
write_sjis SOYO0101.LOG <<'LOG'
ATZ
OK
Read subjects: 101

ｾｸｼｮﾝ名 : 雑談ボード (#003)
送信者  : A00002    じろう                 101
Date    : 95/05/08 19:02:11
Subject : はじめまして
------------------------------------------------------------

こんにちは、はじめまして。
> 引用の行です
＞全角の引用
普通の行です
[RET]:次へ L:今の P:戻る R:ﾚｽ  > 
--- Disconnected ---
LOG

start_ruko /ne
# The import finds a new member and asks whether to save it.
if wait_for "保存しますか？"; then
  send n
fi
if wait_for "はじめまして"; then
  assert_row 2 "ハンドル変更者及び新規会員一覧" "handle-change list first"
  assert_row 3 " 101 じろう" "the article's title with its number and sender"
  assert_row 3 "雑談ボード" "the board name in the title"
  wait_reverse 2 "ハンドル変更者及び新規会員一覧" && send Down
  wait_reverse 3 "はじめまして" && send Enter
  if wait_for "RUKO Ver1.11"; then
    assert_row 1 "ｾｸｼｮﾝ名 : 雑談ボード (#003)" "section line on row 1"
    assert_row 2 "送信者  : A00002    じろう" "sender line on row 2"
    assert_row 3 "Date    : 95/05/08 19:02:11" "date line on row 3"
    assert_row 4 "Subject : はじめまして" "subject line on row 4"
    assert_row 4 "    2/    2" "counter: index and title count"
    assert_row 24 "SOYO0101.LOG" "log name in the bottom rule"
    assert_row 6 "こんにちは、はじめまして。" "body from row 6"
    if reverse_row 7 "> 引用の行です"; then pass "quote line in reverse"
    else fail "row 7 should be reverse"; fi
    if reverse_row 8 "＞全角の引用"; then pass "full-width quote line in reverse"
    else fail "row 8 should be reverse"; fi
    if reverse_row 9 "普通の行です"; then fail "row 9 should be plain"
    else pass "ordinary line plain"; fi
    sleep 0.3
    if reverse_row 2 " RUKO Ver1.11 "; then pass "version in reverse"
    else fail "version should be reverse"; fi
    send Space
    if wait_for "アーティクル表示ヘルプ"; then
      pass "help page of the article screen"
      sleep 0.3
      send Enter
      wait_for "１行スクロール" && pass "second help screen"
      sleep 0.3
      send Enter
    fi
    sleep 0.3
    send BSpace
    if wait_reverse 3 "はじめまして"; then
      pass "BS goes back to the title list, on the article read"
      send q
      wait_for "ＲＵＫＯを終了します。よろしいですか？" && send y
      wait_for "おつかれさまでした" && pass "Q with yes ends from the title list"
      wait_exit && assert_exit_code 0
    fi
  fi
fi

finish
