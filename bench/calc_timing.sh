#!/bin/bash
# Whole-process time of kemitrax-calc on the bench titrations of
# bench/inputs, beside /bin/true (what any process costs) and, when a
# phreeqc binary is on PATH (it is not a dependency of the build), PHREEQC
# doing the same work (the inputs of phreeqc_inputs.sh: the same 248
# volumes). The programs run in turn within each round, so that a change of
# the machine's load falls on all of them alike; medians over the rounds
# and their ratios are printed, and every run's row count is checked.
# Usage: bench/calc_timing.sh [kemitrax-calc] [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
calc=${1:-"$here/../build/kemitrax-calc"}
rounds=${2:-51}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 248 volumes from 0 to Vmax (247 steps), the step written with 17
# significant digits so that the last one is Vmax itself (at 12 decimals
# 5/247 rounds up and the 248th volume fell past Vmax); 99,999 for the long
# curve.
step() { awk -v vmax="$1" -v n="$2" 'BEGIN { printf "%.17g", vmax / n }'; }
copper248="0:20:$(step 20 247)"
zinc248="0:5:$(step 5 247)"
copper100k="0:20:$(step 20 99998)"
one_point="0:0:1"

have_phreeqc=false
if command -v phreeqc > /dev/null 2>&1; then
  have_phreeqc=true
  "$here/phreeqc_inputs.sh" "$tmp"
fi

# Wall time of one run in microseconds (bash's clock: no process of its
# own); standard output into $out, PHREEQC's banners and any message to
# /dev/null.
out=$tmp/out
run_us() {
  local start=$EPOCHREALTIME
  "$@" > "$out" 2> /dev/null || { echo "failed: $*" >&2; exit 1; }
  local end=$EPOCHREALTIME
  echo $(( (${end/./} - ${start/./}) ))
}

# Rows written by the last run, without the header.
rows() { echo $(( $(wc -l < "$1") - 1 )); }
expect_rows() {
  local got
  got=$(rows "$2")
  if [ "$got" -ne "$1" ]; then
    echo "$3: $got rows where $1 were expected" >&2
    exit 1
  fi
}

# name -> file of its times, one per round.
declare -A times
measure() {
  local name=$1
  shift
  run_us "$@" >> "$tmp/$name.times"
  times[$name]=$tmp/$name.times
}

for ((r = 0; r < rounds; ++r)); do
  measure true /bin/true
  measure calc_one "$calc" "$here/inputs/copper_ammonia.json" --v "$one_point"
  expect_rows 1 "$out" "kemitrax-calc, one point"
  measure calc_copper "$calc" "$here/inputs/copper_ammonia.json" --v "$copper248"
  expect_rows 248 "$out" "kemitrax-calc copper-ammonia"
  measure calc_zinc "$calc" "$here/inputs/zinc_naoh.json" --v "$zinc248"
  expect_rows 248 "$out" "kemitrax-calc zinc hydroxide"
  if $have_phreeqc; then
    for name in copper_ammonia zinc_naoh; do
      start=$EPOCHREALTIME
      (cd "$tmp" && phreeqc "$name.pqi" "$name.out" "$here/inputs/ideal.dat" > /dev/null 2>&1)
      end=$EPOCHREALTIME
      echo $(( ${end/./} - ${start/./} )) >> "$tmp/phreeqc_$name.times"
      times[phreeqc_$name]=$tmp/phreeqc_$name.times
      # Its selected output has a row per solution defined too: the mixtures are the "react" rows.
      got=$(awk '$1 == "react"' "$tmp/$name.sel" | wc -l)
      [ "$got" -eq 248 ] || { echo "phreeqc $name: $got mixtures where 248 were expected" >&2; exit 1; }
      rm -f "$tmp/$name.sel"
    done
  fi
  # The long curve every tenth round: it takes some 50 ms.
  if (( r % 10 == 0 )); then
    measure calc_long "$calc" "$here/inputs/copper_ammonia.json" --v "$copper100k"
    expect_rows 99999 "$out" "kemitrax-calc, 99999 points"
  fi
done

median_us() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.3f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

t_true=$(median_us "${times[true]}")
t_one=$(median_us "${times[calc_one]}")
t_copper=$(median_us "${times[calc_copper]}")
t_zinc=$(median_us "${times[calc_zinc]}")
t_long=$(median_us "${times[calc_long]}")
echo "medians over $rounds interleaved rounds"
echo "/bin/true: $(ms "$t_true")"
echo "kemitrax-calc one point: $(ms "$t_one") ($(ratio "$t_one" "$t_true") x /bin/true)"
echo "kemitrax-calc copper-ammonia 248 points: $(ms "$t_copper")"
echo "kemitrax-calc zinc hydroxide 248 points: $(ms "$t_zinc")"
echo "kemitrax-calc copper-ammonia 99999 points: $(ms "$t_long") ($(awk -v us="$t_long" 'BEGIN { printf "%.3f", us / 99999 }') us a point)"
if $have_phreeqc; then
  t_pc=$(median_us "${times[phreeqc_copper_ammonia]}")
  t_pz=$(median_us "${times[phreeqc_zinc_naoh]}")
  echo "phreeqc copper-ammonia 248 points: $(ms "$t_pc") (phreeqc / kemitrax-calc $(ratio "$t_pc" "$t_copper"))"
  echo "phreeqc zinc hydroxide 248 points: $(ms "$t_pz") (phreeqc / kemitrax-calc $(ratio "$t_pz" "$t_zinc"))"
  for name in copper_ammonia zinc_naoh; do
    if grep -qi 'error' "$tmp/$name.out"; then
      echo "phreeqc $name: errors, see its output:"
      grep -i -m 5 'error' "$tmp/$name.out"
    fi
  done
else
  echo "phreeqc not on PATH: no comparison (bench/phreeqc_inputs.sh writes its inputs)"
fi
