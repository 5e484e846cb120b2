#!/bin/sh
# Writes the PHREEQC inputs of the bench titrations into DIR, the same 248
# volumes as calc_timing.sh gives kemitrax-calc: copper_ammonia.pqi and
# zinc_naoh.pqi, to be run with bench/inputs/ideal.dat.
# Usage: bench/phreeqc_inputs.sh DIR
set -eu
dir=${1:?usage: phreeqc_inputs.sh DIR}

# $1 name, $2 Vmax (ml), $3 beaker solution lines, $4 burette solution lines,
# $5 phases of each point (may be empty), $6 molalities printed.
write() {
  {
    printf 'TITLE %s, 248 volumes\n' "$1"
    printf 'PRINT\n  -reset false\n  -selected_output true\n'
    printf 'SOLUTION 1 beaker, 10 ml\n  units mol/kgw\n  pH 7 charge\n%b\n' "$3"
    printf 'SOLUTION 2 burette\n  units mol/kgw\n  pH 7 charge\n%b\n' "$4"
    printf 'SELECTED_OUTPUT 1\n  -file %s.sel\n  -reset false\n  -state true\n  -high_precision true\n  -pH true\n  -molalities %s\nEND\n' "$1" "$6"
    # Mixing fractions in ml: the mixture holds V0 + v of water with the
    # amounts of both, the totals of kemitrax's model at v. The volumes are
    # those of kemitrax-calc --v 0:VMAX:STEP, STEP = VMAX / 247 written with
    # 17 significant digits (calc_timing.sh): k STEP, and VMAX itself last.
    awk -v vmax="$2" -v phases="$5" 'BEGIN {
      step = sprintf("%.17g", vmax / 247) + 0
      for (k = 0; k < 248; k++) {
        printf "MIX 1\n  1 10\n  2 %.17g\n", k < 247 ? k * step : vmax
        if (phases != "") printf "EQUILIBRIUM_PHASES 1\n  %s 0 0\n", phases
        printf "END\n"
      }
    }'
  } > "$dir/$1.pqi"
}

write copper_ammonia 20 "  Cu 0.01\n  X 0.02" "  Amm 0.1" "" \
  "Cu+2 CuAmm+2 Cu(Amm)2+2 Cu(Amm)3+2 Cu(Amm)4+2 CuOH+ Cu(OH)2 Cu(OH)3- Cu(OH)4-2 Amm AmmH+ OH-"
write zinc_naoh 5 "  Zn 0.01\n  X 0.02" "  Na 1" "Zn(OH)2(s)" "Zn+2 ZnOH+ Zn(OH)2 Zn(OH)3- Zn(OH)4-2 OH-"
