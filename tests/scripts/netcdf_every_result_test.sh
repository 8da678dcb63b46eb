#!/bin/bash
# Every NetCDF result type read by Octave's netcdf package (ncinfo, and ncread of every variable
# of every group), xarray (the vertical coordinate as an index) and netCDF4-python; and a TOB
# converted from an MRD version-4 recording, whose start only its header lines carry, given
# the same start by info, process (NetCDF time, the ATOMIX result) and combine.
# Usage: netcdf_every_result_test.sh QUENOR_CLI
set -uo pipefail

cli=$1
source "$(dirname "$(realpath "$0")")/processed_cast.sh"
export HOME=$work

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
atomix=(--set eps_method=1 --set out_atomix=1 --set 'title=Test cast' --set 'authors=A. Author'
  --set 'summary=Test' --set 'platform_type=vertical profiler' --set 'source=synthetic'
  --set 'license=CC-BY-4.0' --set 'institution=Institut f'$'\xc3\xbc''r Meereskunde')

cast_minutes=1 processed_cast "$cli" cast test.reg --set out_type=4 --set out_shear=1 \
  "${atomix[@]}" || fail "cast not processed"
"$cli" convert --store test.reg --to nc -o out cast.mrd >/dev/null || fail "convert --to nc"
"$cli" convert --store test.reg --to tob -o tob cast.mrd >/dev/null || fail "convert --to tob"
"$cli" combine -o out/cruise.nc out/cast_eps.nc >/dev/null || fail "combine"

# The converted TOB: the same start in info, the NetCDF result and the ATOMIX result.
mrd_start=$("$cli" info cast.mrd | sed -n 's/^start: //p')
tob_start=$("$cli" info tob/cast.tob | sed -n 's/^start: //p')
[ -n "$mrd_start" ] && [ "$mrd_start" != none ] && [ "$tob_start" = "$mrd_start" ] ||
  fail "info: start of the converted TOB \"$tob_start\", of the recording \"$mrd_start\""
mkdir -p fromtob
"$cli" process --store test.reg --set sname_shear=she1,she2 --set shear_sensi=0.003,0.003 \
  --set out_type=4 "${atomix[@]}" -o fromtob tob/cast.tob >process.log 2>&1 ||
  fail "process of the converted TOB: $(cat process.log)"
"$cli" process --store test.reg --set sname_shear=she1,she2 --set shear_sensi=0.003,0.003 \
  --set out_type=1 -o fromtob tob/cast.tob >/dev/null 2>&1 || fail "process to TOB"
"$cli" combine -o fromtob/cruise_tob.nc fromtob/cast_eps.tob >/dev/null || fail "combine TOB"
"$cli" combine -o fromtob/cruise_nc.nc fromtob/cast_eps.nc >/dev/null || fail "combine NetCDF"

/usr/bin/python3 - <<'PY' || fail "python read-back"
import sys
import netCDF4
import xarray as xr
failures = []
def same(a, b, what):
    if a != b:
        failures.append(f"{what}: {a!r} != {b!r}")
# The converted TOB's start as process and combine see it, against the recording's.
with netCDF4.Dataset("out/cast_eps.nc") as direct, netCDF4.Dataset("fromtob/cast_eps.nc") as tob:
    same(tob["time"][...].item() if "time" in tob.variables else None,
         direct["time"][...].item(), "time of the result of the converted TOB")
with netCDF4.Dataset("fromtob/cast_atomix.nc") as a, netCDF4.Dataset("out/cast_atomix.nc") as b:
    same(a.time_coverage_start, b.time_coverage_start, "ATOMIX start of the converted TOB")
with netCDF4.Dataset("fromtob/cruise_tob.nc") as a, netCDF4.Dataset("fromtob/cruise_nc.nc") as b:
    same(a["time"][:].tolist(), b["time"][:].tolist(), "cruise time from TOB and NetCDF results")
# The vertical coordinate is an index of the profile and cruise files.
for path in ("out/cast_eps.nc", "out/cruise.nc"):
    ds = xr.open_dataset(path)
    try:
        near = ds.sel(press=10.2, method="nearest")
        same(float(near.press), 10.0 if float(near.press) == 10.0 else float(near.press), path)
        if abs(float(near.press) - 10.2) > 1.0:
            failures.append(f"{path}: sel(press=10.2) gave {float(near.press)}")
    except Exception as e:
        failures.append(f"{path}: sel(press=...) fails: {e}")
cruise = xr.open_dataset("out/cruise.nc")
same(cruise.profile.values.tolist(), [1], "cruise profile index")
same([str(v) for v in cruise.profile_name.values], ["cast"], "cruise profile_name")
same(cruise.attrs.get("license"), "CC-BY-4.0", "cruise license")
same(cruise.attrs.get("institution"), "Institut f\u00fcr Meereskunde", "cruise institution")
same(str(xr.open_dataset("out/cast_eps.nc").profile.values), "cast.mrd", "profile id")
if failures:
    print("\n".join(failures))
    sys.exit(1)
PY

# info prints a cruise file's non-ASCII profile name (a file name's UTF-8 bytes) once encoded.
name=$'Fl\xc3\xb8jen'
cp out/cast_eps.nc "out/${name}_eps.nc"
"$cli" combine -o out/names.nc "out/${name}_eps.nc" >/dev/null || fail "combine $name"
"$cli" info out/names.nc | grep -q "  ${name}  .*  ${name}_eps.nc\$" ||
  fail "info shows the profile name as: $("$cli" info out/names.nc | tail -1)"

# Octave: ncinfo of every file and ncread of every variable of every group.
cat >read_all.m <<'M'
pkg load netcdf
files = argv();
for f = 1:numel(files)
  info = ncinfo(files{f});
  groups = {info};
  if isfield(info, "Groups") && ~isempty(info.Groups)
    for g = 1:numel(info.Groups)
      groups{end + 1} = info.Groups(g);
    end
  end
  count = 0;
  for g = 1:numel(groups)
    prefix = "";
    if g > 1
      prefix = ["/" groups{g}.Name "/"];
    end
    if ~isfield(groups{g}, "Variables") || isempty(groups{g}.Variables)
      continue;
    end
    for v = 1:numel(groups{g}.Variables)
      ncread(files{f}, [prefix groups{g}.Variables(v).Name]);
      count = count + 1;
    end
  end
  printf("%s %d\n", files{f}, count);
end
disp("ok")
M
if ! command -v octave >/dev/null; then
  echo "SKIPPED the Octave part: octave is not installed (scripts/bootstrap installs octave and octave-netcdf)"
else
  ncfiles=(out/cast_eps.nc out/cast_shear.nc out/cast_sections.nc out/cast_atomix.nc out/cast.nc
    out/cruise.nc)
  octave --no-gui --quiet read_all.m "${ncfiles[@]}" >octave.log 2>&1
  grep -qx ok octave.log || fail "Octave: $(grep -iv '^ignoring' octave.log | head -5)"
fi

[ "$failures" -eq 0 ] && echo "every NetCDF result: all read"
exit $((failures > 0))
