# Keys as the help pages promise them: ESC goes back from the article
# screen, the board menu and the member menu; a TAB-marked article is
# still a board article for R (reply) and K (deletion request).
source "$(dirname "$0")/lib.sh" "$1"

use_fake_editor
printf '\n\nありがとう\n' > "$E2E_DIR/editor/1"
E2E_ENV="FAKE_EDITOR_DIR=$E2E_DIR/editor/"
write_editor_cfg PC98 ABC123

write_sjis ID.DAT <<'IDS'
SYSOP    SYSOP   
ABC123   たろう  
XYZ789   はなこ  
IDS

# A board listing, one board article of the member's own and one mail.
write_small_log "$E2E_DIR/0101.LOG"

# press KEY...: sends keys once the program has reached its key wait.
press() {
  sleep 0.3
  send "$@"
}

start_ruko
wait_for "Meeting" 15 || abort_scenario "title list not shown"

# 1. The board menu: ESC cancels it.
press b
wait_for "0  メール" || abort_scenario "no board menu"
press Escape
if wait_for "Meeting"; then
  assert_not_contains "0  メール" "ESC left the board menu"
fi

# 2. The member menu (W on the mail title): ESC cancels it.
press 1
press w
wait_for "メール送付人数" || abort_scenario "no member menu"
press Escape
if wait_for "Meeting"; then
  assert_not_contains "メール送付人数" "ESC left the member menu"
fi

# 3. The article screen: TAB marks the member's own article; R still
# starts a reply and K still asks for the deletion; ESC goes back.
press 7
press 2
press Enter
wait_for "Subject : Hello" || abort_scenario "the article is not shown"
press Tab
press r
if wait_for "書き込みを保存します"; then
  pass "R on a marked article starts a reply"
  press y
fi
wait_for "Subject : Hello" || abort_scenario "the article is not shown after the reply"
press k
if wait_for "このアーティクルを削除対象とします。よろしいですか？"; then
  pass "K on the member's own marked article asks for the deletion"
  assert_not_contains "自分の書き込みではない" "no refusal"
  press n
fi
wait_for "Subject : Hello" || abort_scenario "the article is not shown after K"
press Escape
if wait_for "Meeting"; then
  assert_not_contains "RUKO Ver1.11" "ESC left the article screen"
  if capture | grep -F "Hello" | grep -qE '^ ?\*'; then pass "the article is still marked in the title list"
  else fail "the article should still be marked"; fi
  assert_contains "BOARD< 5> # 123 へのレスです" "the reply is listed"
fi

press q
wait_for "ＲＵＫＯを終了します。よろしいですか？" && press Enter
wait_exit && assert_exit_code 0
assert_file_contains UP.TXT "ありがとう" "the reply went into the upload file"
finish
