#!/bin/bash
# The exports in the programs they are made for: mutt shows the reply
# threaded under its article; a headless chromium loads the pages, the
# reply nested in its article's item, the article's Japanese text, no
# script.  Run in the normal build only (RUKO_VIEWER_TESTS), each part
# skipped when its program is not installed.
source "$(dirname "$0")/lib.sh" "$1"
cd "$E2E_DIR" || abort_scenario "no scratch directory"
# The archive index the exports read stays in the scratch directory.
export XDG_CACHE_HOME="$E2E_DIR/cache"
if [ -z "${RUKO_VIEWER_TESTS:-}" ]; then
  echo "e2e: skipped (the viewer tests run in the normal build)"
  exit 0
fi
check="python3 $RUKO_SOURCE_DIR/tests/e2e/export_check.py"
fixtures="$RUKO_SOURCE_DIR/tests/fixtures/export"
cp -p "$fixtures"/EXP0001.LOG "$fixtures"/EXP0002.LOG "$fixtures"/ruko.cfg .
./ruko --export mbox out.mbox && pass "mbox written" || abort_scenario "mbox export failed"
./ruko --export html site && pass "site written" || abort_scenario "html export failed"
ran=0

if command -v mutt >/dev/null; then
  ran=1
  mkdir -p home
  run_in_window mutt "HOME=$E2E_DIR/home mutt -n -F /dev/null -e 'set folder=$E2E_DIR' -e 'set sort=threads' -e 'set ascii_chars=yes' -f out.mbox"
  end=$((SECONDS + 20))
  until capture_window mutt | grep -q "Msgs:5"; do
    [ $SECONDS -ge $end ] && break
    sleep 0.2
  done
  screen=$(capture_window mutt)
  article=$(echo "$screen" | grep -n ' 夏の星座について$' | head -1 | cut -d: -f1)
  reply=$(echo "$screen" | grep -n '`->Res \[#210\]:夏の星座について$' | head -1 | cut -d: -f1)
  if [ -n "$article" ] && [ -n "$reply" ] && [ "$reply" = $((article + 1)) ]; then
    pass "mutt: the reply threaded under its article"
  else
    fail "mutt: no thread: $screen"
  fi
  echo "$screen" | grep -q "Msgs:5" && pass "mutt: five messages" || fail "mutt: count: $screen"
  e2e_tmux send-keys -t "$E2E_SESSION:mutt" q
  sleep 0.3
  e2e_tmux send-keys -t "$E2E_SESSION:mutt" y
else
  echo "e2e: mutt not installed: its part is skipped"
fi

browser=$(command -v chromium || command -v chromium-browser)
if [ -n "$browser" ]; then
  ran=1
  sandbox=
  [ "$(id -u)" = 0 ] && sandbox=--no-sandbox
  dump() {
    timeout 60 "$browser" --headless $sandbox --disable-gpu --user-data-dir="$E2E_DIR/chromium" \
      --dump-dom "file://$E2E_DIR/site/$1" 2>/dev/null
  }
  dump 4/index.html > board.dom
  $check dom board.dom > board.txt
  grep -qP '^NEST\t210 夏の星座について\t211 Res \[#210\]:夏の星座について$' board.txt \
    && pass "chromium: the board page nests the reply in its article's item" || fail "chromium: board: $(cat board.txt)"
  dump 4/210.html > article.dom
  grep -q "昨夜はさそり座がよく見えました。" article.dom && pass "chromium: the article page shows its Japanese text" \
    || fail "chromium: article: $(head -c 600 article.dom)"
  # Every page of the site, as the browser loads it: the page itself
  # (not an error page), lang ja, no script.
  bad=
  count=0
  while read -r page; do
    dump "$page" > page.dom
    count=$((count + 1))
    result=$($check dom page.dom)
    if ! grep -q "^lang ja$" <<< "$result" || ! grep -q "^scripts 0$" <<< "$result"; then bad="$bad $page"; fi
  done < <(cd site && find . -name '*.html' | sed 's|^\./||' | sort)
  [ -z "$bad" ] && [ "$count" -gt 5 ] && pass "chromium: all $count pages load, lang=ja, no script" \
    || fail "chromium: pages:$bad"
  $check site site > site.txt && pass "every link between the pages resolves" || fail "links: $(cat site.txt)"
