#!/bin/bash
# An ATOMIX result of quenor-cli process read by netCDF4-python and xarray (Debian's python3,
# which has both): every required and highly-recommended variable with its units and
# dimensions, every required global attribute, and a group opened as the guide shows it. The
# cast's fast series span three chunks: every L1 and L2 series reports shuffle, deflate level 1
# and chunks of 65536 rows, and holds exactly the values of the shear file's columns.
# Usage: atomix_python_test.sh QUENOR_CLI PYTHON
set -euo pipefail

cli=$1
python=$2
source "$(dirname "$(realpath "$0")")/processed_cast.sh"
cast_minutes=4
processed_cast "$cli" cast s.reg --set eps_method=1 --set out_atomix=1 --set out_type=4 \
  --set out_shear=1 \
  --set 'title=Test cast' --set 'authors=A. Author' --set 'summary=Test' \
  --set 'platform_type=vertical profiler' --set 'source=synthetic'

"$python" - out/cast_atomix.nc out/cast_shear.nc <<'PY'
import re, sys
import netCDF4
import numpy as np
import xarray as xr

path = sys.argv[1]
required = {
    "L1_converted": {"TIME": ("TIME",), "SHEAR": ("TIME", "N_SHEAR_SENSORS"),
                     "PSPD_REL": ("TIME",), "PRES": ("TIME",), "TEMP": ("TIME",)},
    "L2_cleaned": {"TIME": ("TIME",), "SECTION_NUMBER": ("TIME",),
                   "SHEAR": ("TIME", "N_SHEAR_SENSORS"), "PSPD_REL": ("TIME",)},
    "L3_spectra": {"TIME": ("TIME_SPECTRA",), "SECTION_NUMBER": ("TIME_SPECTRA",),
                   "PSPD_REL": ("TIME_SPECTRA",),
                   "SH_SPEC": ("N_SHEAR_SENSORS", "N_WAVENUMBER", "TIME_SPECTRA"),
                   "KCYC": ("N_WAVENUMBER", "TIME_SPECTRA"),
                   "SH_SPEC_CLEAN": ("N_SHEAR_SENSORS", "N_WAVENUMBER", "TIME_SPECTRA"),
                   "N_FFT_SEGMENTS": ("N_GLOBAL_VALUES",), "N_VIB_SENSORS": ("N_GLOBAL_VALUES",),
                   "SPEC_STD": ("N_GLOBAL_VALUES",)},
    "L4_dissipation": {n: ("N_SHEAR_SENSORS", "TIME_SPECTRA") for n in
                       ("EPSI", "KMAX", "N_S", "EPSI_FLAGS", "METHOD", "FOM", "EPSI_STD")},
}
required["L4_dissipation"].update({n: ("TIME_SPECTRA",) for n in
                                   ("TIME", "SECTION_NUMBER", "PSPD_REL", "EPSI_FINAL", "PRES",
                                    "KVISC")})
units = {"SHEAR": "s-1", "PSPD_REL": "m s-1", "PRES": "dbar", "TEMP": "degree_Celsius",
         "SH_SPEC": "s-2 (cycle m-1)-1", "SH_SPEC_CLEAN": "s-2 (cycle m-1)-1",
         "KCYC": "cycle m-1", "EPSI": "W kg-1", "EPSI_FINAL": "W kg-1", "KMAX": "cycle m-1",
         "KVISC": "m2 s-1"}
attributes = ["title", "authors", "summary", "comment", "platform_type", "source", "date_created",
              "date_update", "time_reference_year", "time_coverage_start", "time_coverage_end",
              "geospatial_lat_min", "geospatial_lat_max", "geospatial_lon_min",
              "geospatial_lon_max", "fs_fast", "fs_slow", "profiling_direction", "fft_length",
              "diss_length", "overlap", "goodman", "HP_cut", "conventions", "history",
              "data_mode"]
failures = []
with netCDF4.Dataset(path) as nc:
    for group, variables in required.items():
        g = nc.groups[group]
        for name, dims in variables.items():
            if name not in g.variables:
                failures.append(f"{group}/{name} missing")
                continue
            v = g.variables[name]
            if v.dimensions != dims:
                failures.append(f"{group}/{name} dimensions {v.dimensions}")
            if "standard_name" not in v.ncattrs():
                failures.append(f"{group}/{name} without standard_name")
            want = units.get(name, "days since" if name == "TIME" else "1")
            if not v.units.startswith(want):
                failures.append(f"{group}/{name} units {v.units}")
    for name in attributes:
        if name not in nc.ncattrs():
            failures.append(f"global attribute {name} missing")
    for name in ("date_created", "time_coverage_start", "time_coverage_end"):
        if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", nc.getncattr(name)):
            failures.append(f"{name} = {nc.getncattr(name)}")
# The fast series against the shear file's columns (written uncompressed by another writer).
same = {("L1_converted", "PRES"): ["press"], ("L1_converted", "TEMP"): ["temp"],
        ("L1_converted", "PSPD_REL"): ["vel"], ("L1_converted", "ACC"): ["acc"],
        ("L2_cleaned", "SHEAR"): ["Shear1", "Shear2"], ("L2_cleaned", "PSPD_REL"): ["vel"],
        ("L2_cleaned", "ACC"): ["acc"]}
with netCDF4.Dataset(path) as nc, netCDF4.Dataset(sys.argv[2]) as shear:
    rows = len(nc.dimensions["TIME"])
    if rows <= 2 * 65536:
        failures.append(f"{rows} rows: the series should span three chunks")
    for group in ("L1_converted", "L2_cleaned"):
        for name, v in nc.groups[group].variables.items():
            if v.dimensions[0] != "TIME":
                continue
            f = v.filters()
            if not (f["zlib"] and f["shuffle"] and f["complevel"] == 1):
                failures.append(f"{group}/{name} filters {f}")
            if v.chunking() != [65536] + list(v.shape[1:]):
                failures.append(f"{group}/{name} chunks {v.chunking()}")
    for (group, name), columns in same.items():
        got = nc.groups[group][name][:]
        want = np.ma.column_stack([shear[c][:] for c in columns])
        got = got.reshape(want.shape)
        if not (np.array_equal(np.ma.getmaskarray(got), np.ma.getmaskarray(want))
                and np.array_equal(got.compressed(), want.compressed())):
            failures.append(f"{group}/{name} differs from the shear file's {columns}")
l4 = xr.open_dataset(path, group="L4_dissipation")
if not (l4.EPSI.notnull().sum() > 0 and (l4.EPSI.fillna(1) > 0).all()):
    failures.append("xarray: EPSI without positive values")
if l4.TIME.dtype.kind != "M":
    failures.append("xarray: TIME not decoded as dates")
if failures:
    print("\n".join(failures))
    sys.exit(1)
PY
