#!/bin/bash
# ruko --export mbox and html without a terminal: the messages and pages
# as other programs read them (Python's mailbox and html.parser), the
# rules for an existing file or folder, the modes, and nothing left
# behind when the place is unwritable or the disk fills up.
source "$(dirname "$0")/lib.sh" "$1"
cd "$E2E_DIR" || abort_scenario "no scratch directory"
# The archive index the exports read stays in the scratch directory.
export XDG_CACHE_HOME="$E2E_DIR/cache"
check="python3 $RUKO_SOURCE_DIR/tests/e2e/export_check.py"
fixtures="$RUKO_SOURCE_DIR/tests/fixtures/export"
cp -p "$fixtures"/EXP0001.LOG "$fixtures"/EXP0002.LOG "$fixtures"/ruko.cfg .
umask 022

# 1. The test logs: five messages (the article read twice is one).
./ruko --export mbox out.mbox > out.txt 2> err.txt
rc=$?
[ $rc = 0 ] && pass "mbox: exit 0" || fail "mbox: exit $rc: $(cat err.txt)"
[ ! -s err.txt ] && pass "mbox: no progress without a terminal" || fail "mbox: standard error: $(cat err.txt)"
[ "$(stat -c %a out.mbox)" = 644 ] && pass "mbox: 0644 under umask 022" || fail "mbox: mode $(stat -c %a out.mbox)"
if $check mbox out.mbox 5 > read.txt; then pass "mbox: Python reads 5 messages"; else fail "mbox: $(cat read.txt)"; fi
article=$(grep -P '^<4\.210\.' read.txt | cut -f1)
reply=$(grep -P '^<4\.211\.' read.txt)
[ "$article" = "<4.210.19960714210309@net-83658358836796d4.invalid>" ] \
  && pass "mbox: the 1996 article's Message-ID: board, number, date, the net's domain" \
  || fail "mbox: article ID '$article'"
[ "$(echo "$reply" | cut -f2)" = "$article" ] && pass "mbox: the reply's In-Reply-To is its article" \
  || fail "mbox: reply line '$reply'"
grep -qP '^<4\.210\.[^\t]*\t-\t1996-07-14T21:03:09\+09:00\t夏の星座について\tねこまる <SYK002@' read.txt \
  && pass "mbox: Date +0900, Subject and From decoded" || fail "mbox: headers: $(grep 4.210 read.txt)"
grep -qP '^<4\.212\.[^\t]*\t-\t2003-01-02T10:11:12\+09:00' read.txt \
  && pass "mbox: year 03 is 2003" || fail "mbox: year rule"
grep -qP '^BODY\t<4\.210\.[^\t]*\t昨夜はさそり座がよく見えました。$' read.txt \
  && pass "mbox: the body's text in UTF-8" || fail "mbox: body text"
grep -qP '^BODY\t<4\.210\.[^\t]*\t外字〓はここ。$' read.txt \
  && pass "mbox: a code without a Unicode form is 〓" || fail "mbox: geta"
grep -q '^>From the roof' out.mbox && grep -q '^>>From here too' out.mbox && ! grep -q '^From the roof' out.mbox \
  && pass "mbox: From lines quoted the mboxrd way" || fail "mbox: From quoting"
grep -q "^X-Ruko-Log: EXP0001.LOG$" out.mbox && pass "mbox: X-Ruko-Log" || fail "mbox: X-Ruko-Log"
cut -f1 read.txt | grep -v '^BODY' > ids1.txt

# 2. An existing file is kept without --force, replaced with it; the
# same Message-IDs in every export.
cp out.mbox before.mbox
./ruko --export mbox out.mbox 2> err.txt
rc=$?
[ $rc = 2 ] && grep -q "out.mbox" err.txt && cmp -s out.mbox before.mbox \
  && pass "mbox: an existing file is refused (exit 2, its name said), left as it was" \
  || fail "mbox: existing file: exit $rc, $(cat err.txt)"
chmod 600 out.mbox
./ruko --export mbox out.mbox --force 2> err.txt && $check mbox out.mbox 5 | cut -f1 | grep -v '^BODY' > ids2.txt
cmp -s ids1.txt ids2.txt && pass "mbox: a second export gives the same Message-IDs" || fail "mbox: IDs differ"
[ "$(stat -c %a out.mbox)" = 644 ] && pass "mbox: --force gives the umask's mode" || fail "mbox: mode $(stat -c %a out.mbox)"

