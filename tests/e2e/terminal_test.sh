# The terminal itself: frames stay closed with double-width line drawing,
# a window too small for the picture says the size it needs (keys but
# q, ESC and Ctrl-C ignored meanwhile), the picture is redrawn after a size change, the interrupt keys do not
# end the program, the closing picture stays on the normal screen, and
# SIGTERM ends the program with exit code 1 and a usable terminal.
source "$(dirname "$0")/lib.sh" "$1"

write_two_nets_cfg PC98

# trimmed_length N: display columns of row N up to its last non-blank.
trimmed_length() {
  row "$1" | sed 's/ *$//' | wc -L
}

frame_is_closed() {
  local top mid bottom
  top=$(trimmed_length 4)
  mid=$(trimmed_length 5)
  bottom=$(trimmed_length 16)
  if [ "$top" = "$mid" ] && [ "$mid" = "$bottom" ] && [ "$top" -gt 60 ]; then
    pass "frame closed $1 ($top columns)"
  else
    fail "frame not closed $1: top $top, middle $mid, bottom $bottom"
  fi
}

pane() { e2e_tmux display-message -p -t "$E2E_SESSION" "$1"; }

start_ruko /ne
wait_for "ネットを選択してください" || abort_scenario
frame_is_closed "at start"
assert_row 5 "そよかぜ"
if [ "$(pane '#{cursor_flag}')" = 0 ]; then pass "cursor hidden"; else fail "cursor shown"; fi
if [ "$(pane '#{alternate_on}')" = 0 ]; then pass "normal screen"; else fail "alternate screen"; fi

e2e_tmux resize-window -t "$E2E_SESSION" -x 50 -y 12
wait_for "（今 50x12）"
assert_row 6 "端末を 80x24 以上の大きさにして下さい（今 50x12）" "small window shows the size it needs"
assert_not_contains "そよかぜ" "and nothing of the picture"
send y   # ignored: nothing happens out of sight
sleep 0.3
e2e_tmux resize-window -t "$E2E_SESSION" -x 80 -y 25
wait_for "ネットを選択してください"
sleep 0.5
assert_row 4 "┏" "a key typed on the small window did nothing"
sleep 0.5
frame_is_closed "after a size change"

send C-c
sleep 0.3
send C-'\'
sleep 0.3
send C-z
sleep 0.3
if running; then pass "interrupt keys do not end the program"; else fail "ended by an interrupt key"; fi

send q
wait_for "よろしいですか" || abort_scenario
send y
wait_for "おつかれさまでした" || abort_scenario
wait_exit && assert_exit_code 0
sleep 0.3
assert_row 10 "おつかれさまでした" "closing picture stays"
if [ "$(cursor_position)" = "1 23" ]; then pass "prompt at row LINE - 2"
else fail "cursor at $(cursor_position), not 1 23"; fi
if [ "$(pane '#{cursor_flag}')" = 1 ]; then pass "cursor shown again"; else fail "cursor still hidden"; fi

start_ruko /ne
wait_for "ネットを選択してください" || abort_scenario
shell_pid=$(pane '#{pane_pid}')
ruko_pid=$(pgrep -P "$shell_pid" -x ruko | head -1)
if [ -n "$ruko_pid" ]; then
  kill -TERM "$ruko_pid"
  wait_exit && assert_exit_code 1
else
  fail "program not found"
fi

finish
