#!/bin/bash
# The guide's NetCDF client examples (xarray, netCDF4-python, Octave), taken from
# docs/guide/reading-results.md and docs/guide/atomix.md themselves so that they cannot drift, run on a real result: a
# synthetic cast processed to out/cast07_eps.nc as the examples expect, with what each prints
# checked. Each example is the fenced block after a line "<!-- client example: NAME -->".
# Usage: guide_netcdf_clients_test.sh QUENOR_CLI SOURCE_DIR
set -uo pipefail

cli=$1
source_dir=$2
source "$(dirname "$(realpath "$0")")/processed_cast.sh"
export HOME=$work MPLBACKEND=Agg

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The fenced block after the marker, without its fences.
example() {
  awk -v marker="<!-- client example: $1 -->" '
    $0 == marker { after = 1; next }
    after && !inside && /^```/ { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }' "$source_dir/docs/guide/reading-results.md" "$source_dir/docs/guide/atomix.md"
}

processed_cast "$cli" cast07 test.reg --set out_type=4 || exit 1
# The ATOMIX example's file: the same cast through the corrected estimate.
"$cli" process --store test.reg --set sname_shear=she1,she2 --set shear_sensi=0.003,0.003 \
  --set eps_method=1 --set out_atomix=1 --set out_type=4 --set 'title=Test cast' \
  --set 'authors=A. Author' --set 'summary=Test' --set 'platform_type=vertical profiler' \
  --set 'source=synthetic' -o out cast07.mrd >/dev/null || fail "ATOMIX result not written"

for name in xarray netCDF4 octave atomix; do
  example "$name" >"$name.example"
  [ -s "$name.example" ] || fail "the guide has no example \"$name\""
done

/usr/bin/python3 xarray.example >xarray.log 2>&1 || fail "xarray example: $(cat xarray.log)"
/usr/bin/python3 netCDF4.example >netCDF4.log 2>&1 || fail "netCDF4 example: $(cat netCDF4.log)"
/usr/bin/python3 atomix.example >atomix.log 2>&1 || fail "ATOMIX example: $(cat atomix.log)"
grep -q "^Test cast 1024" atomix.log || fail "ATOMIX example printed: $(cat atomix.log)"
grep -q "quenor-cli process --store test.reg .* -o out cast07.mrd" netCDF4.log ||
  fail "netCDF4 example printed no history: $(cat netCDF4.log)"

# Octave draws on a virtual display; the figure stays invisible. "ok" proves the example ran
# through (Octave's exit status after an error in --eval is not reliable).
{
  echo 'set(0, "defaultfigurevisible", "off");'
  cat octave.example
  echo 'assert(all(eps(isfinite(eps)) > 0) && any(isfinite(eps)) && numel(p) == numel(eps)); disp("ok")'
} >octave_run.m
xvfb-run -a octave --no-gui --quiet octave_run.m >octave.log 2>&1
grep -qx "ok" octave.log || fail "Octave example: $(grep -i error octave.log)"

[ "$failures" -eq 0 ] && echo "guide client examples: all passed"
exit $((failures > 0))
