#!/bin/bash
# Whole-process figures of `quenor-cli process` on synthetic casts, each process timed from
# outside with /usr/bin/time (wall seconds, user+system seconds, peak resident size):
#
#   bench/whole_process.sh [-n RUNS] CLI [OTHER_CLI]
#
#   1. a 30-minute version-4 cast (both shear probes, other settings at their defaults) with
#      eps_method 0 and 1, one job: median wall and CPU seconds; goals 0.30 s (method 0) and
#      0.45 s (method 1)
#   2. that run's peak resident size over the dataset's size in doubles (rows x columns x 8
#      bytes, from `quenor-cli info`); goal <= 1.3
#   3. eight 10-minute casts: one -j 1 process, one -j 2 process, and two -j 1 processes at once
#      with four files each; ratio = speed-up of -j 2 over the speed-up of the two processes
#      (time of the two processes / time of -j 2); goal >= 0.9
#   4. 10-, 30- and 60-minute casts with eps_method 0 and the pressure range widened to the
#      whole cast (press_max=5000; by default every cast is cut at 300 dbar, about 7 minutes of
#      it), so every stage's work grows with the cast: wall microseconds per row, as measured and
#      net of the start-up of an empty process (`CLI --version`: loading the shared libraries),
#      and the largest departure from their mean; goal within 15 %
#
# With OTHER_CLI (e.g. the build before a change) every figure is measured for both, the two
# alternating run by run, and the table adds the median of the per-run ratios CLI/OTHER_CLI, so
# a comparison holds while the shared machine's speed drifts. Medians over RUNS runs (default
# 5) after one warm-up run each.
set -euo pipefail
LC_ALL=C  # this shell's decimal point (EPOCHREALTIME); the programs run keep theirs

runs=5
if [ "${1:-}" = -n ]; then
  runs=$2
  shift 2
