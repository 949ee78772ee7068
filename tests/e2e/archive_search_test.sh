# The whole archive in one search: a net of 60 logs a day apart (the log
# menu lists the 33 newest), a word only in the oldest; "/" in the log
# menu finds it, RETURN reads that log and shows the article, the way
# back leads to the hit list and the log menu; ruko --search finds it
# too; a changed and an added log are read again and no other; TAB
# scopes; a word broken by a line end is found.
source "$(dirname "$0")/lib.sh" "$1"

press() {
  sleep 0.3
  send "$@"
}


write_cfg <<'CFG'
MACHINE = DOSV
RES = >
.START
NETNAME = そよかぜ
LOGFILE = LOGS/SOYO*.LOG
LOGHEAD = SOYO
MEMBER  = ID.DAT
USERID  = A00001
CHILD_P = touch CHILD_RAN
.END
CFG

# article NUMBER ID HANDLE DATE SUBJECT BODY-LINE...  (HANDLE padded to
# 8 Shift_JIS bytes by the caller: the number stands at byte 43)
article() {
  local number=$1 id=$2 handle=$3 date=$4 subject=$5
  shift 5
  printf 'Read subjects: %s\n\n' "$number"
  printf 'ｾｸｼｮﾝ名 : 雑談 (#003)\n'
  printf '送信者  : %-6s    %s     Article # %4d\n' "$id" "$handle" "$number"
  printf 'Date    : %s\n' "$date"
  printf 'Subject : %s\n' "$subject"
  printf -- '----------------------------------------\n\n'
  printf '%s\n' "$@"
  printf '[RET]:次へ L:今の P:戻る R:ﾚｽ Q:終了 >\n'
}

mkdir -p "$E2E_DIR/LOGS"
for i in $(seq 0 59); do
  name=$(printf 'SOYO%04d.LOG' "$i")
  day=$(date -u -d "1995-01-01 +$i day" +%y/%m/%d)
  {
    echo ATZ
    if [ "$i" = 0 ]; then
      article 7 A00009 "ミナミ  " "$day 21:00:00" "春の味覚" "ホタルイカが駅前で売っていた"
    fi
    article $((100 + i)) A00002 "JIRO    " "$day 19:02:11" "日記 $i" "今日も何もない日"
    echo "--- Disconnected ---"
  } | write_sjis "LOGS/$name"
  touch -d "1995-01-01 +$i day" "$E2E_DIR/LOGS/$name"
done

E2E_ENV="XDG_CACHE_HOME=$E2E_DIR/cache"
start_ruko
wait_for "ログファイルを選択してください" || abort_scenario
assert_not_contains "SOYO0000.LOG" "the oldest log is not among the 33 listed"

# 1. "/" in the log menu: the prompt, then the one hit
press /
wait_for "検索:" && pass "the search prompt in the log menu"
assert_contains "[全文]" "the prompt shows what is searched"
send_text "ほたるいか"
wait_for "検索: ほたるいか"
press Enter
wait_for "1 件" && pass "the hit list counts one hit"
assert_row 3 "SOYO0000.LOG" "the hit names the oldest log"
assert_contains "春の味覚" "the hit shows the subject"
assert_contains "ミナミ" "the hit shows the handle"
assert_contains "95/01/01" "the hit shows the date"
assert_not_contains "日記" "no other article is listed"

# 2. RETURN reads that log and shows the article
press Enter
if wait_for "保存しますか？"; then
  assert_row 4 "┏" "the import's question is drawn into the log menu's box"
  assert_not_contains "95/01/01" "no hit row is left behind the question"
  press Enter  # "no" is preselected for a log read from the hit list
fi
wait_for "ホタルイカが駅前で売っていた" && pass "RETURN shows the article"
assert_contains "春の味覚" "the article's subject"
sleep 0.3
reverse_row 6 "ホタルイカ" && pass "the match is shown reversed in the article" \
  || fail "the match is not reversed in the article"
reverse_row 6 "駅前" && fail "only the match is reversed" || pass "only the match is reversed"
# back: the title list of that log, then the hit list, then the log menu
press Escape
wait_for "春の味覚" && pass "the way back leads to the title list"
press Escape
wait_for "1 件" && pass "and then back to the hit list"
assert_row 3 "SOYO0000.LOG" "the hit list as it was"
[ -e "$E2E_DIR/CHILD_RAN" ] && fail "CHILD_P ran for a log read from the hit list" \
  || pass "CHILD_P does not run for a log read from the hit list"
[ -s "$E2E_DIR/ID.DAT" ] && grep -q "A00009" "$E2E_DIR/ID.DAT" \
  && fail "the member question said yes by itself" || pass "the member question starts on no"
press Escape
wait_for "ログファイルを選択してください" && pass "ESC leads back to the log menu"

# 3. the two-kanji word, found only in the oldest log
press /
wait_for "検索:"
send_text "駅前"
press Enter
wait_for "1 件" && pass "a two-kanji word is found"
press Escape
wait_for "ログファイルを選択してください"

