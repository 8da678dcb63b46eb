#!/bin/bash
# The scale-out recipes give exactly the files of one `quenor-cli process -j 1` run: the Slurm
# array script run as every task of a 3-task array (variables set by hand), the same script
# without array variables, and GNU parallel with local job slots as the guide shows it; and for
# NetCDF results with SOURCE_DATE_EPOCH set, -j 3, the array and GNU parallel byte for byte, and
# each recipe's cruise file (the array's dependent combine job, parallel's final combine) byte
# for byte as one run followed by the same combine.
# Usage: scale_out_test.sh QUENOR_CLI SOURCE_DIR
set -uo pipefail

cli=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
export PATH="$(dirname "$cli"):$PATH"
export HOME=$work  # GNU parallel keeps its state in ~/.parallel
unset SLURM_ARRAY_TASK_ID SLURM_ARRAY_TASK_MIN SLURM_ARRAY_TASK_COUNT SLURM_ARRAY_TASK_STEP \
      SLURM_CPUS_PER_TASK
cd "$work"
# A store of its own with every setting at its default (a named store must exist).
printf 'REGEDIT4\r\n' >settings.reg

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
expect_status() {  # expected, actual, what
  [ "$1" -eq "$2" ] || fail "$3: exit status $2, expected $1"
}
same_files() {  # directory, reference directory, what
  diff -r "$1" "$2" >/dev/null || fail "$3: files differ from the single run's"
}

# Five short casts and one file that fails (not an MRD file), in a directory with a space.
mkdir "in put"
for seed in 1 2 3 4 5; do
  quenor-cli synth --minutes 0.4 --seed "$seed" "in put/cast$seed.mrd" >/dev/null || exit 1
done
echo "no data" > "in put/broken.mrd"
files=("in put/cast1.mrd" "in put/cast2.mrd" "in put/broken.mrd" "in put/cast3.mrd"
       "in put/cast4.mrd" "in put/cast5.mrd")
options=(--store settings.reg --set sname_shear=she1,she2 --set shear_sensi=0.003,0.003)

mkdir reference
quenor-cli process "${options[@]}" -j 1 -o reference "${files[@]}" 2>/dev/null
expect_status 1 $? "single run"
[ "$(ls reference | wc -l)" -eq 5 ] || fail "single run: expected 5 result files, got $(ls reference)"

# Array of 3 tasks with indices 4, 5, 6: task t gets files t and t + 3 (the broken one in task 2).
for t in 0 1 2; do
  SLURM_ARRAY_TASK_ID=$((4 + t)) SLURM_ARRAY_TASK_MIN=4 SLURM_ARRAY_TASK_COUNT=3 SLURM_CPUS_PER_TASK=2 \
    "$source_dir/scripts/slurm-array" "${options[@]}" -o array "${files[@]}" 2>/dev/null
  expect_status $((t == 2 ? 1 : 0)) $? "array task $t"
  [ "$(ls array | wc -l)" -eq $((2 * t + 2 - (t == 2))) ] || fail "array task $t: files so far: $(ls array)"
done
same_files array reference "array"

# Stepped indices 0, 2, 4 behave like 0, 1, 2.
for id in 0 2 4; do
  SLURM_ARRAY_TASK_ID=$id SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_COUNT=3 SLURM_ARRAY_TASK_STEP=2 \
    "$source_dir/scripts/slurm-array" "${options[@]}" -o stepped "${files[@]}" 2>/dev/null
done
same_files stepped reference "stepped array"

# An explicit -j stands beside SLURM_CPUS_PER_TASK (given twice, quenor-cli would refuse it).
SLURM_CPUS_PER_TASK=2 "$source_dir/scripts/slurm-array" "${options[@]}" -j 1 --output=whole -- \
  "${files[@]}" 2>/dev/null
expect_status 1 $? "without array variables"
same_files whole reference "without array variables"

# Inconsistent array variables are a usage error and write nothing.
for bad in "5 4 1" "3 4 3" "x 0 2" "1 0 0"; do
  read -r id min count <<<"$bad"
  SLURM_ARRAY_TASK_ID=$id SLURM_ARRAY_TASK_MIN=$min SLURM_ARRAY_TASK_COUNT=$count \
    "$source_dir/scripts/slurm-array" "${options[@]}" -o bad "${files[@]}" 2>/dev/null
  expect_status 2 $? "array variables $bad"
