# End-to-end harness: drives the real program in a detached tmux session.
#
# Source it from a scenario script; the script gets the built program as $1:
#
#   source "$(dirname "$0")/lib.sh" "$1"
#   write_cfg <<'EOF'            # UTF-8 text, stored as Shift_JIS + CR LF
#   MACHINE = OTHER
#   EOF
#   start_ruko                   # or: start_ruko /ne SOME.LOG
#   wait_for "おつかれさまでした" || abort_scenario
#   wait_exit && assert_exit_code 0
#   finish                       # prints "e2e: N passed, M failed"
#
# Every scenario runs in its own scratch directory ($E2E_DIR) with its own
# tmux server (tmux -L), so scenarios run in parallel.  The program is
# copied there as ./ruko, so its configuration is $E2E_DIR/ruko.cfg and
# its work files go to $E2E_DIR/tmp/ (TMP).
#
# Keys typed while the program is busy are thrown away by the program, so
# never send keys blind: always wait_for the screen that reads them first.

E2E_BINARY=$(realpath "${1:?usage: scenario.sh path/to/ruko}")
E2E_NAME=$(basename "$0" .sh)
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/ruko-e2e-${E2E_NAME}-XXXXXX")
E2E_SOCKET="ruko-${E2E_NAME}-$$"
E2E_SESSION=ruko
E2E_PASSED=0
E2E_FAILED=0
E2E_RC=
E2E_TIMEOUT=${E2E_TIMEOUT:-30}
E2E_KEEP=${E2E_KEEP:-}        # set to keep the scratch directory

export LANG=C.UTF-8
unset LC_ALL RUKO_CONFIG
# The outbox's copies of unsent writings stay in the scratch directory.
export XDG_STATE_HOME="$E2E_DIR/state"

mkdir -p "$E2E_DIR/tmp"
chmod 700 "$E2E_DIR/tmp"  # a work directory others could write into is refused
cp "$E2E_BINARY" "$E2E_DIR/ruko"

e2e_tmux() {
  tmux -u -L "$E2E_SOCKET" -f /dev/null "$@"
}

e2e_cleanup() {
  e2e_tmux kill-server 2>/dev/null
  if [ -z "$E2E_KEEP" ]; then
    rm -rf "$E2E_DIR"
  else
    echo "e2e: scratch directory kept: $E2E_DIR"
  fi
}
trap e2e_cleanup EXIT

