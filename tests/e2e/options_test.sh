# The command-line words: --help and --version answer and end, --init
# writes the starter configuration (never over a file) and --check reads
# it back clean; --check on a broken file names its lines and ends with
# 1; anything else is no word.  Also where the configuration is looked
# for, and the notice under a locale that is not UTF-8.
source "$(dirname "$0")/lib.sh" "$1"

cd "$E2E_DIR" || exit 1
export HOME="$E2E_DIR/home" XDG_CONFIG_HOME="$E2E_DIR/xdg"
unset RUKO_CONFIG VISUAL EDITOR
rm -f ruko.cfg

# run_word ARG...: runs ./ruko with stdout in out, stderr in err, the
# exit code in rc (no terminal: nothing may be drawn).
run_word() {
  ./ruko "$@" > out 2> err < /dev/null
  rc=$?
}

expect_rc() {
  if [ "$rc" = "$1" ]; then pass "$2: exit code $1"; else fail "$2: exit code should be $1, was $rc"; cat out err; fi
}

expect_out() {
  if grep -qF -- "$2" "$1"; then pass "$1 of $3 has: $2"; else fail "$1 of $3 should have: $2"; cat "$1"; fi
}

# 1. --help and --version.
run_word --help
expect_rc 0 "--help"
expect_out out "Usage: ruko [/ne] [LOGNAME]" "--help"
expect_out out "--init" "--help"
expect_out out "--check" "--help"
expect_out out "$E2E_DIR/ruko.cfg" "--help"          # beside the program
expect_out out "$E2E_DIR/xdg/ruko/ruko.cfg" "--help"  # the XDG place
if grep -q $'\x1b' out; then fail "--help wrote escape sequences"; else pass "--help takes no screen"; fi
[ -s err ] && fail "--help wrote to stderr" || pass "--help: nothing on stderr"

run_word --version
expect_rc 0 "--version"
if grep -qE '^ruko [0-9]+\.[0-9]+\.[0-9]+ ' out; then pass "--version names the version"; else fail "--version output: $(cat out)"; fi

# 2. Only the exact words: anything else starting with "--", and -h,
# is a usage error (usage on stderr, exit 2, no screen); so is a word
# with arguments it does not take, or a word after another argument.
while IFS='|' read -r args said; do
  # shellcheck disable=SC2086
  run_word $args
  expect_rc 2 "ruko $args"
  expect_out err "Usage: ruko [/ne] [LOGNAME]" "ruko $args"
  [ -n "$said" ] && expect_out err "$said" "ruko $args"
  [ -s out ] && fail "ruko $args wrote to stdout" || pass "ruko $args: nothing on stdout"
  if grep -q $'\x1b' err; then fail "ruko $args took the screen"; else pass "ruko $args takes no screen"; fi
done <<'CASES'
--HELP|unknown option --HELP
--bogus|unknown option --bogus
-h|
-H|
--help extra|--help: too many arguments
--check now|--check: too many arguments
LOG.LOG --version|--version must be the first and only option
/ne --bogus|unknown option --bogus
--search|--search: arguments are missing
CASES
# -x and /x are switches the program ignores, as it always has: it
# starts, finds no configuration and lists where it looked.
run_word -x
expect_rc 1 "-x"
expect_out err "【 ruko.cfg 】が見つかりません" "-x"
expect_out err "$E2E_DIR/ruko.cfg" "-x"
expect_out err "$E2E_DIR/xdg/ruko/ruko.cfg" "-x"
RUKO_CONFIG=$E2E_DIR/nowhere.cfg run_word --help
expect_out out "(now $E2E_DIR/nowhere.cfg)" "--help with RUKO_CONFIG"
RUKO_CONFIG=$E2E_DIR/nowhere.cfg run_word
expect_rc 1 "no configuration anywhere"
expect_out err "$E2E_DIR/nowhere.cfg" "the missing-configuration message"

# 3. --init writes the demo configuration with a header, --check reads
# it without a warning; a second --init leaves the file alone.
run_word --init
expect_rc 0 "--init"
expect_out out "Shift_JIS" "--init"   # the file is not UTF-8: say so
written="$E2E_DIR/xdg/ruko/ruko.cfg"
demo="$RUKO_SOURCE_DIR/examples/ruko.cfg"
if [ -f "$written" ] && tail -c "$(stat -c %s "$demo")" "$written" | cmp -s - "$demo"; then
  pass "--init wrote the demo configuration to the XDG place"
else
  fail "--init did not write the demo configuration to $written"
