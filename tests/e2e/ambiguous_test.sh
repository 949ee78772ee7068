# Frames on terminals that draw ambiguous-width characters one cell wide
# and two: ruko asks the terminal (a cursor-position report) before the
# screen is taken, and sends the grid so that every frame row fills
# exactly 80 columns in both kinds.  The terminal here is our own, on a
# pseudo-terminal (cpr_terminal.py), which lays the bytes out as a
# terminal of either kind does.
source "$(dirname "$0")/lib.sh" "$1"
here=$(cd "$(dirname "$0")" && pwd)

cd "$E2E_DIR" || exit 1
export HOME="$E2E_DIR" XDG_CONFIG_HOME="$E2E_DIR/xdg" TMP="$E2E_DIR/tmp/"
write_two_nets_cfg PC98

# frame_check KIND OUT: the frame's three kinds of rows end in the same
# column, inside 80, and nothing was sent past column 80.
frame_check() {
  local kind=$1 out=$2 top mid bottom
  top=$(grep '^row .*┏' "$out" | head -1 | sed 's/^row //')
  mid=$(grep '^row .*┃' "$out" | head -1 | sed 's/^row //')
  bottom=$(grep '^row .*┗' "$out" | head -1 | sed 's/^row //')
  # columns: a character's cells as the terminal of this kind lays it out
  cols() { python3 -c 'import sys,unicodedata as u; w=sys.argv[2]=="wide"; print(sum(2 if u.east_asian_width(c) in "WF" or (w and u.east_asian_width(c)=="A") else 1 for c in sys.argv[1]))' "$1" "$kind"; }
  local t m b
  t=$(cols "$top"); m=$(cols "$mid"); b=$(cols "$bottom")
  if [ -n "$top" ] && [ "$t" = "$m" ] && [ "$m" = "$b" ] && [ "$t" -le 80 ] && [ "$t" -gt 60 ]; then
    pass "$kind terminal: frame closed ($t columns on every frame row)"
  else
    fail "$kind terminal: frame rows end at $t, $m, $b"; cat "$out"
  fi
  if grep -q '^overflow' "$out"; then fail "$kind terminal: sent past column 80: $(grep '^overflow' "$out" | head -3)"
  else pass "$kind terminal: every row fits in 80 columns"; fi
  # The closing screen replaced every frame: nothing of one is left.
  if grep -q '^end .*おつかれさまでした' "$out" && ! grep -q '^end .*[┏┃┗━┓┛]' "$out"; then
    pass "$kind terminal: the closing screen shows no piece of an earlier frame"
  else
    fail "$kind terminal: the last picture: $(grep '^end' "$out" | grep -v '^end $' | head -8)"
  fi
}

python3 "$here/cpr_terminal.py" narrow ./ruko /ne > narrow.out 2>&1
frame_check narrow narrow.out
grep -qx 'replies 1' narrow.out && pass "narrow: asked once" || fail "narrow: $(grep replies narrow.out)"
python3 "$here/cpr_terminal.py" wide ./ruko /ne > wide.out 2>&1
frame_check wide wide.out
grep -qx 'replies 1' wide.out && pass "wide: asked once" || fail "wide: $(grep replies wide.out)"
# No answer (a terminal that does not report) means narrow, after at
# most 200 ms; RUKO_AMBIGUOUS decides without asking.
python3 "$here/cpr_terminal.py" silent ./ruko /ne > silent.out 2>&1
frame_check narrow silent.out
RUKO_AMBIGUOUS=wide python3 "$here/cpr_terminal.py" silent-wide ./ruko /ne > forced.out 2>&1
frame_check wide forced.out
grep -qx 'replies 0' forced.out && pass "RUKO_AMBIGUOUS=wide: not asked" || fail "forced: $(grep replies forced.out)"
finish
