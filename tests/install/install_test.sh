#!/usr/bin/env bash
# The program as users get it: `cmake --install` into a temporary prefix and
# the Debian package unpacked into a temporary root must each hold the
# program, its windows' module, the manual page, the desktop entry, the icon,
# the changelog and the copyright file, and the installed program must run
# from there: --version, --check on a sample data set, and its windows
# opening (on the offscreen platform). lintian, desktop-file-validate and man
# must have nothing to say about the package, its desktop entry and its page.
#   install_test.sh BUILD_DIR SAMPLE_DATA_PROGRAM
set -euo pipefail
build=$1
sample_data=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

fail() { echo "FAIL: $*" >&2; exit 1; }

# Checks the installed tree under $1 (a prefix) and runs its program.
check_tree() {
  local prefix=$1 what=$2
  for file in bin/brondale-upgrade "lib/$module_dir/brondale-desktop.so" \
              share/man/man1/brondale-upgrade.1.gz share/applications/brondale-upgrade.desktop \
              share/icons/hicolor/16x16/apps/brondale-upgrade.png \
              share/icons/hicolor/32x32/apps/brondale-upgrade.png \
              share/doc/brondale-upgrade/changelog.gz share/doc/brondale-upgrade/copyright; do
    [[ -f "$prefix/$file" ]] || fail "$what lacks $file"
  done
  [[ -x "$prefix/bin/brondale-upgrade" ]] || fail "$what: the program is not executable"
  zcat "$prefix/share/man/man1/brondale-upgrade.1.gz" | grep -q '^\.SH EXIT STATUS' ||
    fail "$what: the manual page has no EXIT STATUS section"
  # man's own checks of the page (groff's warnings), as lintian makes them.
  local warnings
  warnings=$(man --warnings -E UTF-8 -l "$prefix/share/man/man1/brondale-upgrade.1.gz" 2>&1 >/dev/null) ||
    fail "$what: man could not format the manual page: $warnings"
  [[ -z "$warnings" ]] || fail "$what: man warns about the manual page: $warnings"
  grep -qx 'Exec=brondale-upgrade %f' "$prefix/share/applications/brondale-upgrade.desktop" ||
    fail "$what: the desktop entry does not start the program on the folder it is given"
  desktop-file-validate "$prefix/share/applications/brondale-upgrade.desktop" ||
    fail "$what: desktop-file-validate refuses the desktop entry"

  local version
  version=$("$prefix/bin/brondale-upgrade" --version) || fail "$what: --version failed"
  [[ "$version" == "brondale-upgrade 3.29" ]] || fail "$what: --version printed '$version'"

  local data="$work/data-$what"
  "$sample_data" --companies 2 --sites 2 "$data" >/dev/null
  local status=0 output
  output=$("$prefix/bin/brondale-upgrade" --check -C "$data" 2>&1) || status=$?
  [[ $status -eq 0 ]] || fail "$what: --check exited $status: $output"

  # The windows: a missing module ends the program at once with "cannot be
  # opened"; found, the start-up window waits for its user until stopped.
  status=0
  output=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" timeout 3 "$prefix/bin/brondale-upgrade" 2>&1) ||
    status=$?
  [[ "$output" != *"cannot be opened"* ]] || fail "$what: $output"
  [[ $status -eq 124 ]] || fail "$what: the windows ended at once with status $status: $output"
}

# The windows' module lies in the architecture's library folder where there
# is one (lib/x86_64-linux-gnu/brondale-upgrade).
multiarch=$(gcc -print-multiarch 2>/dev/null || true)
module_dir=${multiarch:+$multiarch/}brondale-upgrade
for tool in lintian desktop-file-validate man; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps"
done

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix" installed

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/brondale-upgrade_3.29_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 liborcus libminizip1 libdeflate0 fonts-liberation; do
  [[ "$depends" == *"$needed"* ]] || fail "the package does not depend on $needed: $depends"
done
# Debian's checker: no tag at all, information included.
# (Its own notes go to stderr: that it runs as root, in CI.)
tags=$(lintian --display-info "$deb" 2>"$work/lintian.log") ||
  fail "lintian failed on the package: $tags $(cat "$work/lintian.log")"
[[ -z "$tags" ]] || fail "lintian finds fault with the package:
$tags"
dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root/usr" package
echo "installed and packaged program ran from $work"
