# ruko --check as a pre-flight: every configuration that would stop or
# mislead the program gives its warning (naming the key, the line and
# what to do) and exit code 1; a good configuration gives exit code 0.
# Also the UTF-8 configuration file and the path spellings, end to end.
source "$(dirname "$0")/lib.sh" "$1"
here=$(cd "$(dirname "$0")" && pwd)

cd "$E2E_DIR" || exit 1
export HOME="$E2E_DIR/home" XDG_CONFIG_HOME="$E2E_DIR/xdg" TMP="$E2E_DIR/tmp/"
unset RUKO_CONFIG VISUAL EDITOR
mkdir -p home/up logs
printf 'x\r\n' > logs/A1.LOG

check() {
  ./ruko --check > out 2> err < /dev/null
  rc=$?
}

# The good configuration every case below breaks in one place.
good() {
  cat <<'CFG'
EDITOR = vi
LINE = 25
.START
NETNAME = そよかぜ
LOGFILE = logs/*.LOG
UPFILE  = ~/up/UP.TXT
.END
CFG
}

good | write_cfg
check
if [ "$rc" = 0 ] && grep -qF "No warnings." out; then pass "a good configuration: exit 0"
else fail "a good configuration: rc $rc"; cat out err; fi
if grep -qF "UPFILE   $E2E_DIR/home/up/UP.TXT" out; then pass "~/ is the home directory"
else fail "~/ not expanded"; cat out; fi

# trap | sed script that makes it from the good file | the warning
while IFS='|' read -r trap script said; do
  good | sed "$script" | write_cfg
  check
  if [ "$rc" = 1 ] && grep -qF -- "$said" out; then pass "$trap: warned, exit 1"
  else fail "$trap: rc $rc, wanted: $said"; cat out err; fi
done <<'CASES'
no log matching|s#logs/\*#nologs/*#|line 5: LOGFILE: no capture log matches nologs/*.LOG
a file that cannot be written|s#~/up/#~/nodir/#|line 6: UPFILE: 
the editor not found|s#vi#no-such-editor#|line 1: EDITOR: no-such-editor is not found along PATH
the editor not set|/EDITOR/d|EDITOR: not set, and neither VISUAL nor EDITOR
LINE too small|s/LINE = 25/LINE = 24/|line 2: LINE: 24 is outside 25..50, so ruko uses 25
LINE too large|s/LINE = 25/LINE = 60/|line 2: LINE: 60 is outside 25..50, so ruko uses 50
a missing .END|/.END/d|.START: the block has no .END
a ~ inside a path|s#~/up/UP.TXT#up/~UP.TXT#|line 6: UPFILE: "~" or "$" is taken as it stands
a $ other than $HOME|s#~/up/UP.TXT#$HOMEDIR/UP.TXT#|line 6: UPFILE: "~" or "$" is taken as it stands
an empty value|s/LINE = 25/LINE = /|line 2: LINE: the value is empty
CASES

# A NUL byte, an empty file and a missing TMP.
good | write_cfg
printf 'EDITOR = v\0i\r\n' >> ruko.cfg
check
if [ "$rc" = 1 ] && grep -qF "line 8: the line holds a NUL byte" out && ! grep -q "longer than 511" out; then
  pass "a NUL byte: its line named, exit 1"
else fail "a NUL byte: rc $rc"; cat out; fi
: > ruko.cfg
check
if [ "$rc" = 1 ] && grep -qF "line 1: the file is empty" out; then pass "an empty file: warned, exit 1"
else fail "an empty file: rc $rc"; cat out; fi
good | write_cfg
TMP=$E2E_DIR/no-such-tmp check
if [ "$rc" = 1 ] && grep -qF "TMP: $E2E_DIR/no-such-tmp/ is not a directory that exists" out; then
  pass "a missing TMP: warned, exit 1"
else fail "a missing TMP: rc $rc"; cat out; fi

# The program itself refuses the NUL line and the missing TMP at start,
# naming the line and the path.
good | write_cfg
printf 'EDITOR = v\0i\r\n' >> ruko.cfg
run_in_window nul './ruko 2> nul.err'
wait_window_exit nul 5
if [ "$E2E_RC" = 1 ] && grep -qF "の 8 行目に NUL 文字があります" nul.err; then pass "a NUL line refused at start with its number"
else fail "NUL line at start: rc $E2E_RC: $(cat nul.err)"; fi
good | write_cfg
run_in_window notmp 'TMP=$PWD/no-such-tmp ./ruko 2> notmp.err'
wait_window_exit notmp 5
if [ "$E2E_RC" = 1 ] && grep -qF "一時ディレクトリがありません" notmp.err && grep -qF "$E2E_DIR/no-such-tmp/" notmp.err; then
  pass "a missing TMP refused at start with its path"
else fail "missing TMP at start: rc $E2E_RC: $(cat notmp.err)"; fi
# A configuration named by RUKO_CONFIG is the one the messages name.
{ good | iconv -f UTF-8 -t CP932 | sed 's/$/\r/'; printf 'NETNAME = %s\r\n' x; } > /dev/null
printf '.START\r\nNETNAME = 123456789012345678901\r\n.END\r\n' > mine.cfg
rm -f ruko.cfg
run_in_window long 'RUKO_CONFIG=$PWD/mine.cfg ./ruko 2> long.err'
wait_window_exit long 5
if [ "$E2E_RC" = 1 ] && grep -qF "【 mine.cfg 】に登録されている" long.err; then pass "fatal configuration messages name the file read"
else fail "fatal message: rc $E2E_RC: $(cat long.err)"; fi
e2e_tmux kill-server 2>/dev/null

# A last line ending in CR without LF loses the CR like any line end.
good | write_cfg
printf 'EDITOR = vi\r' >> ruko.cfg
check
if [ "$rc" = 0 ] && grep -qF "EDITOR   vi: " out; then pass "a last line's CR is no part of its value"
else fail "last CR: rc $rc"; cat out; fi

# A UTF-8 ruko.cfg (what editors here save) is read as UTF-8; the 20
# bytes of a net name count its Shift_JIS bytes (そよかぜ本館ネット: 18,
# though 27 in UTF-8).
printf 'x\r\n' > logs/B1.LOG
cat > ruko.cfg <<'CFG'
MACHINE = OTHER
EDITOR = vi
.START
NETNAME = そよかぜ本館ネット
LOGFILE = logs/A*.LOG
UPFILE  = ~/up/UP.TXT
.END
.START
NETNAME = はるかぜ
LOGFILE = logs/B*.LOG
UPFILE  = ~/up/UP2.TXT
.END
CFG
check
if [ "$rc" = 0 ] && grep -qF "(read as UTF-8 and converted to Shift_JIS)" out && grep -qF "net 1: そよかぜ本館ネット" out; then
  pass "--check reads a UTF-8 file as UTF-8 and says so"
else fail "UTF-8 file: rc $rc"; cat out; fi
start_ruko /ne
wait_for "ネットを選択してください" || abort_scenario "no net menu for the UTF-8 file"
assert_contains "そよかぜ本館ネット" "the UTF-8 file's first net name in the net menu"
assert_contains "はるかぜ" "the UTF-8 file's second net name in the net menu"
send q
wait_for "よろしいですか" && send y
wait_exit && assert_exit_code 0
e2e_tmux kill-server 2>/dev/null

# A Shift_JIS LOGFILE path into a directory the file system names in
# UTF-8 (通信ログ) reaches the title list; UPFILE = ~/up/UP.TXT writes
# into $HOME/up/UP.TXT; with LANG unset the editor gets UTF-8.
mkdir -p "通信ログ" home/up editor
cp "$RUKO_SOURCE_DIR/examples/SOYO0508.LOG" "通信ログ/"
cp "$RUKO_SOURCE_DIR/examples/ID.DAT" ID.DAT
cp "$here/fake_editor" fake_editor
printf '1s/.*/件名/\n' > editor/1.sed
rm -f home/up/UP.TXT
write_cfg <<CFG
MACHINE = PC98
EDITOR = $E2E_DIR/fake_editor
.START
NETNAME = そよかぜ
LOGFILE = 通信ログ/SOYO*.LOG
UPFILE  = ~/up/UP.TXT
USERID  = MYSELF
.END
CFG
check
if [ "$rc" = 0 ] && grep -qF "line 5: note: LOGFILE: found only by the spelling converted" out &&
   grep -qF "LOGFILE  通信ログ/SOYO*.LOG: 1 log matches" out; then
  pass "--check takes the converted spelling, notes it and shows it readable"
else fail "converted spelling in --check: rc $rc"; cat out; fi
run_in_window utf 'env -u LANG HOME=$PWD/home FAKE_EDITOR_DIR=$PWD/editor/ FAKE_EDITOR_SEEN=$PWD/seen ./ruko /ne'
wait_for_regex "保存しますか|連休はどうでした" || abort_scenario "the log in 通信ログ was not read"
if screen_has "保存しますか"; then sleep 0.3; send n; fi
wait_for "連休はどうでした" || abort_scenario "no title list from 通信ログ"
pass "a Shift_JIS LOGFILE path into a UTF-8 directory reaches the title list"
send_until "RUKO Ver1.11" 2 Enter || abort_scenario "article not shown"
sleep 0.3; send r
wait_for "書き込みを保存します" || abort_scenario "no save question after the reply"
if iconv -f UTF-8 -t UTF-8 seen > /dev/null 2>&1 && LC_ALL=C grep -q $'[\x80-\xff]' seen; then
  pass "with LANG unset the editor's file is UTF-8"
else fail "the editor's file is not UTF-8: $(head -c 80 seen | od -An -tx1 | head -2)"; fi
sleep 0.3; send y
wait_for "RUKO Ver1.11" || abort_scenario
sleep 0.3; send BSpace
wait_for "連休はどうでした" || abort_scenario "not back in the title list"
sleep 0.3; send q
wait_for "よろしいですか" || abort_scenario
sleep 0.3; send y
wait_window_exit utf 10
if [ -f home/up/UP.TXT ] && grep -q "件名" <(iconv -f CP932 -t UTF-8 home/up/UP.TXT); then
  pass "UPFILE = ~/up/UP.TXT wrote into \$HOME/up/UP.TXT"
else fail "no upload file in \$HOME/up: $(ls -la home/up)"; fi
e2e_tmux kill-server 2>/dev/null

# A UTF-8 capture log shows the same title list as its Shift_JIS
# original, and the member table gets the same IDs and handles.
# list_run NAME: imports the log in logs8/, answers yes to saving the
# members, keeps the title list's rows and ID.DAT under NAME.
list_run() {
  rm -f ID.DAT
  run_in_window "$1" './ruko /ne'
  wait_for_regex "保存しますか|連休はどうでした" || abort_scenario "$1: no import"
  if screen_has "保存しますか"; then sleep 0.3; send y; fi
  wait_for "連休はどうでした" || abort_scenario "$1: no title list"
  sleep 0.5
  capture | sed -n '2,23p' > "$1.rows"
  cp ID.DAT "$1.id" 2>/dev/null
  send q
  wait_for "よろしいですか" && send y
  wait_window_exit "$1" 10
  e2e_tmux kill-server 2>/dev/null
}
mkdir -p logs8
write_cfg <<'CFG'
MACHINE = PC98
.START
NETNAME = そよかぜ
LOGFILE = logs8/*.LOG
.END
CFG
cp "$RUKO_SOURCE_DIR/examples/SOYO0508.LOG" logs8/SOYO0508.LOG
list_run sjis
iconv -f CP932 -t UTF-8 "$RUKO_SOURCE_DIR/examples/SOYO0508.LOG" > logs8/SOYO0508.LOG
list_run utf8
if [ -s sjis.rows ] && cmp -s sjis.rows utf8.rows; then pass "a UTF-8 log shows the same title list as its Shift_JIS original"
else fail "title lists differ: $(diff sjis.rows utf8.rows | head -5)"; fi
if [ -s sjis.id ] && cmp -s sjis.id utf8.id; then pass "a UTF-8 log gives ID.DAT the same members"
else fail "ID.DAT differs: $(diff <(iconv -f CP932 -t UTF-8 sjis.id) <(iconv -f CP932 -t UTF-8 utf8.id 2>&1) | head -5)"; fi

finish
