# Installed like any program: cmake --install into a scratch prefix puts
# the program, its manual page and the demo net in place; the installed
# program reads its configuration from $RUKO_CONFIG and from the XDG
# place and runs the demo net from the net menu to the closing screen;
# the manual page renders without a warning; cpack makes a .deb that
# holds all of it (with its copyright and changelog), depends on the
# ncursesw runtime only, and passes lintian without an error or a
# missing hardening (normal build only, when lintian is installed).
source "$(dirname "$0")/lib.sh" "$1"

build=$(dirname "$E2E_BINARY")
prefix="$E2E_DIR/prefix"
if cmake --install "$build" --prefix "$prefix" > "$E2E_DIR/install.log" 2>&1; then
  pass "cmake --install into a scratch prefix"
else
  cat "$E2E_DIR/install.log"
  abort_scenario "cmake --install failed"
fi
for f in bin/ruko share/man/man1/ruko.1.gz share/doc/ruko/copyright share/doc/ruko/changelog.gz \
         share/doc/ruko/examples/ruko.cfg \
         share/doc/ruko/examples/SOYO0508.LOG share/doc/ruko/examples/SOYO0509.LOG \
         share/doc/ruko/examples/ID.DAT share/doc/ruko/examples/BEKKAN/BK0509.LOG; do
  [ -f "$prefix/$f" ] && pass "installed $f" || fail "not installed: $f"
done
[ -x "$prefix/bin/ruko" ] && pass "the program is executable" || fail "bin/ruko not executable"
cmp -s "$prefix/share/doc/ruko/examples/ruko.cfg" "$RUKO_SOURCE_DIR/examples/ruko.cfg" &&
  pass "the demo configuration is installed unchanged" || fail "the installed demo configuration differs"

# The manual page: man -l renders it, and neither groff's warnings nor
# mandoc's lint find anything.
page="$prefix/share/man/man1/ruko.1.gz"
warnings=$(LANG=C.UTF-8 MANROFFOPT=-ww man -l "$page" 2>&1 >/dev/null)
if [ -z "$warnings" ]; then pass "man -l renders the page without warnings (groff -ww)"
else fail "man -l warns: $warnings"; fi
rendered=$(LANG=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
for section in SYNOPSIS DESCRIPTION OPTIONS CONFIGURATION KEYS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
  if grep -q "^$section" <<< "$rendered"; then pass "man page section $section"
  else fail "man page lacks the section $section"; fi
done
for text in "UPFILE  =" "MEMBER  =" "USERID  =" "CHILD_Y = ON" "【 ruko.cfg 】が見つかりません"; do
  if grep -qF -- "$text" <<< "$rendered"; then pass "man page shows: $text"
  else fail "man page should show: $text"; fi
done
# Every variable the program reads from the environment is described
# there (HOME, PATH and the locale's are the system's own).
environment=$(sed -n '/^ENVIRONMENT/,/^FILES/p' <<< "$rendered")
for var in $(grep -rhoE 'getenv\("[A-Z_]+"\)' "$RUKO_SOURCE_DIR/src" | sed 's/.*("\(.*\)")/\1/' | sort -u); do
  case $var in HOME|PATH|LC_ALL|TMPDIR) continue ;; esac
  if grep -qw -- "$var" <<< "$environment"; then pass "man page ENVIRONMENT names $var"
  else fail "man page ENVIRONMENT should name $var"; fi
done
if command -v mandoc > /dev/null; then
  lint=$(mandoc -T lint -W warning "$RUKO_SOURCE_DIR/man/ruko.1" 2>&1)
  [ -z "$lint" ] && pass "mandoc -T lint finds nothing" || fail "mandoc -T lint: $lint"
fi

# The demo net, copied out of the installed examples, run by the
# installed program (the scratch ./ruko is a link to it, so nothing lies
# beside the program file).
ln -sf "$prefix/bin/ruko" "$E2E_DIR/ruko"
cp -R "$prefix/share/doc/ruko/examples/." "$E2E_DIR/"
demo_cfg="$E2E_DIR/ruko.cfg"

