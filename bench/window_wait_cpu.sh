#!/bin/bash
# Processor time of the program in its window while it waits: 4 s at the
# main menu's key wait, then 4 s in the tablet acquisition with nothing on the
# tablet's port (conf.fic line 10 = 2, --com2 none). Needs Xvfb and xdotool
# (packages xvfb, xdotool; not needed by the build or the tests).
# Usage: bench/window_wait_cpu.sh [build directory]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-"$here/../build"}" && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "$tool absent (apt-get install xvfb xdotool)" >&2; exit 2; }
done
inst=$(mktemp -d)
display=:$((100 + $$ % 500))
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2> /dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2> /dev/null || true
  rm -rf "$inst"
}
trap cleanup EXIT
cp "$build/kemitrax" "$build"/*.so "$build"/*.fic "$inst/"
awk 'NR == 10 { sub(/^[0-9]+/, "2") } { print }' "$build/conf.fic" > "$inst/conf.fic"
Xvfb "$display" -screen 0 1280x1024x24 > /dev/null 2>&1 &
xpid=$!
sleep 1
(cd "$inst" && DISPLAY=$display SDL_AUDIODRIVER=dummy exec ./kemitrax --com2 none > /dev/null 2>&1) &
pid=$!
sleep 2
hz=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
measure() {
  t0=$(ticks)
  sleep 4
  t1=$(ticks)
  awk -v t=$((t1 - t0)) -v hz="$hz" -v what="$1" 'BEGIN { printf "%s: %d ticks in 4 s (%.1f %% of a core)\n", what, t, 100 * t / hz / 4 }'
}
measure "key wait at the main menu"
window=$(DISPLAY=$display xdotool search --pid "$pid" | tail -1)
# Experimental graph, entry mode 3 (tablet), setup accepted, no legend.
for key in Right Return Down Down Return Return; do
  DISPLAY=$display xdotool key --window "$window" "$key"
  sleep 0.3
done
sleep 1
measure "wait for a silent tablet"
