# Search and the thread view, typed on a real terminal: a word typed in
# UTF-8 in the title list, the highlight in the article, the repeat to
# the next article, ESC at the prompt, and T with a reply chain and an
# orphan reply.
source "$(dirname "$0")/lib.sh" "$1"

press() {
  sleep 0.3
  send "$@"
}

# row_matches N REGEX MESSAGE
row_matches() {
  if row "$1" | grep -qE -- "$2"; then pass "$3"
  else fail "$3 (row $1 is: $(row "$1"))"; fi
}

write_cfg <<'CFG'
MACHINE = DOSV
.START
NETNAME = そよかぜ
LOGFILE = SOYO*.LOG
LOGHEAD = SOYO
MEMBER  = ID.DAT
USERID  = A00001
.END
CFG

# article NUMBER SUBJECT BODY: one article of the board tour (sender
# line: ID at byte 10, handle at 20, the number at 43).
article() {
  printf 'Read subjects: %s\n\n' "$1"
  printf 'ｾｸｼｮﾝ名 : 雑談 (#003)\n'
  printf '送信者  : A00002    JIRO         Article # %4d\n' "$1"
  printf 'Date    : 95/05/08 19:02:11\n'
  printf 'Subject : %s\n' "$2"
  printf -- '----------------------------------------\n\n'
  printf '%s\n' "$3"
  printf '[RET]:次へ L:今の P:戻る R:ﾚｽ Q:終了 >\n'
}

{
  echo ATZ
  echo OK
  article 10 "親の話" "ふつうの話です"
  article 14 "Res [#99]:迷子" "前の話はもうない"
  article 11 "Res [#10]:子" "今日はピカピカの新車で"
  article 15 "別の話" "まったく別の話"
  article 12 "Res [#11]:孫" "ﾋﾟｶﾋﾟｶ光る"
  article 13 "Res [#12]:曾孫" "そのまた返事"
  echo "--- Disconnected ---"
} | write_sjis SOYO0101.LOG

start_ruko  # expanded memory on: titles may lie in its windows
if wait_for "保存しますか？"; then
  press n
fi
if ! wait_for "Res [#12]"; then abort_scenario; fi
# index order: handle list, 10, 14, 11, 15, 12, 13
assert_row 5 "Res [#10]" "article 11 on row 5 in index order"
wait_reverse 2 "ハンドル変更者及び新規会員一覧"

# 1. "/" and a word in UTF-8 (hiragana for katakana in the text)
press /
wait_for "検索:" && pass "the prompt on the status line"
assert_row 24 "[RET]検索/次 [ESC]取消 [T]ｽﾚｯﾄﾞ" "the prompt shows the new keys"
send_text "ぴかぴか"
wait_for "検索: ぴかぴか" && pass "the typed word shows in the prompt"
press Enter
wait_reverse 5 "Res [#10]" && pass "the cursor lands on the article that holds the word"
assert_row 24 "1 件目" "the status line counts the find"

# 2. open it: the match is reversed
press Enter
if wait_for "RUKO Ver1.11"; then
  wait_reverse 6 "ピカピカ" && pass "the match is highlighted in the article"
  if reverse_row 6 "今日は"; then fail "text around the match is not highlighted"
  else pass "only the match is reversed"; fi

  # 3. an empty RETURN at the prompt goes on to the next article
  press /
  wait_for "検索:"
  press Enter
  wait_for "Res [#11]:孫" && pass "the repeat shows the next article with a match"
  wait_reverse 6 "ﾋﾟｶﾋﾟｶ" && pass "half-width katakana matched and highlighted"

  # 4. ESC cancels the prompt
  press /
  wait_for "検索:"
  send_text "xyz"
  wait_for "検索: xyz"
  press Escape
  sleep 0.5
  assert_not_contains "検索:" "ESC takes the prompt away"
  assert_row 24 "ヘルプ : [SPACE]" "the bottom rule is back"
  assert_row 4 "Res [#11]:孫" "still on the same article"
  press BSpace
fi

# 5. the thread view: 10, then 11, 12, 13 indented, the orphan 14 and 15
wait_reverse 7 "Res [#11]" || abort_scenario
press t
wait_for_regex "雑談 {19}Res \[#10\]" && pass "T shows the thread view"
row_matches 3 "  10 JIRO" "the thread starts with article 10"
row_matches 4 "雑談 {19}Res \[#10\]" "its reply indented by two"
row_matches 5 "雑談 {21}Res \[#11\]" "the reply's reply indented by four"
row_matches 6 "雑談 {23}Res \[#12\]" "the third level indented by six"
row_matches 7 "雑談 {17}Res \[#99\]" "the orphan reply starts its own thread"
row_matches 8 "雑談 {17}別の話" "the next thread follows"
wait_reverse 5 "Res [#11]" && pass "the cursor stays on the same title"
press t
wait_for_regex "雑談 {17}Res \[#99\]" >/dev/null
row_matches 4 "雑談 {17}Res \[#99\]" "T again restores index order"
row_matches 5 "雑談 {17}Res \[#10\]" "without indents"
wait_reverse 7 "Res [#11]" && pass "the cursor is still on article 12"

press Escape
if wait_for "ＲＵＫＯを終了します。よろしいですか？"; then
  press Enter
  wait_exit && assert_exit_code 0
fi
finish