done
SLURM_ARRAY_TASK_ID=1 "$source_dir/scripts/slurm-array" "${options[@]}" -o bad "${files[@]}" 2>/dev/null
expect_status 2 $? "task id without the other variables"
[ ! -e bad ] || fail "inconsistent array variables wrote $(ls bad)"

# GNU parallel, one file per job, this machine's job slots (the guide: -S node1,node2,: instead).
mkdir -p results
printf '%s\n' "${files[@]}" |
  parallel --wd "$PWD" -S : -j 2 quenor-cli process "${options[@]}" -j 1 -o results {} 2>/dev/null
expect_status 1 $? "parallel (one failed job)"
same_files results reference "parallel"

# NetCDF results record when and by which command they were made; with SOURCE_DATE_EPOCH fixed,
# -j, the array recipe and GNU parallel write the very bytes of the single run. Each writes to
# "nc" (the history names the output directory), moved aside afterwards.
export SOURCE_DATE_EPOCH=1700000000
nc_options=("${options[@]}" --set out_type=4)
quenor-cli process "${nc_options[@]}" -j 1 -o nc "${files[@]}" 2>/dev/null
expect_status 1 $? "NetCDF single run"
[ "$(ls nc | wc -l)" -eq 5 ] || fail "NetCDF single run: files: $(ls nc)"
mv nc nc_reference
quenor-cli process "${nc_options[@]}" -j 3 -o nc "${files[@]}" 2>/dev/null
mv nc nc_jobs
same_files nc_jobs nc_reference "NetCDF with -j 3"
for t in 0 1 2; do
  SLURM_ARRAY_TASK_ID=$t SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_COUNT=3 SLURM_CPUS_PER_TASK=2 \
    "$source_dir/scripts/slurm-array" "${nc_options[@]}" -o nc "${files[@]}" 2>/dev/null
done
mv nc nc_array
same_files nc_array nc_reference "NetCDF array"
mkdir nc
printf '%s\n' "${files[@]}" |
  parallel --wd "$PWD" -S : -j 2 quenor-cli process "${nc_options[@]}" -j 1 -o nc {} 2>/dev/null
mv nc nc_parallel
same_files nc_parallel nc_reference "NetCDF parallel"

# Each recipe's cruise file: the Slurm array with its dependent combine job (afterok: it runs
# once every task succeeded) and GNU parallel with its final combine write the very bytes of
# one process run followed by the same combine (the command the guide gives). The good casts only,
# so that every task succeeds; each recipe writes "results" and "cruise.nc", moved aside.
good=("in put/cast1.mrd" "in put/cast2.mrd" "in put/cast3.mrd" "in put/cast4.mrd"
      "in put/cast5.mrd")
combine_job='quenor-cli combine -o cruise.nc results/*_eps.*'
rm -r results  # the TOB results of the recipes above
quenor-cli process "${nc_options[@]}" -j 1 -o results "${good[@]}" 2>/dev/null
expect_status 0 $? "single run before combine"
sh -c "$combine_job" >/dev/null
expect_status 0 $? "combine after the single run"
[ -s cruise.nc ] || fail "combine after the single run: no cruise file"
mv cruise.nc cruise_reference.nc
rm -r results
failed_tasks=0
for t in 0 1 2; do
  SLURM_ARRAY_TASK_ID=$t SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_COUNT=3 SLURM_CPUS_PER_TASK=2 \
    "$source_dir/scripts/slurm-array" "${nc_options[@]}" -o results "${good[@]}" 2>/dev/null ||
    failed_tasks=$((failed_tasks + 1))
done
[ "$failed_tasks" -eq 0 ] || fail "array before combine: $failed_tasks tasks failed"
sh -c "$combine_job" >/dev/null
expect_status 0 $? "combine job after the array"
cmp -s cruise.nc cruise_reference.nc || fail "array and combine: cruise file differs from the single run's"
rm -r results cruise.nc
mkdir results
printf '%s\n' "${good[@]}" |
  parallel --wd "$PWD" -S : -j 2 quenor-cli process "${nc_options[@]}" -j 1 -o results {} 2>/dev/null
expect_status 0 $? "parallel before combine"
sh -c "$combine_job" >/dev/null
expect_status 0 $? "combine after parallel"
cmp -s cruise.nc cruise_reference.nc || fail "parallel and combine: cruise file differs from the single run's"
unset SOURCE_DATE_EPOCH

[ "$failures" -eq 0 ] && echo "scale-out recipes: all outputs equal the single run's"
exit $((failures > 0))
