#!/bin/sh
# Whole-process time of kemitrax-calc on the curves of bench/inputs, and of
# PHREEQC on the same titrations when it is installed (it is not a
# dependency of the build). Usage: bench/calc_timing.sh [kemitrax-calc] [runs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
calc=${1:-"$here/../build/kemitrax-calc"}
runs=${2:-200}

# Mean wall time of a command over $runs runs, in ms, output discarded.
mean_ms() {
  start=$(date +%s%N)
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$@" > /dev/null
    i=$((i + 1))
  done
  end=$(date +%s%N)
  echo "$(( (end - start) / runs / 1000 ))" | awk '{ printf "%.3f", $1 / 1000 }'
}

# 248 volumes from 0 to Vmax (247 steps), and 99,999 for the long curve.
copper248="0:20:$(awk 'BEGIN { printf "%.12f", 20 / 247 }')"
zinc248="0:5:$(awk 'BEGIN { printf "%.12f", 5 / 247 }')"
copper100k="0:20:$(awk 'BEGIN { printf "%.12f", 20 / 99998 }')"

printf 'kemitrax-calc copper-ammonia 248 points: %s ms\n' "$(mean_ms "$calc" "$here/inputs/copper_ammonia.json" --v "$copper248")"
printf 'kemitrax-calc zinc hydroxide 248 points: %s ms\n' "$(mean_ms "$calc" "$here/inputs/zinc_naoh.json" --v "$zinc248")"
long=$(runs=5; mean_ms "$calc" "$here/inputs/copper_ammonia.json" --v "$copper100k")
printf 'kemitrax-calc copper-ammonia 99999 points: %s ms (%s us a point)\n' "$long" \
  "$(echo "$long" | awk '{ printf "%.3f", $1 * 1000 / 99999 }')"

# PHREEQC side: the same titrations written by phreeqc_inputs.sh, run with
# the ideal database bench/inputs/ideal.dat (activity coefficients 1), in a
# temporary folder (their selected output goes to the working folder).
if command -v phreeqc > /dev/null 2>&1; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  "$here/phreeqc_inputs.sh" "$tmp"
  for name in copper_ammonia zinc_naoh; do
    printf 'phreeqc %s 248 points: %s ms\n' "$name" \
      "$(cd "$tmp" && mean_ms phreeqc "$name.pqi" "$name.out" "$here/inputs/ideal.dat")"
    if grep -qi 'error' "$tmp/$name.out"; then
      echo "phreeqc $name: errors, see its output:"
      grep -i -m 5 'error' "$tmp/$name.out"
    fi
  done
else
  echo "phreeqc not installed: no comparison"
fi
