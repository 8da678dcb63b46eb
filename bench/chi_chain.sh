#!/bin/bash
# Accuracy of chi through the whole chain (`quenor-cli process`, eps_method 1) on synthetic casts
# with a known chi (`synth --ntc`):
#
#   bench/chi_chain.sh [-n SEEDS] CLI
#
# Casts at 0.5, 0.7 and 1.0 m/s through 10-m layers of chi 1e-10 .. 1e-6 K^2/s against epsilon
# 1e-9 .. 1e-6 W/kg (not monotone), a double-pole thermistor (3 ms at 1 m/s, exponent -0.32: the
# processor's defaults, so it is told the response), 0.2 mK of electronic noise, 16-bit words
# through the "shh" calibration; both shear probes; other settings at their defaults. Over the
# profile's bins at least 2 dbar inside a layer (ASCII result, the combined "chi", "chi_lo",
# "chi_hi" and "chi_flags1"):
#   1. per speed and method: median and robust spread (1.4826 MAD) of log10(chi / truth), the
#      worst layer's median, the share of bins whose 95 % limits hold the truth, and the share
#      of bins with chi_flags1 not 0 (method 2: those are left out of the statistics);
#   2. per layer: the median per speed, method 1 / method 2;
#   3. a cast made with a 30 % longer time constant (3.9 ms): method 1 not told (the default
#      3 ms), and with ntc_tau_fit 1.
set -euo pipefail
seeds=2
if [ "${1:-}" = -n ]; then
  seeds=$2
  shift 2
fi
[ $# -eq 1 ] || { echo "usage: $0 [-n SEEDS] CLI" >&2; exit 2; }
cli=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'REGEDIT4\r\n' >"$work/settings.reg"
profile=0:1e-8,15:1e-6,25:1e-9,35:1e-7,45:3e-9,55:3e-7,65:1e-9
chi=0:1e-9,15:1e-7,25:1e-10,35:1e-6,45:1e-8,55:1e-9,65:1e-7

# run NAME SPEED SEED TAU METHOD [--set ...]: the ASCII profile of one cast.
run() {
  local name=$1 speed=$2 seed=$3 tau=$4 method=$5
  shift 5
  local minutes
  minutes=$(python3 -c "print(round(78 / $speed / 60 + 0.15, 3))")
  "$cli" synth --ntc --speed "$speed" --minutes "$minutes" --seed "$seed" --ntc-tau "$tau" \
    --profile "$profile" --chi "$chi" "$work/$name.mrd" >/dev/null
  "$cli" process --store "$work/settings.reg" -j 1 --set eps_method=1 --set chi_method="$method" \
    --set sname_shear=she1,she2 --set shear_sensi=0.003,0.003 --set out_type=2 "$@" \
    -o "$work/out_$name" "$work/$name.mrd" >/dev/null 2>&1
  echo "$work/out_$name/${name}_eps.dat $work/${name}_truth.csv"
}

runs=()
for speed in 0.5 0.7 1.0; do
  for seed in $(seq 1 "$seeds"); do
    for method in 1 2; do
      runs+=("main $speed $method $(run "c_${speed}_${seed}_$method" "$speed" "$seed" 3 "$method")")
    done
    runs+=("told $speed 1 $(run "t_${speed}_${seed}" "$speed" "$seed" 3.9 1)")
    runs+=("fit $speed 1 $(run "f_${speed}_${seed}" "$speed" "$seed" 3.9 1 --set ntc_tau_fit=1)")
  done
done

printf '%s\n' "${runs[@]}" | python3 -c '
import sys, math, statistics
tops = [0, 15, 25, 35, 45, 55, 65]
layers = [(1e-8, 1e-9), (1e-6, 1e-7), (1e-9, 1e-10), (1e-7, 1e-6), (3e-9, 1e-8), (3e-7, 1e-9), (1e-9, 1e-7)]
def layer_of(p):
    for i in range(len(tops)):
        top = tops[i] if i else -1e9
        bottom = tops[i + 1] if i + 1 < len(tops) else 1e9
        if top + 2 <= p <= bottom - 2:
            return i
    return -1
def read(path):
    rows = open(path, encoding="latin-1").read().split("\n")
    names = rows[0].split()
    out = []
    for line in rows[2:]:
        f = line.split()
        if len(f) == len(names):
            out.append(dict(zip(names, map(float, f))))
    return out
def med(v):
    return statistics.median(v) if v else float("nan")
def spread(v):
    m = med(v)
    return 1.4826 * med([abs(x - m) for x in v]) if v else float("nan")
stats = {}
for line in sys.stdin:
    kind, speed, method, eps_file, truth = line.split()
    s = stats.setdefault((kind, speed, method), {"err": {}, "bins": 0, "cov": 0, "flag": 0})
    for r in read(eps_file):
        layer = layer_of(r["press"])
        if layer < 0 or "chi" not in r:
            continue
        s["bins"] += 1
        flagged = r.get("chi_flags1", 0) != 0
        s["flag"] += flagged
        if r["chi"] < -50 or (method == "2" and flagged):
            continue
        truth_log = math.log10(layers[layer][1])
        s["err"].setdefault(layer, []).append(r["chi"] - truth_log)
        s["cov"] += r["chi_lo"] <= truth_log <= r["chi_hi"]
print("1. log10(chi / truth) of the profile bins inside layers\n")
print("| speed m/s | method | bins | median | robust spread | worst layer | 95 % coverage | flagged |")
print("|---|---|---|---|---|---|---|---|")
for (kind, speed, method), s in sorted(stats.items()):
    if kind != "main":
        continue
    allv = [x for v in s["err"].values() for x in v]
    worst = max((med(v) for v in s["err"].values()), key=abs, default=float("nan"))
    n = max(len(allv), 1)
    bins, cov, flag = s["bins"], s["cov"], s["flag"]
    print(f"| {speed} | {method} | {bins} | {med(allv):+.3f} | {spread(allv):.3f} | {worst:+.3f} | {100 * cov / n:.0f} % | {100 * flag / max(bins, 1):.0f} % |")
print("\n2. Median log10(chi / truth) per layer, method 1 / method 2 (unflagged bins; - none)\n")
speeds = sorted({k[1] for k in stats})
print("| chi K2/s | epsilon W/kg | " + " | ".join(f"{v} m/s" for v in speeds) + " |")
print("|---|---|" + "---|" * len(speeds))
for i, (e, c) in enumerate(layers):
    cells = []
    for v in speeds:
        a = stats.get(("main", v, "1"), {"err": {}})["err"].get(i, [])
        b = stats.get(("main", v, "2"), {"err": {}})["err"].get(i, [])
        cells.append((f"{med(a):+.3f}" if a else "-") + " / " + (f"{med(b):+.3f}" if b else "-"))
    print(f"| {c:.0e} | {e:.0e} | " + " | ".join(cells) + " |")
print("\n3. A cast made with a 30 % longer time constant (3.9 ms), method 1: median log10(chi / truth)\n")
print("| speed m/s | not told (3 ms) | ntc_tau_fit 1 |")
print("|---|---|---|")
for v in speeds:
    t = [x for vv in stats.get(("told", v, "1"), {"err": {}})["err"].values() for x in vv]
    f = [x for vv in stats.get(("fit", v, "1"), {"err": {}})["err"].values() for x in vv]
    print(f"| {v} | {med(t):+.3f} | {med(f):+.3f} |")
'