fi
[ $# -ge 1 ] && [ $# -le 2 ] || {
  echo "usage: $0 [-n RUNS] CLI [OTHER_CLI]" >&2
  exit 2
}
clis=("$(realpath "$1")")
[ $# = 2 ] && clis+=("$(realpath "$2")")
[ -x /usr/bin/time ] || {
  echo "$0: needs GNU time (/usr/bin/time, Debian package time)" >&2
  exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A store of its own with every setting at its default (a named store must exist).
printf 'REGEDIT4\r\n' >"$work/settings.reg"
"${clis[0]}" synth --minutes 30 --seed 2 c30.mrd >/dev/null
"${clis[0]}" synth --minutes 10 --seed 1 c10.mrd >/dev/null
"${clis[0]}" synth --minutes 60 --seed 3 c60.mrd >/dev/null
for i in 1 2 3 4 5 6 7 8; do cp c10.mrd "cast$i.mrd"; done
mkdir out

# One timed process: prints "wall cpu peak_kib"; a failed run ends the benchmark. The wall
# time is taken around GNU time to the microsecond (its own figure comes in 10 ms steps, some
# per cent of a short cast's net time); what GNU time adds is in the start-up figure too.
timed() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -o time.txt -f '%e %U %S %M %x' "$@" >/dev/null 2>err.txt || true
  end=$EPOCHREALTIME
  read -r _ user sys peak status <time.txt
  if [ "$status" != 0 ]; then
    echo "$0: failed: $*" >&2
    cat err.txt >&2
    exit 1
  fi
  echo "$start $end $user $sys $peak" | awk '{printf "%.6f %s %s\n", $2 - $1, $3 + $4, $5}'
}

# Wall seconds of a shell command line (several processes at once).
wall_of() {
  local start end
  start=$(date +%s.%N)
  eval "$1" || {
    echo "$0: failed: $1" >&2
    exit 1
  }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f\n", $2 - $1}'
}

median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Both shear probes of the synthetic cast, every other setting at its default.
process() {
  echo "$1 process --store $work/settings.reg -o $work/out --set sname_shear=she1,she2" \
    "--set shear_sensi=0.003,0.003 ${*:2}"
}

# measure NAME COMMAND_TEMPLATE: runs the command (with @CLI@ replaced by each build's path)
# RUNS times per build after a warm-up, alternating builds; stores the figures in NAME.<b>.<field>.
measure() {
  local name=$1 template=$2 b cmd
  for ((run = 0; run <= runs; ++run)); do
    for b in "${!clis[@]}"; do
      cmd=${template//@CLI@/${clis[$b]}}
      if [[ $template == *"&"* ]]; then
        figures=$(wall_of "$cmd")
      else
        # shellcheck disable=SC2086
        figures=$(timed $cmd)
      fi
      [ "$run" = 0 ] && continue
      set -- $figures
      echo "$1" >>"$name.$b.wall"
      [ $# -ge 3 ] && { echo "$2" >>"$name.$b.cpu"; echo "$3" >>"$name.$b.peak"; }
    done
  done
  return 0
}

med() { median <"$1"; }
# Median over runs of the per-run ratio first build / second build.
ratio() { paste "$1.0.$2" "$1.1.$2" | awk '{print $1 / $2}' | median; }

echo "runs per figure: $runs (after one warm-up); builds: ${clis[*]}"
echo

measure m0 "$(process @CLI@ -j 1 c30.mrd)"
measure m1 "$(process @CLI@ -j 1 --set eps_method=1 c30.mrd)"
rows=$("${clis[0]}" info c30.mrd | awk '/^rows:/ {print $2}')
cols=$("${clis[0]}" info c30.mrd | grep -c '^ *[0-9]*: ')
dataset_kib=$(echo "$rows $cols" | awk '{print $1 * $2 * 8 / 1024}')

printf '%-34s %10s %10s %10s %12s' "30-minute cast, one job" "wall s" "cpu s" "peak MiB" "peak/dataset"
[ ${#clis[@]} = 2 ] && printf ' %12s %12s' "wall ratio" "peak ratio"
echo
for m in 0 1; do
  for b in "${!clis[@]}"; do
    label="eps_method $m, build $((b + 1))"
    peak=$(med "m$m.$b.peak")
    printf '%-34s %10.3f %10.3f %10.1f %12.2f' "$label" "$(med "m$m.$b.wall")" \
      "$(med "m$m.$b.cpu")" "$(echo "$peak" | awk '{print $1 / 1024}')" \
      "$(echo "$peak $dataset_kib" | awk '{print $1 / $2}')"
    [ ${#clis[@]} = 2 ] && [ "$b" = 0 ] && printf ' %12.3f %12.3f' "$(ratio "m$m" wall)" "$(ratio "m$m" peak)"
    echo
  done
done
echo "dataset: $rows rows x $cols columns x 8 bytes = $(echo "$dataset_kib" | awk '{printf "%.1f", $1 / 1024}') MiB"
echo

measure j1 "$(process @CLI@ -j 1 cast[1-8].mrd)"
measure j2 "$(process @CLI@ -j 2 cast[1-8].mrd)"
measure halves "$(process @CLI@ -j 1 cast[1-4].mrd) & $(process @CLI@ -j 1 cast[5-8].mrd) & wait"
printf '%-34s %10s %10s %10s %12s %10s\n' "eight 10-minute casts (wall s)" "-j 1" "-j 2" "2 x -j 1" \
  "speed-up -j2" "ratio"
for b in "${!clis[@]}"; do
  t1=$(med "j1.$b.wall")
  t2=$(med "j2.$b.wall")
  th=$(med "halves.$b.wall")
  printf '%-34s %10.3f %10.3f %10.3f %12.2f %10.3f\n' "build $((b + 1))" "$t1" "$t2" "$th" \
    "$(echo "$t1 $t2" | awk '{print $1 / $2}')" \
    "$(paste "halves.$b.wall" "j2.$b.wall" | awk '{print $1 / $2}' | median)"
done
echo "ratio: median per run of (time of two -j 1 processes at once) / (time of -j 2)"
echo

measure startup "@CLI@ --version"
for minutes in 10 30 60; do
  measure "len$minutes" "$(process @CLI@ -j 1 --set press_max=5000 "c$minutes.mrd")"
done
printf '%-34s %10s %10s %10s %12s\n' "time per row, whole cast" "10 min" "30 min" "60 min" \
  "max dev"
for b in "${!clis[@]}"; do
  startup=$(med "startup.$b.wall")
  for net in 0 1; do
    per_row=()
    for minutes in 10 30 60; do
      r=$("${clis[0]}" info "c$minutes.mrd" | awk '/^rows:/ {print $2}')
      per_row+=("$(echo "$(med "len$minutes.$b.wall") $r $startup $net" |
        awk '{print ($1 - $4 * $3) / $2 * 1e6}')")
    done
    label="build $((b + 1)), us per row"
    [ "$net" = 1 ] && label="build $((b + 1)), net of $(printf %.3f "$startup") s start-up"
    printf '%-34s %10.4f %10.4f %10.4f %11.1f%%\n' "$label" "${per_row[@]}" \
      "$(echo "${per_row[*]}" | awk '{m = ($1 + $2 + $3) / 3; d = 0;
        for (i = 1; i <= 3; ++i) { x = ($i - m) / m; if (x < 0) x = -x; if (x > d) d = x }
        print d * 100}')"
  done
done