# 3. Bad places: an unwritable folder, a full disk (a file size limit),
# a special file, an unknown net.  Nothing is left behind.
mkdir ro && chmod 555 ro
if [ "$(id -u)" != 0 ]; then
  ./ruko --export mbox ro/x.mbox 2> err.txt
  rc=$?
  [ $rc = 2 ] && grep -q "ro/x.mbox" err.txt && [ -z "$(ls ro)" ] \
    && pass "mbox: an unwritable folder: exit 2, the path named, nothing left" || fail "mbox: unwritable: $rc $(cat err.txt)"
fi
# (as root, where no folder is unwritable, a place no file can be made)
./ruko --export mbox /proc/ruko-export.mbox 2> err.txt
rc=$?
[ $rc = 2 ] && grep -q "/proc/ruko-export.mbox" err.txt \
  && pass "mbox: a place no file can be made: exit 2, the path named" || fail "mbox: /proc: $rc $(cat err.txt)"
./ruko --export mbox nodir/x.mbox 2> err.txt
rc=$?
[ $rc = 2 ] && grep -q "nodir/x.mbox" err.txt && [ ! -e nodir ] \
  && pass "mbox: a folder that does not exist: exit 2, the path named" || fail "mbox: no folder: $rc $(cat err.txt)"
(ulimit -f 1; ./ruko --export mbox out.mbox --force 2> err.txt)
rc=$?
[ $rc = 2 ] && grep -q "out.mbox" err.txt && cmp -s out.mbox before.mbox && [ -z "$(ls out.mbox.new.* 2>/dev/null)" ] \
  && pass "mbox: a full disk: exit 2, the old file whole, no side file" || fail "mbox: full: $rc $(cat err.txt); $(ls)"
mkfifo pipe
timeout 10 ./ruko --export mbox pipe --force 2> err.txt
rc=$?
[ $rc = 2 ] && [ -p pipe ] && pass "mbox: a FIFO is never replaced" || fail "mbox: fifo: $rc $(cat err.txt)"
if [ "$(id -u)" != 0 ]; then
  # A log that cannot be read is told of and left out; the rest is written.
  cp -p EXP0002.LOG EXP0003.LOG && chmod 000 EXP0003.LOG
  ./ruko --export mbox part.mbox 2> err.txt
  rc=$?
  [ $rc = 0 ] && grep -q "1 log cannot be read" err.txt && $check mbox part.mbox 5 > /dev/null \
    && pass "mbox: an unreadable log is told of and left out" || fail "mbox: unreadable log: $rc $(cat err.txt)"
  rm -f EXP0003.LOG
fi
./ruko --export mbox other.mbox NONET 2> err.txt
rc=$?
[ $rc = 2 ] && grep -q NONET err.txt && [ ! -e other.mbox ] && pass "mbox: an unknown net: exit 2" || fail "mbox: unknown net: $rc"
./ruko --export mbox named.mbox テスト網 2> err.txt
rc=$?
[ $rc = 0 ] && $check mbox named.mbox 5 > /dev/null && pass "mbox: the net named in UTF-8" || fail "mbox: named net: $rc $(cat err.txt)"
./ruko --export zip x 2> err.txt
[ $? = 2 ] && grep -q "Usage" err.txt && pass "an unknown export kind: usage, exit 2" || fail "unknown kind"

# 4. The web site.
./ruko --export html site 2> err.txt
rc=$?
[ $rc = 0 ] && pass "html: exit 0" || fail "html: exit $rc: $(cat err.txt)"
if $check site site > site.txt; then pass "html: every link resolves, no script, lang=ja ($(tail -1 site.txt))"
else fail "html: $(cat site.txt)"; fi
grep -qP '^NEST\t4/index.html\t210 夏の星座について\t211 Res \[#210\]:夏の星座について$' site.txt \
  && pass "html: the reply nested under its article" || fail "html: nesting: $(grep NEST site.txt)"
