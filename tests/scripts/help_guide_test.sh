#!/bin/bash
# The generated HTML guide (scripts/make-help): a page for every Markdown file of docs/guide and
# docs/methods, each listed on the contents page; every relative link and picture resolves to a
# file of the guide itself (it is installed alone, so nothing may point into the source tree),
# and every #anchor to an id of its page; no page sends the reader to a file the installation
# does not have (README, ARCHITECTURE).
# Usage: help_guide_test.sh HELP_DIR SOURCE_DIR
set -uo pipefail

help=$(realpath "$1")
source_dir=$(realpath "$2")
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

[ -f "$help/index.html" ] || { echo "FAILED: $help/index.html missing" >&2; exit 1; }
for md in "$source_dir"/docs/guide/*.md "$source_dir"/docs/methods/*.md; do
  page=$(basename "$(dirname "$md")")/$(basename "${md%.md}").html
  [ -f "$help/$page" ] || fail "no page $page for ${md#"$source_dir"/}"
  grep -qF "href=\"$page\"" "$help/index.html" || fail "the contents do not list $page"
done

pages=0
while IFS= read -r html; do
  pages=$((pages + 1))
  dir=$(dirname "$html")
  name=${html#"$help"/}
  grep -qiE 'README|ARCHITECTURE\.md' "$html" && fail "$name refers to a file that is not installed: $(grep -oiE '.{30}(README|ARCHITECTURE\.md).{10}' "$html" | head -n1)"
  while IFS= read -r ref; do
    case $ref in
      http:* | https:* | mailto:*) continue ;;
    esac
    path=${ref%%#*}
    anchor=
    [[ $ref == *"#"* ]] && anchor=${ref#*#}
    target=$html
    if [ -n "$path" ]; then
      target=$(realpath -m "$dir/$path")
      case $target in
        "$help"/*) ;;
        *) fail "$name: $ref leaves the guide"; continue ;;
      esac
      [ -f "$target" ] || { fail "$name: $ref does not exist"; continue; }
    fi
    if [ -n "$anchor" ] && ! grep -qE "id=\"$anchor\"" "$target"; then
      fail "$name: $ref names no anchor of its page"
    fi
  done < <(grep -oE '(href|src)="[^"]*"' "$html" | sed -E 's/^(href|src)="(.*)"$/\2/')
done < <(find "$help" -name '*.html' | sort)

[ "$failures" -eq 0 ] || exit 1
echo "help guide: $pages pages, every link resolves"