else
  echo "e2e: chromium not installed: its part is skipped"
fi
# A disk that really fills up (a small tmpfs, as root): exit 2, the path
# named, the old file whole, no side file and no half-built site left.
small="$E2E_DIR/small"
if [ "$(id -u)" = 0 ] && mkdir -p "$small" && mount -t tmpfs -o size=64k tmpfs "$small" 2>/dev/null; then
  ran=1
  trap 'umount "$small" 2>/dev/null; e2e_cleanup' EXIT
  cp out.mbox "$small/full.mbox"
  # What is left free is less than one export.
  head -c $((64 * 1024 - 2 * $(stat -c %s out.mbox))) /dev/zero > "$small/filler" 2>/dev/null
  ./ruko --export mbox "$small/full.mbox" --force 2> err.txt
  rc=$?
  [ $rc = 2 ] && grep -q "full.mbox" err.txt && cmp -s out.mbox "$small/full.mbox" \
    && [ -z "$(ls "$small" | grep -v '^filler$' | grep -v '^full.mbox$')" ] \
    && pass "a full disk: mbox exit 2, the old file whole, no side file" \
    || fail "full disk mbox: $rc $(cat err.txt); $(ls "$small")"
  ./ruko --export html "$small/site" 2> err.txt
  rc=$?
  [ $rc = 2 ] && grep -q "site" err.txt && [ -z "$(ls "$small" | grep -v '^filler$' | grep -v '^full.mbox$')" ] \
    && pass "a full disk: html exit 2, nothing of the site left" \
    || fail "full disk html: $rc $(cat err.txt); $(ls "$small")"
  # The work files filling the disk (the work folder on the tmpfs, the
  # site elsewhere), with a little more room left each time, so that
  # each of them in turn is the one that fails: exit 2, the work file's
  # path named, no site and no work file left; or, with room enough,
  # the whole site.
  rm -f "$small/filler" "$small/full.mbox"
  failed= bad=
  for free in 0 1 2 3 4 5 6 7 8 10 12; do
    rm -rf worksite
    head -c $(((16 - free) * 4096)) /dev/zero > "$small/filler" 2>/dev/null
    TMPDIR="$small" ./ruko --export html worksite 2> err.txt
    rc=$?
    left=$(ls "$small" | grep -v '^filler$')
    if [ $rc = 2 ]; then
      failed="$failed $(grep -o "$small/ruko-export\.[^/]*/[a-z0-9.]*: " err.txt | sed 's|.*/||; s|: $||')"
      grep -q "$small/ruko-export\.[^/]*/[a-z0-9.]*: " err.txt && [ -z "$left" ] && [ ! -e worksite ] \
        && [ -z "$(ls -d worksite.new.* 2>/dev/null)" ] || bad="$bad [$free: $(cat err.txt) left: $left]"
    elif [ $rc != 0 ] || [ -n "$left" ] || ! $check site worksite > /dev/null; then
      bad="$bad [$free: exit $rc $(cat err.txt) left: $left]"
    fi
    rm -f "$small/filler"
  done
  [ -z "$bad" ] && [ $rc = 0 ] && grep -q "items.html" <<< "$failed" && grep -q "links.rec" <<< "$failed" \
    && grep -q "folder[0-9]*.rec" <<< "$failed" \
    && pass "work files on a full disk: exit 2 naming each (${failed# }), nothing left; then the whole site" \
    || fail "work files on a full disk (failed:$failed):$bad; last exit $rc"
  umount "$small"
else
  echo "e2e: no tmpfs could be mounted (not root?): the full-disk part is skipped"
fi
[ $ran = 1 ] || { echo "e2e: skipped (neither mutt nor chromium installed)"; exit 0; }
finish
