# Sourced by the NetCDF client tests: a fresh working directory (removed on exit) and
# processed_cast, a 30-second synthetic cast run through quenor-cli with both shear probes.
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd "$work" || exit 1

# processed_cast CLI STEM STORE [ARGS...]: synthesizes STEM.mrd (cast_minutes long, 0.5 unless
# set), creates the empty settings store STORE and runs
# `process --store STORE <the probes' settings> ARGS -o out STEM.mrd`.
processed_cast() {
  local cli=$1 stem=$2 store=$3
  shift 3
  "$cli" synth --minutes "${cast_minutes:-0.5}" "$stem.mrd" >/dev/null || return 1
  printf 'REGEDIT4\r\n' >"$store"
  mkdir -p out
  "$cli" process --store "$store" --set sname_shear=she1,she2 --set shear_sensi=0.003,0.003 \
    "$@" -o out "$stem.mrd" >/dev/null
}