grep -q "昨夜はさそり座がよく見えました。" site/4/210.html && pass "html: the article page holds its text" || fail "html: article text"
grep -q '&gt; 昨夜は' site/4/211.html && pass "html: text escaped" || fail "html: escaping"
modes=$(find site -type f -printf '%m\n' | sort -u; find site -type d -printf '%m\n' | sort -u)
[ "$modes" = "$(printf '644\n755')" ] && pass "html: files 0644, folders 0755" || fail "html: modes $modes"
[ -f site/mail/index.html ] && [ -f site/listings/index.html ] && pass "html: mail and listings in their own folders" || fail "html: folders"
[ "$(ls site/4 | tr '\n' ' ')" = "210.html 211.html 212.html index.html " ] \
  && grep -q '<td>4</td><td><a href="4/index.html">趣味の部屋</a></td><td>3</td><td>1996-07-14 - 2003-01-02</td>' site/index.html \
  && [ "$(grep -o '<li id="a[0-9]*"' site/4/index.html | tr '\n' ' ')" = '<li id="a210" <li id="a211" <li id="a212" ' ] \
  && pass "html: the article read in both logs: one page, one item, counted once" \
  || fail "html: twice-read article: $(ls site/4) $(grep '<td>4</td>' site/index.html)"
./ruko --export html site 2> err.txt
rc=$?
[ $rc = 2 ] && grep -q "site" err.txt && pass "html: a folder that is not empty is refused" || fail "html: not empty: $rc"
touch site/stray.txt
(ulimit -f 1; ./ruko --export html site --force 2> err.txt)
rc=$?
[ $rc = 2 ] && [ -e site/stray.txt ] && [ -z "$(ls -d site.new.* 2>/dev/null)" ] \
  && pass "html: a full disk: exit 2, the folder as it was, nothing half-built left" || fail "html: full: $rc $(cat err.txt)"
./ruko --export html site --force 2> err.txt
rc=$?
[ $rc = 0 ] && [ ! -e site/stray.txt ] && $check site site > /dev/null \
  && pass "html: --force empties the folder first" || fail "html: force: $rc $(cat err.txt)"
mkdir here && (cd here && touch keep.txt && ../ruko --export html . --force 2> ../err.txt)
rc=$?
[ $rc = 0 ] && [ -f here/index.html ] && [ ! -e here/keep.txt ] && [ -z "$(ls -d here.new.* ./.new.* 2>/dev/null)" ] \
  && $check site here > /dev/null && pass "html: \".\" with --force: the site built beside it, then moved in" \
  || fail "html: dot: $rc $(cat err.txt); $(ls here)"
mkdir empty
./ruko --export html empty 2> err.txt && [ -f empty/index.html ] && pass "html: an empty folder is taken" || fail "html: empty folder"

# 4b. Progress goes to standard error when it is a terminal.
run_in_window progress "XDG_CACHE_HOME=$E2E_DIR/cache ./ruko --export mbox progress.mbox"
if wait_window_exit progress && [ "$E2E_RC" = 0 ]; then
  capture_window progress | grep -q "6/6 entries" && pass "progress on a terminal: entries done of all" \
    || fail "progress: $(capture_window progress)"
fi

# 5. The demo net: its reply threads under its article in both exports.
mkdir demo && cp -pr "$RUKO_SOURCE_DIR"/examples/SOYO*.LOG "$RUKO_SOURCE_DIR"/examples/BEKKAN demo/
cp "$RUKO_SOURCE_DIR"/examples/ruko.cfg demo/ && cp ruko demo/
(cd demo && ./ruko --export mbox ../demo.mbox) 2> err.txt
rc=$?
if [ $rc = 0 ] && $check mbox demo.mbox -1 > demo.txt; then
  n=$(grep -vc '^BODY' demo.txt)
  # 17 entries of the main net (its title list less the import's own
  # handle-change list), 2 of the annex.
  [ "$n" = 19 ] && pass "demo mbox: 19 messages" || fail "demo mbox: $n messages"
  parent=$(grep -P '^<2\.103\.' demo.txt | cut -f1)
  grep -qP "^<2\.105\.[^\t]*\t$parent\t" demo.txt && pass "demo mbox: Res [#103] replies to 103" || fail "demo mbox: reply"
  # Oldest first over both nets and every log (the listings, which carry
  # no date, at their log's time).
  grep -v '^BODY' demo.txt | cut -f3 | sort -c 2> /dev/null && pass "demo mbox: oldest first" \
    || fail "demo mbox: not in date order: $(grep -v '^BODY' demo.txt | cut -f3 | tr '\n' ' ')"
else
  fail "demo mbox: $rc $(cat err.txt) $(cat demo.txt)"
fi
(cd demo && ./ruko --export html ../demosite) 2> err.txt && $check site demosite > demosite.txt \
  && grep -qP '^NEST\t[^\t]*/2/index.html\t103 ハンドルを変えました\t105 Res \[#103\]' demosite.txt \
  && pass "demo site: the reply nested under 103" || fail "demo site: $(cat err.txt) $(grep NEST demosite.txt)"
finish
