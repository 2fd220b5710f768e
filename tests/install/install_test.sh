#!/usr/bin/env bash
# The program as users get it: `cmake --install` into a temporary prefix and
# the Debian package unpacked into a temporary root must each hold the
# program, its windows' module, the manual page, the desktop entry and the
# icon, and the installed program must run from there: --version, --check on
# a sample data set, and its windows opening (on the offscreen platform).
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
  for file in bin/brondale-upgrade lib/brondale-upgrade/brondale-desktop.so \
              share/man/man1/brondale-upgrade.1.gz share/applications/brondale-upgrade.desktop \
              share/icons/hicolor/16x16/apps/brondale-upgrade.png \
              share/icons/hicolor/32x32/apps/brondale-upgrade.png; do
    [[ -f "$prefix/$file" ]] || fail "$what lacks $file"
  done
  [[ -x "$prefix/bin/brondale-upgrade" ]] || fail "$what: the program is not executable"
  zcat "$prefix/share/man/man1/brondale-upgrade.1.gz" | grep -q '^\.SH EXIT STATUS' ||
    fail "$what: the manual page has no EXIT STATUS section"
  grep -qx 'Exec=brondale-upgrade' "$prefix/share/applications/brondale-upgrade.desktop" ||
    fail "$what: the desktop entry does not start the program"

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

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix" installed

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/brondale-upgrade_3.29_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 liborcus libminizip1 libdeflate0 fonts-liberation; do
  [[ "$depends" == *"$needed"* ]] || fail "the package does not depend on $needed: $depends"
done
dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root/usr" package
echo "installed and packaged program ran from $work"
