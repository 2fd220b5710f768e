#!/usr/bin/env bash
# The installed desktop program end to end, as a menu starts it: installed
# into a temporary prefix, started in an empty home folder under an X server
# of its own, its keys pressed with xdotool. Three starts:
#   1. with the data root named (brondale-upgrade DIR): OK, Upgrade, OK on
#      the confirmation and on the completion box; the files are upgraded
#      and the data root is remembered;
#   2. without it: OK opens the folder chooser; a folder without comp.vts is
#      said so and the chooser opens again; a second data set chosen there
#      reaches the main window, and Exit ends the program;
#   3. without it again: the chooser opens at the folder chosen last, so
#      accepting it as it opens reaches the main window on that data set.
# Gives up after 120 s rather than hang.
#
# usage: end_to_end.sh BUILD_DIR SAMPLE_DATA_PROGRAM [PYTHON]
set -euo pipefail

build=$(realpath "$1")
sample_data=$(realpath "$2")
python=${3:-/usr/bin/python3}
readonly kLimit=120
x_deadline=$((SECONDS + kLimit))
source "$(dirname "$0")/../../scripts/lib/x_session.sh"

work=$(mktemp -d)
trap 'x_cleanup; rm -rf "$work"' EXIT
fail() {
  echo "end_to_end: $*" >&2
  [[ -s "$work/program.log" ]] && echo "end_to_end: the program wrote: $(cat "$work/program.log")" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
program=$work/prefix/bin/brondale-upgrade

# A new user: an empty home, the settings store under it, the C locale.
export HOME=$work/home LC_ALL=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
unset XDG_CONFIG_HOME XDG_CONFIG_DIRS
mkdir -p "$HOME" "$work/empty"
mkdir -m 700 "$XDG_RUNTIME_DIR"
for set in first second; do
  timeout 30 "$sample_data" --companies 2 --sites 2 "$work/$set" >/dev/null || fail "the sample data set could not be made"
done

x_start 92 "$work/xvfb.log"

# Starts the installed program in the home folder with the arguments given.
start() {
  (cd "$HOME" && exec "$program" "$@") >"$work/program.log" 2>&1 &
  program_pid=$!
}

readonly kChooser="Choose the folder that holds the Brondale data set (comp.vts)"
readonly kMain="Brondale 3.29 Upgrade"

# 1. The data root named on the command line: a whole run.
start "$work/first"
form=$(wait_window "Brondale Upgrade")
press "$form" Return  # the start-up window opens with OK focused
main=$(wait_window "$kMain")
press "$main" alt+u
# The confirmation's default is Cancel: Shift+Tab moves the focus to OK.
confirm=$(wait_window "Brondale Upgrade")
press "$confirm" shift+Tab Return
done_box=$(wait_window "Upgrade Complete")
press "$done_box" Return
wait_end
[[ $program_status == 0 ]] || fail "start 1 (DIR named) ended with status $program_status"

# The checker reads through file objects: openpyxl refuses the .vts suffix.
timeout 30 "$python" -I - "$work/first" <<'PYTHON' || fail "start 1 did not upgrade the data set"
import sys
import openpyxl

root = sys.argv[1]

def cell(name, ref):
    with open(f"{root}/{name}", "rb") as f:
        return openpyxl.load_workbook(f, data_only=True).worksheets[0][ref].value

b3 = cell("comp.vts", "B3")
d2 = cell("files.vts", "D2")
problems = []
if b3 != 3.29:
    problems.append(f"comp.vts B3 is {b3!r}, not 3.29")
if d2 not in (None, ""):
    problems.append(f"files.vts D2 is {d2!r}, not empty")
if problems:
    sys.exit("end_to_end: " + "; ".join(problems))
PYTHON

# 2. No data root named, none in the home folder: the chooser.
start
form=$(wait_window "Brondale Upgrade")
press "$form" Return
chooser=$(wait_window "$kChooser")
type_text "$chooser" "$work/empty"
press "$chooser" Return
said=$(wait_window "Brondale Upgrade" "$form")
press "$said" Return
chooser=$(wait_window "$kChooser")
type_text "$chooser" "$work/second"
press "$chooser" Return
main=$(wait_window "$kMain")
press "$main" alt+x
wait_end
[[ $program_status == 0 ]] || fail "start 2 (chooser) ended with status $program_status after Exit"

# 3. Again without one: the chooser opens at the second data set (at 3.28,
# straight to the main window); at the first (upgraded) the gate would ask
# "Upgrade Check", at the home folder the chooser would say "no comp.vts".
start
form=$(wait_window "Brondale Upgrade")
press "$form" Return
chooser=$(wait_window "$kChooser")
press "$chooser" Return
while x_time_left && ! window_shown "$kMain"; do
  window_shown "Upgrade Check" && fail "start 3: the chooser opened at the first data set, not the one chosen last"
  if [[ $(x_windows_named "Brondale Upgrade" | wc -l) -gt 1 ]]; then
    fail "start 3: the chooser opened where there is no comp.vts, not at the data set chosen last"
  fi
  sleep 0.2
done
main=$(wait_window "$kMain")
press "$main" alt+x
wait_end
[[ $program_status == 0 ]] || fail "start 3 ended with status $program_status after Exit"
echo "end_to_end: the installed program upgraded a named data root, chose one, and remembered it"