# write_sjis FILE: stdin (UTF-8, LF) stored as Shift_JIS with CR LF.
# A relative FILE is taken inside the scratch directory.
write_sjis() {
  local file=$1
  case $file in /*) ;; *) file="$E2E_DIR/$file" ;; esac
  mkdir -p "$(dirname "$file")"
  iconv -f UTF-8 -t CP932 | sed 's/$/\r/' > "$file"
}

# write_cfg: stdin becomes ruko.cfg beside the program.
write_cfg() {
  write_sjis ruko.cfg
}

# use_fake_editor: the scripted editor (fake_editor beside this file) as
# $E2E_DIR/fake_editor, the texts of its runs to go into $E2E_DIR/editor/.
use_fake_editor() {
  cp "$(dirname "${BASH_SOURCE[0]}")/fake_editor" "$E2E_DIR/fake_editor"
  mkdir -p "$E2E_DIR/editor"
}

# write_two_nets_cfg MACHINE: ruko.cfg with two nets, そよかぜ and はるかぜ,
# and no logs: the net menu is the first screen, its frame to look at.
write_two_nets_cfg() {
  write_cfg <<EOF
MACHINE = $1
.START
NETNAME = そよかぜ
.END
.START
NETNAME = はるかぜ
.END
EOF
}

# write_editor_cfg MACHINE USERID: ruko.cfg with one net, そよかぜ, that
# reads every *.LOG beside the program, the scripted editor as EDITOR.
write_editor_cfg() {
  write_cfg <<EOF
MACHINE = $1
EDITOR = $E2E_DIR/fake_editor
.START
NETNAME = そよかぜ
LOGFILE = *.LOG
USERID  = $2
.END
EOF
}

# write_small_log FILE [BODY_HEX]: the small capture log, laid out in the
# host's byte columns (Shift_JIS bytes): the unread tour's board listing,
# one board article from ABC123 (たろう) on board 5 ("はじめまして"), and
# one mail from XYZ789 (はなこ).  With BODY_HEX the article's body is
# those bytes and a line "以上です", and there is no mail.
write_small_log() {
  python3 - "$1" "${2:-}" <<'EOF'
import sys
def s(text): return text.encode('cp932')
def pad(b, n): return b + b' ' * (n - len(b))
def sender(uid, handle, number):
    line = pad(s('送信者  : ') + s(uid), 17) + b'  [' + s(handle)
    line = pad(pad(line, 28) + b']', 43)
    return line + b'%4d' % number
leaders = s(' ･') * 20
body = [bytes.fromhex(sys.argv[2]), s('以上です')] if sys.argv[2] else [s('はじめまして')]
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
] + body + [
    s('[RET]:次へ L:今の P:戻る R:ﾚｽ '),
]
if not sys.argv[2]:
    lines += [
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
    ]
lines.append(b'--- Disconnected ---')
open(sys.argv[1], 'wb').write(b''.join(l + b'\r\n' for l in lines))
EOF
}

# sjis_text FILE: a Shift_JIS file as UTF-8 without CRs, on stdout.
sjis_text() {
  local file=$1
  case $file in /*) ;; *) file="$E2E_DIR/$file" ;; esac
  iconv -f CP932 -t UTF-8 < "$file" | tr -d '\r'
}

# start_ruko [ARG...]: runs ./ruko ARG... in an 80x25 tmux window (80 x
# E2E_ROWS when that is set).  The
# exit code goes to $E2E_DIR/rc; the window stays open afterwards so
# that the last picture can still be read.  E2E_ENV may hold extra
# NAME=value assignments for the program's environment.
start_ruko() {
  local args="" a
  for a in "$@"; do args+=" $(printf '%q' "$a")"; done
  rm -f "$E2E_DIR/rc"
  e2e_tmux kill-session -t "$E2E_SESSION" 2>/dev/null
  local term=tmux-256color
  infocmp "$term" >/dev/null 2>&1 || term=xterm-256color
  {
    echo "cd $(printf '%q' "$E2E_DIR") || exit 1"
    echo "export LANG=C.UTF-8 TERM=$term TMP=$(printf '%q' "$E2E_DIR/tmp/")"
    # no configuration of the machine's own user is ever read
    echo "export XDG_CONFIG_HOME=$(printf '%q' "$E2E_DIR/xdg") HOME=$(printf '%q' "$E2E_DIR")"
    echo "unset RUKO_CONFIG"
    [ -n "${E2E_ENV:-}" ] && echo "export ${E2E_ENV}"
    echo "./ruko$args"
    echo 'echo $? > rc'
    echo 'exec sleep 100000'
  } > "$E2E_DIR/run.sh"
  e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y "${E2E_ROWS:-25}" -c "$E2E_DIR" \
    "bash $(printf '%q' "$E2E_DIR/run.sh")"
}

# run_in_window NAME COMMAND [ROWS]: runs the shell command line COMMAND
# with bash in the scratch directory, in a window NAME of its own
# (beside the program's window, or the first window of a new session of
# 80 columns and ROWS rows, 25 unless given, when none is open), with
# the environment start_ruko gives.  Its exit code goes to
# $E2E_DIR/NAME.rc; the window stays open afterwards.
run_in_window() {
  local name=$1 command=$2 rows=${3:-25}
  rm -f "$E2E_DIR/$name.rc"
  local term=tmux-256color
  infocmp "$term" >/dev/null 2>&1 || term=xterm-256color
  {
    echo "cd $(printf '%q' "$E2E_DIR") || exit 1"
    echo "export LANG=C.UTF-8 TERM=$term TMP=$(printf '%q' "$E2E_DIR/tmp/")"
    [ -n "${E2E_ENV:-}" ] && echo "export ${E2E_ENV}"
    echo "$command"
    echo "echo \$? > $(printf '%q' "$E2E_DIR/$name.rc")"
    echo 'exec sleep 100000'
  } > "$E2E_DIR/$name.sh"
  if e2e_tmux has-session -t "$E2E_SESSION" 2>/dev/null; then
    e2e_tmux new-window -d -t "$E2E_SESSION" -n "$name" "bash $(printf '%q' "$E2E_DIR/$name.sh")"
  else
    e2e_tmux new-session -d -s "$E2E_SESSION" -n "$name" -x 80 -y "$rows" -c "$E2E_DIR" \
      "bash $(printf '%q' "$E2E_DIR/$name.sh")"
  fi
}

# wait_window_exit NAME [SECONDS]: waits for the command of run_in_window
# NAME to end; its exit code is left in E2E_RC.
wait_window_exit() {
  local name=$1 limit=${2:-$E2E_TIMEOUT}
  local end=$((SECONDS + limit))
  while [ ! -s "$E2E_DIR/$name.rc" ]; do
    if [ $SECONDS -ge $end ]; then
      fail "$name still running after ${limit}s"
      return 1
    fi
    sleep 0.1
  done
  E2E_RC=$(cat "$E2E_DIR/$name.rc")
  return 0
}

# capture_window NAME: the text of window NAME, one line per row.
capture_window() {
  e2e_tmux capture-pane -p -t "$E2E_SESSION:$1"
}

# capture: the window's text, one line per row (UTF-8).
capture() {
  e2e_tmux capture-pane -p -t "$E2E_SESSION"
}

# row N: the text of screen row N (1-based).
row() {
  capture | sed -n "${1}p"
}

# cursor_position: "COLUMN ROW" of the terminal cursor, 1-based.
cursor_position() {
  e2e_tmux display-message -p -t "$E2E_SESSION" '#{cursor_x} #{cursor_y}' |
    awk '{ print $1 + 1, $2 + 1 }'
}

# send KEY...: keys as tmux send-keys names them (Enter, Escape, Up, BSpace,
# Tab, Space, PPage, NPage, S-Up, or plain letters).
send() {
  e2e_tmux send-keys -t "$E2E_SESSION" "$@"
}

# send_until TEXT KEY...: sends the keys, one by one, until TEXT is on the
# screen (at most three times, ten seconds each): keys typed while a
# screen is still being set up are dropped.  false when it never came.
send_until() {
  local text=$1 try tick key
  shift
  for try in 1 2 3; do
    for key in "$@"; do send "$key"; done
    for tick in $(seq 50); do
      screen_has "$text" && return 0
      sleep 0.2
    done
  done
  return 1
}

# send_moved KEY [SECONDS]: sends KEY and waits until the screen below the
# clock row (with its attributes, so a moved bar counts) has changed.  Keys typed while the
# program is still drawing are thrown away, so a key that only moves the
# cursor must be followed by this before the next key is sent.
send_moved() {
  local key=$1 limit=${2:-$E2E_TIMEOUT} before
  before=$(e2e_tmux capture-pane -e -p -t "$E2E_SESSION" | sed 1d)
  send "$key"
  local end=$((SECONDS + limit))
  while [ "$(e2e_tmux capture-pane -e -p -t "$E2E_SESSION" | sed 1d)" = "$before" ]; do
    if [ $SECONDS -ge $end ]; then
      fail "timed out after ${limit}s waiting for key $key to change the screen"
      return 1
    fi
    sleep 0.05
  done
  sleep 0.1
}

# send_text TEXT: types TEXT literally.
send_text() {
  e2e_tmux send-keys -t "$E2E_SESSION" -l "$1"
}

e2e_dump_screen() {
  echo "---- last screen ($E2E_NAME) ----"
  capture | sed 's/^/| /'
  echo "---------------------------------"
}

pass() {
  E2E_PASSED=$((E2E_PASSED + 1))
  echo "ok: $*"
}

# fail MESSAGE: counts a failure and shows the screen it happened on.
fail() {
  E2E_FAILED=$((E2E_FAILED + 1))
  echo "FAIL: $*"
  e2e_dump_screen
}

# wait_for TEXT [SECONDS]: polls the screen until TEXT shows.  Returns 1
# (and counts a failure) on timeout.
wait_for() {
  local text=$1 limit=${2:-$E2E_TIMEOUT}
  local end=$((SECONDS + limit))
  while :; do
    if capture | grep -qF -- "$text"; then return 0; fi
    if [ $SECONDS -ge $end ]; then
      fail "timed out after ${limit}s waiting for: $text"
      return 1
    fi
    sleep 0.1
  done
}

# wait_for_regex REGEX [SECONDS]: like wait_for with an extended regex.
wait_for_regex() {
  local re=$1 limit=${2:-$E2E_TIMEOUT}
  local end=$((SECONDS + limit))
  while :; do
    if capture | grep -qE -- "$re"; then return 0; fi
    if [ $SECONDS -ge $end ]; then
      fail "timed out after ${limit}s waiting for /$re/"
      return 1
    fi
    sleep 0.1
  done
}

# screen_has TEXT: true when TEXT is on screen now (no counting).
screen_has() {
  capture | grep -qF -- "$1"
}

# wait_exit [SECONDS]: waits for the program to end; its exit code is
# left in E2E_RC.  Returns 1 (and counts a failure) on timeout.
wait_exit() {
  local limit=${1:-$E2E_TIMEOUT}
  local end=$((SECONDS + limit))
  while [ ! -s "$E2E_DIR/rc" ]; do
    if [ $SECONDS -ge $end ]; then
      fail "program still running after ${limit}s"
      return 1
    fi
    sleep 0.1
  done
  E2E_RC=$(cat "$E2E_DIR/rc")
  return 0
}

# running: true while the program has not ended.
running() {
  [ ! -s "$E2E_DIR/rc" ]
}

# assert_contains TEXT [MESSAGE]: TEXT is on screen now.
assert_contains() {
  if screen_has "$1"; then pass "${2:-screen shows: $1}"
  else fail "${2:-screen should show: $1}"; fi
}

# assert_not_contains TEXT [MESSAGE]
assert_not_contains() {
  if screen_has "$1"; then fail "${2:-screen should not show: $1}"
  else pass "${2:-screen does not show: $1}"; fi
}

# assert_row N TEXT [MESSAGE]: screen row N contains TEXT.
assert_row() {
  local line
  line=$(row "$1")
  if [[ $line == *"$2"* ]]; then pass "${3:-row $1 shows: $2}"
  else fail "${3:-row $1 should show: $2} (row $1 is: $line)"; fi
}

# assert_exit_code N: the exit code seen by wait_exit.
assert_exit_code() {
  if [ "$E2E_RC" = "$1" ]; then pass "exit code $1"
  else fail "exit code should be $1, was '${E2E_RC}'"; fi
}

# assert_file_contains FILE TEXT [MESSAGE]: a Shift_JIS file holds TEXT.
assert_file_contains() {
  local file=$1
  case $file in /*) ;; *) file="$E2E_DIR/$file" ;; esac
  if [ -f "$file" ] && sjis_text "$file" | grep -qF -- "$2"; then
    pass "${3:-$1 contains: $2}"
  else
    fail "${3:-$1 should contain: $2}"
  fi
}

# finish: the summary line; the exit status tells ctest the outcome.
finish() {
  echo "e2e: $E2E_PASSED passed, $E2E_FAILED failed"
  if [ "$E2E_FAILED" -ne 0 ] || [ "$E2E_PASSED" -eq 0 ]; then exit 1; fi
  exit 0
}

# reverse_row N TEXT: TEXT stands in reverse video on row N.  The
# attributes of a capture carry over from row to row, so the rows before
# N are replayed too.
reverse_row() {
  e2e_tmux capture-pane -e -p -N -t "$E2E_SESSION" | N="$1" perl -CS -ne '
    my $reverse_text = "";
    for my $piece (split /(\e\[[0-9;]*m)/) {
      if ($piece =~ /^\e\[([0-9;]*)m$/) {
        for my $p (split /;/, ($1 eq "" ? "0" : $1)) {
          $rev = 1 if $p == 7;
          $rev = 0 if $p == 0 || $p == 27;
        }
      } elsif ($rev) {
        $reverse_text .= $piece;
      }
    }
    print $reverse_text if $. == $ENV{N};' | grep -qF -- "$2"
}

# wait_reverse N TEXT: polls until TEXT shows in reverse on row N (the
# highlight bar of a menu that waits for a key), then gives the program
# a moment to reach its key wait.
wait_reverse() {
  local end=$((SECONDS + E2E_TIMEOUT))
  until reverse_row "$1" "$2"; do
    if [ $SECONDS -ge $end ]; then fail "row $1 never showed in reverse: $2"; return 1; fi
    sleep 0.1
  done
  sleep 0.3
}

# expect_post SUBJECT BODY: the expected block of a post on board 5
# (UTF-8 subject and body), as stored.
expect_post() {
  printf 'B# 5|E\n%s\nY\n%s\n//\nW\n0\nQ\n' "$1" "$2" | iconv -f UTF-8 -t CP932 | sed 's/$/\r/'
}

# start_ruko after the previous tmux server has gone for good (a new
# session on a server that is still shutting down dies with it).
fresh_start() {
  e2e_tmux kill-server 2>/dev/null
  local end=$((SECONDS + 5))
  while e2e_tmux ls >/dev/null 2>&1 && [ $SECONDS -lt $end ]; do sleep 0.1; done
  start_ruko "$@"
}

# move KEY: a key that only moves the highlight, sent again while the
# screen shows no change (a key typed while the program is still busy
# is thrown away).
move() {
  local try before
  for try in 1 2 3 4 5; do
    before=$(e2e_tmux capture-pane -e -p -t "$E2E_SESSION" | sed 1d)
    send "$1"
    local end=$((SECONDS + 3))
    while [ $SECONDS -lt $end ]; do
      [ "$(e2e_tmux capture-pane -e -p -t "$E2E_SESSION" | sed 1d)" != "$before" ] && { sleep 0.1; return 0; }
      sleep 0.05
    done
  done
  fail "key $1 did not move the highlight"
  return 1
}

# ruko_pid: the process id of the program in the session's pane.
ruko_pid() {
  local pane
  pane=$(e2e_tmux list-panes -t "$E2E_SESSION" -F '#{pane_pid}')
  pgrep -P "$pane" -x ruko
}

# abort_scenario [MESSAGE]: gives up at once (after a failed wait).
abort_scenario() {
  [ -n "$1" ] && fail "$1"
  finish
}
