#!/bin/bash
# What the chi estimate adds to a run of the corrected estimate, and whether it stays linear in
# the cast's length: CPU seconds (user + system, /usr/bin/time) of `quenor-cli process` on
# synthetic casts with a fast thermistor (synth --ntc), the pressure range widened to the whole
# cast (press_max=5000), one job:
#
#   bench/chi_cost.sh [-n RUNS] CLI
#
# For 10- and 30-minute casts: eps_method 1 with chi_method 0, 1 and 2; the median CPU seconds
# over RUNS runs (default 3) after a warm-up run, the share chi adds to the run (goal for
# chi_method 1: at most 25 %), and the CPU microseconds per row of chi_method 1 against the
# 30-minute cast's (linear: within 15 %).
set -euo pipefail
LC_ALL=C

runs=3
if [ "${1:-}" = -n ]; then
  runs=$2
  shift 2
fi
[ $# = 1 ] || { echo "usage: $0 [-n RUNS] CLI" >&2; exit 2; }
cli=$(realpath "$1")
[ -x /usr/bin/time ] || { echo "$0: needs GNU time (/usr/bin/time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'REGEDIT4\r\n' >"$work/settings.reg"

cpu_seconds() {  # minutes chi_method -> median CPU seconds
  local minutes=$1 method=$2 i times=()
  for ((i = 0; i <= runs; i++)); do
    /usr/bin/time -f "%U %S" -o "$work/time" "$cli" process --store "$work/settings.reg" -j 1 \
      --set eps_method=1 --set chi_method="$method" --set press_max=5000 \
      -o "$work/out" "$work/cast$minutes.mrd" >/dev/null 2>&1
    [ "$i" = 0 ] && continue  # warm-up
    times+=("$(awk '{print $1 + $2}' "$work/time")")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

echo "| cast | rows | chi_method 0 [s] | 1 [s] | 2 [s] | added by 1 | added by 2 | method 1 us/row |"
echo "|---|---|---|---|---|---|---|---|"
for minutes in 10 30; do
  "$cli" synth --ntc --minutes "$minutes" --seed 3 "$work/cast$minutes.mrd" >/dev/null
  rows=$("$cli" info "$work/cast$minutes.mrd" | awk '/^rows:/ {print $2}')
  t0=$(cpu_seconds "$minutes" 0)
  t1=$(cpu_seconds "$minutes" 1)
  t2=$(cpu_seconds "$minutes" 2)
  awk -v m="$minutes" -v r="$rows" -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {
    printf "| %d min | %d | %.2f | %.2f | %.2f | %+.0f %% | %+.0f %% | %.3f |\n",
      m, r, a, b, c, 100 * (b / a - 1), 100 * (c / a - 1), 1e6 * b / r }'
done
