#!/bin/bash
# scripts/section-picture redraws the guide's section picture with the commands it records
# (synth, process, combine, plot): a PNG of the asked size under 200 KiB; and the picture the
# guide and README show is there, as large as a redrawn one and as small.
# Usage: section_picture_test.sh QUENOR_CLI SOURCE_DIR
set -uo pipefail

cli=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
# Width and height of a PNG from its header; empty when the file is no PNG.
png_size() {
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || return
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4) "x" ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }'
}

QUENOR_CLI=$cli bash "$source_dir/scripts/section-picture" "$work/out/section.png" >"$work/log" 2>&1 ||
  fail "the script failed: $(cat "$work/log")"
redrawn=$(png_size "$work/out/section.png" 2>/dev/null)
[ "$redrawn" = 1200x900 ] || fail "redrawn picture: size '$redrawn', expected 1200x900"

shipped=$source_dir/docs/help/section.png
[ "$(png_size "$shipped" 2>/dev/null)" = "$redrawn" ] || fail "$shipped is not a PNG of the redrawn size"
[ -f "$shipped" ] && [ "$(stat -c %s "$shipped")" -lt $((200 * 1024)) ] || fail "$shipped: missing or 200 KiB or more"
grep -q '(../help/section.png)' "$source_dir"/docs/guide/*.md || fail "no page of the guide shows docs/help/section.png"
grep -q '(docs/help/section.png)' "$source_dir/README.md" || fail "README does not show docs/help/section.png"

[ "$failures" -eq 0 ] || exit 1
echo "section picture: redrawn at $redrawn"