fi
if [ "$(stat -c %a "$written" 2>/dev/null)" = 600 ]; then pass "--init writes a private file"
else fail "--init file mode $(stat -c %a "$written" 2>&1)"; fi
if head -1 "$written" | iconv -f CP932 -t UTF-8 | grep -q "ruko --init"; then pass "the starter says where it came from"; else fail "starter header missing"; fi
echo changed >> "$written"
cp "$written" before
run_word --init
expect_rc 1 "a second --init"
expect_out err "already exists" "a second --init"
cmp -s before "$written" && pass "the existing file is untouched" || fail "--init changed an existing file"
head -c -8 before > "$written"   # without the line added above
# The starter names logs this machine does not have yet: --check says
# so (a pre-flight: what would leave the program with nothing to show).
run_word --check
expect_rc 1 "--check of the starter without logs"
expect_out out "net 1: そよかぜ本館" "--check of the starter"
expect_out out "LOGFILE  SOYO*.LOG: 0 logs match" "--check of the starter"
expect_out out "LOGFILE: no capture log matches SOYO*.LOG in net 1" "--check of the starter"
expect_out out "UPFILE: $E2E_DIR/BEKKAN/UP.TXT: its directory does not exist" "--check of the starter"
expect_out out "EDITOR   vi" "--check of the starter"
# With its logs and directories in place it reads clean.
mkdir -p BEKKAN && printf 'x\r\n' > SOYO0101.LOG && printf 'x\r\n' > BEKKAN/B0101.LOG
run_word --check
expect_rc 0 "--check of the starter with its logs"
expect_out out "No warnings." "--check of the starter with its logs"
expect_out out "(read as Shift_JIS)" "--check names the encoding it read"
rm -rf BEKKAN SOYO0101.LOG

RUKO_CONFIG="$E2E_DIR/own/dir/my.cfg" run_word --init
expect_rc 0 "--init with RUKO_CONFIG"
[ -f "$E2E_DIR/own/dir/my.cfg" ] && pass "--init writes where RUKO_CONFIG says" || fail "no $E2E_DIR/own/dir/my.cfg"

# RUKO_CONFIG naming a folder or a file that is not there makes the
# program read the XDG file in its place: --check warns about that,
# and --init says the name is a folder (not "already exists").
mkdir -p BEKKAN && printf 'x\r\n' > SOYO0101.LOG && printf 'x\r\n' > BEKKAN/B0101.LOG
for own in "$E2E_DIR/own/dir|a directory, not the file" "$E2E_DIR/own/typo.cfg|which is not there"; do
  RUKO_CONFIG=${own%%|*} run_word --check
  expect_rc 1 "--check with RUKO_CONFIG naming no file (${own#*|})"
  expect_out out "RUKO_CONFIG names ${own%%|*}, ${own#*|}: $E2E_DIR/xdg/ruko/ruko.cfg was read instead" "--check"
done
RUKO_CONFIG=$E2E_DIR/own/dir/my.cfg run_word --check
expect_rc 0 "--check of the file RUKO_CONFIG names"
if grep -q "RUKO_CONFIG names" out; then fail "--check of RUKO_CONFIG's own file: $(cat out)"; else pass "no RUKO_CONFIG finding when it is the file read"; fi
rm -rf BEKKAN SOYO0101.LOG
RUKO_CONFIG=$E2E_DIR/own/dir run_word --init
expect_rc 1 "--init with RUKO_CONFIG naming a folder"
expect_out err "ruko: $E2E_DIR/own/dir is a directory; name the file itself" "--init with RUKO_CONFIG naming a folder"

# A configuration that is a device is said to be no regular file, by
# --check as by the program, with its path.
RUKO_CONFIG=/dev/null run_word --check
expect_rc 1 "--check of /dev/null"
expect_out err "を読めません (cannot be read: not a regular file" "--check of /dev/null"
expect_out err "  /dev/null" "--check of /dev/null"

