# Keys as the help pages promise them: ESC goes back from the article
# screen, the board menu and the member menu; a TAB-marked article is
# still a board article for R (reply) and K (deletion request).
source "$(dirname "$0")/lib.sh" "$1"

cp "$(dirname "$0")/fake_editor" "$E2E_DIR/fake_editor"
mkdir -p "$E2E_DIR/editor"
printf '\n\nありがとう\n' > "$E2E_DIR/editor/1"
E2E_ENV="FAKE_EDITOR_DIR=$E2E_DIR/editor/"

write_cfg <<CFG
MACHINE = PC98
EDITOR = $E2E_DIR/fake_editor
.START
NETNAME = そよかぜ
LOGFILE = *.LOG
USERID  = ABC123
.END
CFG

write_sjis ID.DAT <<'IDS'
SYSOP    SYSOP   
ABC123   たろう  
XYZ789   はなこ  
IDS

# A board listing, one board article of the member's own and one mail.
python3 - "$E2E_DIR/0101.LOG" <<'PY'
import sys
def s(text): return text.encode('cp932')
def pad(b, n): return b + b' ' * (n - len(b))
def sender(uid, handle, number):
    line = pad(s('送信者  : ') + s(uid), 17) + b'  [' + s(handle)
    line = pad(pad(line, 28) + b']', 43)
    return line + b'%4d' % number
leaders = s(' ･') * 20
lines = [
    s('NEWS :日付指定 26/12/19'),
    (pad(b'#05', 13) + b' ' + s('雑談ボード') + leaders)[:48] + s('新しい ﾒｯｾｰｼﾞはありません'),
    s('Read subjects:'),
    b'',
    s('ｾｸｼｮﾝ名 : 雑談ボード (#005)'),
    sender('ABC123', 'たろう', 123),
    s('Date    : 26/12/19 21:00:00'),
    s('Subject : Hello'),
    b'-' * 40,
    b'',
    s('はじめまして'),
    s('[RET]:次へ L:今の P:戻る R:ﾚｽ '),
    s('Mail stacks:'),
    b'',
    s('ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ'),
    sender('XYZ789', 'はなこ', 0),
    s('Date    : 26/12/19 21:05:00'),
    s('Subject : Meeting'),
    b'-' * 40,
    b'',
    s('明日の件です'),
    s('MAIL (N,T,R,K,F,L,E,H,nn,?,0) >'),
    b'--- Disconnected ---',
]
open(sys.argv[1], 'wb').write(b''.join(l + b'\r\n' for l in lines))
PY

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
