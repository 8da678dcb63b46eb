#!/bin/bash
# quenor-cli combine on real results, read back with netCDF4-python and xarray (Debian's
# python3): dimensions, every cell equal to the NetCDF results', time order, the CF flag
# attributes decoding as in the results, the same cruise from TOB, ASCII, MAT and NetCDF
# results, the refusals (bin step, mode, estimate, a profile already in the file) and the
# growth of a cruise file, with --replace, and the guide's xarray lines.
# Usage: combine_python_test.sh QUENOR_CLI PYTHON
set -uo pipefail

cli=$1
python=$2
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
expect() {  # expected status, what, command...
  local expected=$1 what=$2
  shift 2
  "$@" >out.txt 2>err.txt
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$what: exit status $status, expected $expected ($(cat err.txt))"
}

printf 'REGEDIT4\r\n' >s.reg
options=(--store s.reg --set sname_shear=she1,she2 --set shear_sensi=0.003,0.003 --set eps_method=1
         --set sname_acc=acc)
for seed in 3 1 2; do "$cli" synth --minutes 0.4 --seed "$seed" "c$seed.mrd" >/dev/null || exit 1; done
"$cli" synth --minutes 0.4 --seed 4 --mode 2 tow.mrd >/dev/null || exit 1
for type in 1 2 3 4; do
  "$cli" process "${options[@]}" --set out_type=$type -o "t$type" c1.mrd c2.mrd c3.mrd 2>/dev/null ||
    fail "process out_type $type"
  expect 0 "combine of out_type $type" "$cli" combine -o "cruise$type.nc" "t$type"/*_eps.*
done
"$cli" process "${options[@]}" --set out_type=4 --set press_step=1 -o step c1.mrd 2>/dev/null
"$cli" process "${options[@]}" --set out_type=4 --set eps_method=0 -o quick c1.mrd 2>/dev/null
"$cli" process "${options[@]}" --set out_type=4 --set vert_mode=2 --set sname_vel=vel -o towed \
  tow.mrd 2>/dev/null

# Refusals: exit 1, the message names the refused file, nothing written.
for case in "step/c1_eps.nc:bin step 1 differs from 0.5" \
            "quick/c1_eps.nc:estimate eps_method 0 differs from 1" \
            "towed/tow_eps.nc:mode towed (distance bins) differs from vertical"; do
  file=${case%%:*} text=${case#*:}
  expect 1 "combine with $file" "$cli" combine -o refused.nc t4/c2_eps.nc "$file"
  grep -qF "combine: $file: $text" err.txt || fail "combine with $file: message $(cat err.txt)"
  [ ! -e refused.nc ] || fail "combine with $file wrote a file"
done

# Growth: two casts, then the third into the same file; a cast already in it only with --replace.
expect 0 "first two casts" "$cli" combine -o grown.nc t4/c1_eps.nc t4/c2_eps.nc
expect 0 "third cast" "$cli" combine -o grown.nc grown.nc t4/c3_eps.nc
cp grown.nc before_replace.nc
expect 1 "a cast again" "$cli" combine -o grown.nc grown.nc t1/c2_eps.tob
grep -qF 'combine: t1/c2_eps.tob: profile "c2" is already in grown.nc' err.txt ||
  fail "a cast again: message $(cat err.txt)"
cmp -s grown.nc before_replace.nc || fail "a refused combine changed the cruise file"
expect 0 "info of the cruise file" "$cli" info grown.nc
grep -q '^cruise file: 3 profiles on [0-9]* bins of 0.5 dbar (press ' out.txt &&
  grep -q '^  [1-3]:  c3  2024-03-14T10:1.:..\(\.[0-9]*\)\?  c3_eps.nc$' out.txt ||
  fail "info of the cruise file: $(cat out.txt)"
expect 0 "a cast again with --replace" "$cli" combine --replace -o replaced.nc grown.nc t1/c2_eps.tob

"$python" - <<'PY'
import sys
import numpy as np
import netCDF4
import xarray as xr

failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

def cells(var):
    return np.ma.filled(np.ma.asarray(var[:]).astype(float), np.nan)

def profile_cells(dataset, var, ids):
    """The cells of var with its profiles in the order of the profile ids `ids`."""
    values = cells(var)
    if not var.dimensions or var.dimensions[0] != "profile":
        return values
    mine = list(dataset["profile_name"][:])
    return values[[mine.index(i) for i in ids]]

cruise = netCDF4.Dataset("cruise4.nc")
check(cruise.featureType == "profile", "featureType")
check(len(cruise.dimensions["profile"]) == 3, "three profiles")
press = cruise["press"][:]
check(cruise["press"].axis == "Z" and cruise["press"].positive == "down", "grid coordinate")
names = list(cruise["file_name"][:])
times = cruise["time"][:]
check(all((times[i], names[i]) <= (times[i + 1], names[i + 1]) for i in range(len(names) - 1)),
      "time order, then file name: %s" % names)
# Every variable of every result, cell for cell, and with the same attributes.
for p, name in enumerate(names):
    result = netCDF4.Dataset("t4/" + name)
    check(cruise["source_sha256"][p] == result.input_sha256, "digest of " + name)
    check(cruise["profile_name"][p] == name.replace("_eps.nc", ""), "profile id of " + name)
    check(cruise["profile"][p] == p + 1, "profile index of " + name)
    rows = [int(np.argmin(abs(press - v))) for v in result["press"][:]]
    check(np.array_equal(press[rows], result["press"][:]), "bins of " + name)
    # A profile starts with its earliest bin: the recording's start plus that bin's elapsed time.
    start = result["time"][()] + float(result["elapsed_time"][:].min())
    check(abs(cruise["time"][p] - start) < 1e-3, "time of %s: %s" % (name, cruise["time"][p]))
    check(cruise["lat"][p] == result["lat"][()], "latitude of " + name)
    for var in result.variables.values():
        if not var.dimensions or var.dimensions[0] != "press" or var.name == "press":
            continue
        mine = cruise[var.name]
        check(np.array_equal(cells(mine)[p][rows], cells(var), equal_nan=True),
              "%s of %s" % (var.name, name))
        for attribute in ("units", "long_name", "standard_name", "flag_masks", "flag_values",
                          "flag_meanings", "comment", "column_name"):
            if attribute in var.ncattrs():
                check(np.array_equal(np.asarray(mine.getncattr(attribute)),
                                     np.asarray(var.getncattr(attribute))),
                      "%s:%s" % (var.name, attribute))
        outside = np.ones(len(press), bool)
        outside[rows] = False
        check(np.all(np.isnan(cells(mine)[p][outside])), "%s outside %s's bins" % (var.name, name))

# The flags decode by CF rules: 255 is no estimate alone, 0 nothing, any other code its bits.
flags = cruise["EPSI_FLAGS"]
check(flags.dimensions == ("profile", "press", "probe"), "flag dimensions")
masks, values = flags.flag_masks, flags.flag_values
meanings = flags.flag_meanings.split()
seen = set()
for code in np.ma.compressed(flags[:]):
    decoded = [m for k, v, m in zip(masks, values, meanings) if int(code) & int(k) == int(v)]
    seen.add(int(code))
    if code == 255:
        check(decoded == ["no_estimate"], "255 decodes as %s" % decoded)
    elif code == 0:
        check(decoded == [], "0 decodes as %s" % decoded)
    else:
        check(decoded and "no_estimate" not in decoded, "%d decodes as %s" % (code, decoded))
check(0 in seen, "some estimates unflagged")

# xarray: CF decoding of time and the fill values, and the guide's lines.
ds = xr.open_dataset("cruise4.nc")
check(ds.epsilon.dims == ("profile", "press"), "xarray dimensions")
middle = float(ds.press[ds.press.size // 2])
check(float(ds.sel(press=middle + 0.1, method="nearest").press) == middle, "press as an index")
check(np.issubdtype(ds.time.dtype, np.datetime64), "time decoded")
first = np.datetime64("1970-01-01T00:00:00") + np.timedelta64(int(round(cruise["time"][0] * 1e3)), "ms")
check(abs(ds.time.values[0] - first) < np.timedelta64(1, "ms") and
      str(first).startswith("2024-03-14T10:1"), "start %s" % ds.time.values[0])
check(int(ds.epsilon.isnull().sum()) == int(np.ma.count_masked(cruise["epsilon"][:])) and
      bool((ds.epsilon.fillna(1.0) > 0).all()), "rates positive, fill values as NaN")
np.log10(ds.epsilon).plot(x="time", y="press", yincrease=False)

# The same cruise from every output type: MAT exactly, TOB and ASCII to their 12 digits (a
# rate's log10 to 5e-11, so the rate to ln(10) * 5e-11); an ASCII result has no header, so no
# time or position.
for path, rtol, timed in (("cruise3.nc", 0.0, True), ("cruise1.nc", 1.2e-10, True),
                          ("cruise2.nc", 1.2e-10, False)):
    other = netCDF4.Dataset(path)
    check(set(other.variables) == set(cruise.variables), path + " variables")
    for var in cruise.variables.values():
        # Texts are compared by id; the profile index is each file's own order.
        if var.dtype == str or var.dtype.kind == "S" or var.name == "profile":
            continue
        if var.name in ("time", "lat", "lon") and not timed:
            check(np.all(np.isnan(cells(other[var.name]))), path + " " + var.name + " missing")
            continue
        a, b = profile_cells(other, other[var.name], list(cruise["profile_name"][:])), cells(var)
        check(np.allclose(a, b, rtol=rtol, atol=0, equal_nan=True), path + " " + var.name)

# Growth gives the cruise of all three at once; --replace puts the TOB cast in its place.
grown = netCDF4.Dataset("grown.nc")
for var in cruise.variables.values():
    if var.dtype != str and var.dtype.kind != "S":
        check(np.array_equal(cells(grown[var.name]), cells(var), equal_nan=True),
              "grown " + var.name)
check(len(grown.history.splitlines()) == 2, "history of two runs")
replaced = netCDF4.Dataset("replaced.nc")
check(sorted(replaced["file_name"][:]) == ["c1_eps.nc", "c2_eps.tob", "c3_eps.nc"] and
      list(replaced["profile_name"][:]) == list(cruise["profile_name"][:]),
      "replaced names %s" % list(replaced["file_name"][:]))

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
PY
[ $? -eq 0 ] || fail "read-back"
[ "$failures" -eq 0 ] && echo "combine: read back and refusals as expected"
exit $((failures > 0))