# run_demo: net menu, log menu, the import, the title list, an article
# and back, then Q: the closing screen and exit code 0.
run_demo() {
  local how=$1
  rm -f "$E2E_DIR/tmp/"*
  start_ruko /ne
  wait_for "ネットを選択してください" || { fail "$how: no net menu"; return; }
  assert_contains "そよかぜ別館" "$how: both demo nets listed"
  sleep 0.3; send Enter
  wait_for "ログファイルを選択してください" || { fail "$how: no log menu"; return; }
  sleep 0.3; send Enter
  wait_for "保存しますか？" || { fail "$how: no question after the import"; return; }
  sleep 0.3; send n
  wait_for "ハンドル変更者及び新規会員一覧" || { fail "$how: no title list"; return; }
  assert_contains "メンテナンスのお知らせ" "$how: the demo's articles are listed"
  sleep 0.3; send 2
  sleep 0.3; send Enter
  wait_for "RUKO Ver1.11" || { fail "$how: no article screen"; return; }
  assert_contains "メンテナンス" "$how: the article is shown"
  sleep 0.3; send BSpace
  wait_for "ハンドル変更者及び新規会員一覧" || { fail "$how: not back in the title list"; return; }
  sleep 0.3; send q
  wait_for "ＲＵＫＯを終了します。よろしいですか？" || return
  sleep 0.3; send Enter
  wait_for "おつかれさまでした" && pass "$how: the demo ran to the closing screen"
  wait_exit && assert_exit_code 0
}

# 1. With RUKO_CONFIG.
E2E_ENV="RUKO_CONFIG=$demo_cfg"
run_demo "RUKO_CONFIG"

# 2. With XDG_CONFIG_HOME (the harness points it at $E2E_DIR/xdg).
E2E_ENV=
mkdir -p "$E2E_DIR/xdg/ruko"
mv "$demo_cfg" "$E2E_DIR/xdg/ruko/ruko.cfg"
run_demo "XDG_CONFIG_HOME"

# 3. The Debian package.
mkdir -p "$E2E_DIR/pkg"
if (cd "$E2E_DIR/pkg" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$E2E_DIR/pkg") \
     > "$E2E_DIR/cpack.log" 2>&1; then
  pass "cpack -G DEB"
else
  cat "$E2E_DIR/cpack.log"
  abort_scenario "cpack failed"
fi
deb=$(ls "$E2E_DIR"/pkg/ruko_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || abort_scenario "no ruko_*.deb"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/ruko ./usr/share/man/man1/ruko.1.gz ./usr/share/doc/ruko/copyright \
         ./usr/share/doc/ruko/changelog.gz ./usr/share/doc/ruko/examples/ruko.cfg \
         ./usr/share/doc/ruko/examples/SOYO0508.LOG ./usr/share/doc/ruko/examples/BEKKAN/BK0509.LOG; do
  if grep -qF -- " $f" <<< "$contents"; then pass "the package holds $f"
  else fail "the package lacks $f"; fi
done
depends=$(dpkg-deb -f "$deb" Depends)
if grep -q "libncursesw6" <<< "$depends"; then pass "the package depends on the ncursesw runtime"
else fail "Depends lacks libncursesw6: $depends"; fi
if grep -qiE "gtest|gmock|benchmark|-dev" <<< "$depends"; then fail "Depends names build packages: $depends"
else pass "no build or test packages among the dependencies"; fi

# lintian: no error, and every hardening in place.
if ! command -v lintian > /dev/null; then
  pass "lintian is not installed: the package check is skipped"
elif grep -q '^RUKO_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  pass "sanitizer build: the package check is left to the normal build"
else
  lintian -I "$deb" > "$E2E_DIR/lintian.out" 2>&1
  if grep -q '^E:' "$E2E_DIR/lintian.out"; then fail "lintian errors: $(grep '^E:' "$E2E_DIR/lintian.out")"
  else pass "lintian -I: no E: line"; fi
  if grep -q 'hardening-no-' "$E2E_DIR/lintian.out"; then fail "lintian: $(grep 'hardening-no-' "$E2E_DIR/lintian.out")"
  else pass "lintian -I: no hardening-no-* tag"; fi
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  grep -q 'localhost' <<< "$maintainer" && fail "Maintainer on localhost: $maintainer" || pass "Maintainer: $maintainer"
fi

finish
