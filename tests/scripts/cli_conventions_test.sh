#!/usr/bin/env bash
# The manual page and the bash completion the build makes from quenor-cli itself: the page
# renders with man and groff, the completion offers commands, a command's options, actions and
# setting names.
# usage: cli_conventions_test.sh QUENOR_CLI MAN_PAGE COMPLETION_SCRIPT
set -euo pipefail
cli=$1 page=$2 script=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

# The page: man renders it without complaint and it holds every command's help.
rendered=$(MANWIDTH=100 MANPAGER=cat man -l "$page" 2>"${TMPDIR:-/tmp}/man-errors.$$") ||
  fail "man -l failed"
[ ! -s "${TMPDIR:-/tmp}/man-errors.$$" ] || fail "man warns: $(cat "${TMPDIR:-/tmp}/man-errors.$$")"
rm -f "${TMPDIR:-/tmp}/man-errors.$$"
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "groff warns: $warnings"
while IFS= read -r topic; do
  grep -q "^ *quenor-cli $topic\$" <<<"$rendered" || fail "no section for \"$topic\""
done < <("$cli" completion topics)
for text in "--set eps_method=1" "<name>_sections.<ext>" "Exit status:" "usage error" \
  "quenor-cli $("$cli" --version | head -1 | cut -d' ' -f2)"; do
  grep -qF -- "$text" <<<"$rendered" || fail "page lacks \"$text\""
done

# The completion: what it offers for the words typed so far (the last one being completed).
# shellcheck disable=SC1090
source "$script"
complete -p quenor-cli | grep -q -- "-F _quenor_cli" || fail "complete -p: $(complete -p quenor-cli)"
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quenor_cli
  printf '%s\n' "${COMPREPLY[@]}"
}
check() {  # check "expected1 expected2" "absent" words...
  local expected=$1 absent=$2
  shift 2
  local got
  got=$(offers "$@")
  for word in $expected; do
    grep -qxF -- "$word" <<<"$got" || fail "\"$*\" offers no \"$word\": $(echo $got)"
  done
  for word in $absent; do
    ! grep -qxF -- "$word" <<<"$got" || fail "\"$*\" offers \"$word\""
  done
}
check "process plot" "" quenor-cli p
check "convert combine" "completion" quenor-cli co
check "--set --store --output --jobs --help" "--describe" quenor-cli process --
check "-o -j" "" quenor-cli process -
check "density= diss_len=" "density" quenor-cli process --set d
check "show set reset" "" quenor-cli settings ""
check "vert_mode=" "" quenor-cli settings set vert
check "--describe --store" "" quenor-cli settings show --
check "eps_method" "eps_method=" quenor-cli settings show eps
check "show set reset" "process" quenor-cli help settings ""
check "process plot" "" quenor-cli help p
check "" "process" quenor-cli process --store ""
# Every setting the program knows is offered after --set, and nothing else.
names=$(offers quenor-cli process --set "" | sed 's/=$//' | sort)
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
known=$(XDG_CONFIG_HOME=$config "$cli" settings show | sed -n 's/^\([A-Za-z0-9_]*\)=.*/\1/p' | sort)
[ -n "$names" ] && [ "$names" = "$known" ] || fail "setting names offered differ from the program's"
echo "man page and completion: ok"
