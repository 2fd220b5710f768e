#!/usr/bin/env bash
# The desktop program end to end: on a fresh sample data set, under an X
# server of its own, presses OK on the start-up window, Upgrade, OK on the
# confirmation and OK on the completion box with xdotool, waits for the
# program to end, and checks the files: comp.vts B3 is 3.29 and files.vts D2
# is empty. Gives up after 60 s rather than hang.
#
# usage: end_to_end.sh UPGRADE_PROGRAM SAMPLE_DATA_PROGRAM [PYTHON]
set -euo pipefail

program=$(realpath "$1")
sample_data=$(realpath "$2")
python=${3:-/usr/bin/python3}
readonly kLimit=60

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  # Killed, then waited for, so that nothing is left behind.
  for pid in $program_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "end_to_end: $*" >&2
  exit 1
}

# The whole test's deadline, which every wait below honours.
deadline=$((SECONDS + kLimit))
time_left() { ((SECONDS < deadline)); }

# A free display: the first whose lock file and socket are absent.
display_number=""
for n in $(seq 92 140); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
    display_number=$n
    break
  fi
done
[[ -n "$display_number" ]] || fail "no free X display between :92 and :140"
export DISPLAY=:$display_number
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
until timeout 2 xdotool getmouselocation >/dev/null 2>&1; do
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  time_left || fail "Xvfb did not answer"
  sleep 0.1
done

timeout 30 "$sample_data" "$work/data" >/dev/null || fail "the sample data set could not be made"

# Waits for a visible window whose name is exactly $1 and prints its id.
wait_window() {
  local id
  while time_left; do
    id=$(timeout 5 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before the window \"$1\" appeared"
    sleep 0.2
  done
  fail "the window \"$1\" did not appear within ${kLimit} s"
}

# Gives a window the keyboard (there is no window manager to activate it)
# and presses keys in it; each xdotool call is bounded, so none can hang.
press() {
  local id=$1
  shift
  timeout 5 xdotool windowfocus --sync "$id" || fail "could not give window $id the keyboard"
  sleep 0.3
  timeout 5 xdotool key --clearmodifiers "$@" || fail "could not press $* in window $id"
}

(cd "$work/data" && exec "$program") >"$work/program.log" 2>&1 &
program_pid=$!

# The start-up window opens with OK focused; Return presses it.
form=$(wait_window "Brondale Upgrade")
press "$form" Return
main=$(wait_window "Brondale 3.29 Upgrade")
press "$main" alt+u
# The confirmation's default is Cancel: Tab moves the focus to OK.
confirm=$(wait_window "Brondale Upgrade")
press "$confirm" shift+Tab Return
done_box=$(wait_window "Upgrade Complete")
press "$done_box" Return

status=""
while time_left; do
  if ! kill -0 "$program_pid" 2>/dev/null; then
    wait "$program_pid" && status=0 || status=$?
    break
  fi
  sleep 0.2
done
[[ -n "$status" ]] || fail "the program did not end within ${kLimit} s"
program_pid=""
[[ "$status" == 0 ]] || fail "the program ended with status $status: $(cat "$work/program.log")"

# The checker reads through file objects: openpyxl refuses the .vts suffix.
timeout 30 "$python" -I - "$work/data" <<'EOF'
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
print("end_to_end: comp.vts B3 = 3.29, files.vts D2 empty")
EOF
