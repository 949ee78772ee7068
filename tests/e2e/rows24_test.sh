# An 80x24 terminal, the default window of most terminals, runs the
# default LINE = 25: no screen draws on row LINE, so every screen of the
# demo (net menu, log menu, the question after the import, title list,
# article, the exit question) shows each of its rows where it stands at
# 80x25.  The last cell of the last row is written without scrolling.
source "$(dirname "$0")/lib.sh" "$1"

cp -R "$RUKO_SOURCE_DIR/examples/." "$E2E_DIR/"
rm -rf "$E2E_DIR/tools"

# demo_screens ROWS: walks the demo in an 80 x ROWS window and keeps
# rows 1-24 of each screen (the clock cut off) in screens.ROWS/.
demo_screens() {
  local rows=$1 out="$E2E_DIR/screens.$1"
  mkdir -p "$out"
  keep() { sleep 0.4; capture | head -24 | cut -c1-62 > "$out/$1"; }
  E2E_ROWS=$rows start_ruko /ne
  wait_for "ネットを選択してください" || { fail "$rows rows: no net menu"; return; }
  keep 1-net
  sleep 0.3; send Enter
  wait_for "ログファイルを選択してください" || { fail "$rows rows: no log menu"; return; }
  keep 2-log
  sleep 0.3; send Enter
  wait_for "保存しますか？" || { fail "$rows rows: no question after the import"; return; }
  keep 3-question
  sleep 0.3; send n
  wait_for "ハンドル変更者及び新規会員一覧" || { fail "$rows rows: no title list"; return; }
  keep 4-list
  sleep 0.3; send 2
  sleep 0.3; send Enter
  wait_for "RUKO Ver1.11" || { fail "$rows rows: no article"; return; }
  keep 5-article
  sleep 0.3; send BSpace
  wait_for "ハンドル変更者及び新規会員一覧" || return
  sleep 0.3; send q
  wait_for "よろしいですか" || { fail "$rows rows: no exit question"; return; }
  keep 6-exit
  sleep 0.3; send Enter
  wait_for "おつかれさまでした" || return
  wait_exit && assert_exit_code 0
  e2e_tmux kill-server 2>/dev/null
}

demo_screens 25
demo_screens 24
for s in 1-net 2-log 3-question 4-list 5-article 6-exit; do
  if [ -s "$E2E_DIR/screens.25/$s" ] && cmp -s "$E2E_DIR/screens.25/$s" "$E2E_DIR/screens.24/$s"; then
    pass "$s: at 80x24 every row stands where it does at 80x25"
  else
    fail "$s differs at 80x24: $(diff "$E2E_DIR/screens.25/$s" "$E2E_DIR/screens.24/$s" | head -6)"
  fi
done
grep -qF "ヘルプ : [SPACE]" "$E2E_DIR/screens.24/4-list" && pass "the status row (row 24) shows at 80x24" ||
  fail "no status row at 80x24"
grep -qF "そよかぜ通信網専用" <(head -1 "$E2E_DIR/screens.24/4-list") && pass "nothing scrolled: the banner is on row 1" ||
  fail "the banner left row 1 at 80x24"

# Writing the last cell of the last row scrolls on no machine kind: the
# article screen's bottom rule reaches column 80 of row 24.
for kind in PC98 FM DOSV OTHER; do
  sed -i "s/^MACHINE = .*/MACHINE = $kind/" "$E2E_DIR/ruko.cfg"
  cp "$RUKO_SOURCE_DIR/examples/ID.DAT" "$E2E_DIR/ID.DAT"
  E2E_ROWS=24 start_ruko /ne
  if wait_for "ネットを選択してください"; then
    sleep 0.5
    assert_row 1 "そよかぜ通信網専用" "$kind at 80x24: the banner stays on row 1"
    sleep 0.3; send Enter
    wait_for "ログファイルを選択してください" && { sleep 0.3; send Enter; }
    wait_for "保存しますか？" && { sleep 0.3; send n; }
    if wait_for "ハンドル変更者及び新規会員一覧"; then
      sleep 0.3; send 2
      sleep 0.3; send Enter
      if wait_for "RUKO Ver1.11"; then
        sleep 0.5
        assert_row 1 "ｾｸｼｮﾝ名" "$kind at 80x24: the article's first row stays on row 1"
        assert_row 24 ".LOG" "$kind at 80x24: the bottom rule on row 24"
      fi
    fi
    sleep 0.3; send q
    wait_for "よろしいですか" && send y
    wait_exit
  fi
  e2e_tmux kill-server 2>/dev/null
done
finish