# 4. TAB scopes: the handle under 送信者, not under 題名
press /
wait_for "検索:"
press Tab
wait_for "[題名]" && pass "TAB: 題名"
send_text "みなみ"
press Enter
wait_for "0 件" && pass "the handle is not found in the subjects"
press Escape
wait_for "ログファイルを選択してください"
press /
wait_for "検索:"
press Tab
wait_for "[送信者]" && pass "TAB again: 送信者"
send_text "みなみ"
press Enter
wait_for "1 件" && pass "the handle is found under 送信者"
press Escape
wait_for "ログファイルを選択してください"
press q
wait_for "ＲＵＫＯを終了します。よろしいですか？" && press Enter
wait_for "おつかれさまでした" && wait_exit && assert_exit_code 0

# 5. ruko --search without a terminal
run_in_window cli "XDG_CACHE_HOME=$E2E_DIR/cache HOME=$E2E_DIR ./ruko --search ほたるいか > out.txt 2> err.txt"
wait_window_exit cli && [ "$E2E_RC" = 0 ] && pass "--search: exit 0 on a hit" || fail "--search exit $E2E_RC"
if [ "$(wc -l < "$E2E_DIR/out.txt")" = 1 ] &&
   grep -qP '^SOYO0000\.LOG\t1995-01-01 21:00\t雑談\t7\tミナミ\t春の味覚$' "$E2E_DIR/out.txt"; then
  pass "--search prints the one hit, tab-separated"
else
  fail "--search printed: $(cat "$E2E_DIR/out.txt")"
fi
[ -s "$E2E_DIR/err.txt" ] && fail "progress on stderr without a terminal: $(cat "$E2E_DIR/err.txt")" \
  || pass "no progress on a standard error that is no terminal"
run_in_window cli2 "XDG_CACHE_HOME=$E2E_DIR/cache HOME=$E2E_DIR ./ruko --search ありえない言葉 > out2.txt"
wait_window_exit cli2 && [ "$E2E_RC" = 1 ] && pass "--search: exit 1 when nothing matched" \
  || fail "--search with no hit: exit $E2E_RC"
run_in_window cli3 "XDG_CACHE_HOME=$E2E_DIR/cache HOME=$E2E_DIR ./ruko --search x 無いネット > out3.txt 2> err3.txt"
wait_window_exit cli3 && [ "$E2E_RC" = 2 ] && pass "--search: exit 2 for an unknown net" \
  || fail "--search with an unknown net: exit $E2E_RC"
grep -q '"無いネット"' "$E2E_DIR/err3.txt" && pass "--search names the unknown net" \
  || fail "--search's message for an unknown net: $(cat "$E2E_DIR/err3.txt")"

# 6. one log changed and one added: only those two are read again
folder="$E2E_DIR/cache/ruko/そよかぜ"
ls -i --full-time "$folder"/*/*.idx > before.txt 2>/dev/null
{
  echo ATZ
  article 130 A00002 "JIRO    " "95/01/30 19:02:11" "日記 29" "今日も何もない日" "かわったかしら"
  echo "--- Disconnected ---"
} | write_sjis "LOGS/SOYO0029.LOG"
touch -d "1995-01-30 12:00" "$E2E_DIR/LOGS/SOYO0029.LOG"
{
  echo ATZ
  article 200 A00003 "HANA    " "95/03/05 10:00:00" "新しい日" "あたらしいかしら" "ピカ" "> ピカ"
  echo "--- Disconnected ---"
} | write_sjis "LOGS/SOYO0060.LOG"
run_in_window cli4 "XDG_CACHE_HOME=$E2E_DIR/cache HOME=$E2E_DIR ./ruko --search かしら > out4.txt"
wait_window_exit cli4
if [ "$(cut -f1 "$E2E_DIR/out4.txt" | sort | tr '\n' ' ')" = "SOYO0029.LOG SOYO0060.LOG " ]; then
  pass "the changed and the added log are both found"
else
  fail "changed/added: $(cat "$E2E_DIR/out4.txt")"
fi
ls -i --full-time "$folder"/*/*.idx > after.txt
changed=$(diff before.txt after.txt | grep '^>' | grep -o 'SOYO[0-9]*' | sort | tr '\n' ' ')
[ "$changed" = "SOYO0029 SOYO0060 " ] && pass "no other log was read again" \
  || fail "logs read again: $changed"

# 7. a word broken by a line end (and a quote prefix) is found
run_in_window cli5 "XDG_CACHE_HOME=$E2E_DIR/cache HOME=$E2E_DIR ./ruko --search ピカピカ > out5.txt"
wait_window_exit cli5
grep -q '^SOYO0060.LOG' "$E2E_DIR/out5.txt" && pass "ピカ⏎> ピカ is found by ピカピカ" \
  || fail "line-end match: $(cat "$E2E_DIR/out5.txt")"

finish
