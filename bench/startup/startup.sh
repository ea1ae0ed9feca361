#!/bin/bash
# Start-up of the runtime, apart from any script's work: an empty script in
# console mode, and in a window on a virtual display (the whole run of a
# script that never waits: the toolkit starts, the main window is made, the
# first idle is reached and the program ends), each the median of ROUNDS runs
# in milliseconds. Usage: bench/startup/startup.sh [build/polante] [ROUNDS]
set -u
exe=${1:-build/polante}
rounds=${2:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null' EXIT
: > "$work/empty.plw"
printf '\x95\xea\x8a\xcd\x95\x82\x8f\xe3\n' > "$work/shown.plw"  # 母艦浮上

median_ms() {  # command… → the median wall time of ROUNDS runs
  local times=()
  for ((i = 0; i < rounds; i++)); do
    local s e
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    times+=($(((e - s) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$((rounds / 2 + 1))p"
}

echo "console, empty script:   $(DISPLAY= WAYLAND_DISPLAY= median_ms "$exe" "$work/empty.plw") ms"
if command -v Xvfb >/dev/null; then
  for d in $(seq 140 160); do [ -e /tmp/.X$d-lock ] || break; done
  Xvfb ":$d" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$d" ] && break; sleep 0.1; done
  echo "window, empty script:    $(DISPLAY=":$d" median_ms "$exe" "$work/empty.plw") ms"
  echo "window, 母艦浮上 shown:  $(DISPLAY=":$d" median_ms "$exe" "$work/shown.plw") ms"
else
  echo "window: Xvfb is missing"
fi