# 4. --check of a broken file: the problems with their lines, exit 1,
# and the per-net report as the program reads the file.
mkdir -p logs
printf 'x\r\n' > logs/A1.LOG; touch -d '2026-01-01' logs/A1.LOG
printf 'x\r\n' > logs/A2.LOG; touch -d '2026-01-02' logs/A2.LOG
printf 'x\r\n' > logs/A3.LOG; touch -d '2026-01-03' logs/A3.LOG
printf 'x\r\n' > logs/A4.LOG; touch -d '2026-01-04' logs/A4.LOG
mkdir -p locked && chmod 555 locked
write_sjis broken.cfg <<'CFG'
EDITOR = no-such-editor-here
MACHINE = PC98 ; the keyboard
.START
NETNAME = そよかぜ
LOGFILE = logs/*.LOG
UPFILE = UP.TXT
CUTFILE = locked/CUT.TXT
MEMBER  = nodir/ID.DAT
.END
CFG
RUKO_CONFIG=$E2E_DIR/broken.cfg run_word --check
expect_rc 1 "--check of a broken file"
expect_out out "line 2: MACHINE: \";\" after the value" "--check"
expect_out out "line 6: UPFILE: ignored; the key must be written \"UPFILE  = \"" "--check"
expect_out out "line 1: EDITOR: no-such-editor-here is not found along PATH" "--check"
expect_out out "line 8: MEMBER: $E2E_DIR/nodir/ID.DAT: its directory does not exist" "--check"
expect_out out "EDITOR   no-such-editor-here: NOT found along PATH" "--check"
expect_out out "LOGFILE  logs/*.LOG: 4 logs match (newest: A4.LOG, A3.LOG, A2.LOG)" "--check"
expect_out out "UPFILE   $E2E_DIR/UP.TXT (not there yet, can be made)" "--check"
expect_out out "MEMBER   $E2E_DIR/nodir/ID.DAT (its directory does not exist: CANNOT be written)" "--check"
if [ "$(id -u)" != 0 ]; then
  expect_out out "CUTFILE  $E2E_DIR/locked/CUT.TXT (not there yet, its directory CANNOT be written)" "--check"
fi
chmod 755 locked

# A path is used byte for byte, so one with Japanese in it is written in
# the file system's UTF-8 (the rest of the file being Shift_JIS): --check
# takes it as right and shows it as it is.
mkdir -p "ログ/tamu"
printf 'x\r\n' > "ログ/tamu/SOYO0101.LOG"
{ printf 'EDITOR = vi\r\n.START\r\n'; printf 'NETNAME = ' ; printf 'そよかぜ' | iconv -t CP932; printf '\r\n'
  printf 'LOGFILE = %s\r\n' "$E2E_DIR/ログ/tamu/SOYO*.LOG"
  printf 'UPFILE  = %s\r\n' "$E2E_DIR/ログ/tamu/UP.TXT"
  printf '.END\r\n'; } > utf8path.cfg
RUKO_CONFIG=$E2E_DIR/utf8path.cfg run_word --check
expect_rc 0 "--check of a UTF-8 path"
expect_out out "net 1: そよかぜ" "--check of a UTF-8 path"
expect_out out "LOGFILE  $E2E_DIR/ログ/tamu/SOYO*.LOG: 1 log matches (newest: SOYO0101.LOG)" "--check of a UTF-8 path"
expect_out out "UPFILE   $E2E_DIR/ログ/tamu/UP.TXT (not there yet, can be made)" "--check of a UTF-8 path"

# The places looked at, with a home whose path has Japanese in it, are
# shown as the file system spells them.
jhome="$E2E_DIR/ログ/home"
mkdir -p "$jhome"
HOME=$jhome XDG_CONFIG_HOME= run_word --help
expect_out out "(now $jhome/.config/ruko/ruko.cfg)" "--help with a Japanese home"
HOME=$jhome XDG_CONFIG_HOME= run_word
expect_out err "  $jhome/.config/ruko/ruko.cfg" "the missing-configuration message with a Japanese home"
HOME=$jhome XDG_CONFIG_HOME= run_word --init
expect_out out "ruko: wrote $jhome/.config/ruko/ruko.cfg" "--init with a Japanese home"
HOME=$jhome XDG_CONFIG_HOME= run_word --init
expect_out err "ruko: $jhome/.config/ruko/ruko.cfg already exists" "a second --init with a Japanese home"

# 5. The README's sample configuration works as it stands: with its
# logs in the home directory, --check finds nothing to warn about.
awk '/^```cfg$/ { on = 1; next } /^```$/ { if (on) exit } on' "$RUKO_SOURCE_DIR/README.md" |
  write_sjis readme.cfg
if [ -s readme.cfg ]; then
  mkdir -p "$E2E_DIR/me/tamu/log" && printf 'x\r\n' > "$E2E_DIR/me/tamu/log/SOYO0101.LOG"
  HOME=$E2E_DIR/me RUKO_CONFIG=$E2E_DIR/readme.cfg run_word --check
  expect_rc 0 "--check of the README's sample"
  expect_out out "net 1: そよかぜ本館" "--check of the README's sample"
  expect_out out "UPFILE   $E2E_DIR/me/tamu/UP.TXT" "--check of the README's sample"
else
  fail "no cfg sample in the README"
fi

# 6. Under a locale of another encoding the member is told that the
# screen is UTF-8 only, before the screen is taken.
cp "$demo" ruko.cfg
E2E_ENV="LANG=ja_JP.SJIS"
start_ruko /ne
if wait_for "the screen is sent as UTF-8 only"; then
  assert_contains "SJIS" "the locale's encoding is named"
  send Enter
  wait_for "ネットを選択してください" && pass "RETURN goes on to the net menu"
  send q
  wait_for "よろしいですか" && send Enter
  wait_exit && assert_exit_code 0
fi
# With a file beside the program, RUKO_CONFIG naming another file is
# noted (that one is not read); naming the same file by another spelling
# is not.
mkdir -p other && cp "$demo" other/ruko.cfg
RUKO_CONFIG=$E2E_DIR/other/ruko.cfg run_word --check
expect_out out "RUKO_CONFIG names $E2E_DIR/other/ruko.cfg, but the file beside the program comes first." "--check with a file beside"
RUKO_CONFIG=./ruko.cfg run_word --check
if grep -q "RUKO_CONFIG names" out; then fail "RUKO_CONFIG naming the file beside: $(grep RUKO_CONFIG out)"; else pass "RUKO_CONFIG naming the file beside by another spelling: no note"; fi

E2E_ENV=
start_ruko /ne
if wait_for "ネットを選択してください"; then
  assert_not_contains "UTF-8 only" "no notice under a UTF-8 locale"
  send q
  wait_for "よろしいですか" && send Enter
  wait_exit && assert_exit_code 0
fi

finish
