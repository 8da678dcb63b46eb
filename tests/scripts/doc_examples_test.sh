#!/bin/bash
# Runs the examples of README.md and of every docs/**/*.md as written, so that none can drift
# from the program. Per Markdown file, in a directory of its own with a throwaway HOME (so the
# per-user settings store is a scratch one) and a copy of data/, every fenced block is run in
# file order in one shell:
#   ```sh      shell lines, with the build's quenor-cli first on PATH (a failing command fails);
#   ```python  run by PYTHON with the files the blocks before made (skipped, with a note, when
#              PYTHON lacks xarray, netCDF4, pandas or matplotlib);
#   ```octave  run by Octave on a virtual display (skipped when octave is missing).
# Other blocks (```text for output, ```console for commands shown but not run) are left alone.
# A fence may be indented (a block inside a list item); its indentation is taken off the lines.
# An example must leave the per-user store alone: a file whose blocks create it fails.
# Usage: doc_examples_test.sh QUENOR_CLI SOURCE_DIR [PYTHON] [FILE.md...]
set -uo pipefail

cli=$(realpath "$1")
source_dir=$(realpath "$2")
python=${3:-/usr/bin/python3}
shift $(($# < 3 ? $# : 3))
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

if [ $# -gt 0 ]; then
  files=("$@")
else
  files=("$source_dir/README.md")
  while IFS= read -r f; do files+=("$f"); done < <(find "$source_dir/docs" -name '*.md' | sort)
fi

mkdir -p "$work/bin"
ln -s "$cli" "$work/bin/quenor-cli"
cat >"$work/run_blocks.py" <<'PY'
"""Runs Python example blocks in order, each in a fresh namespace: arguments PLACE=FILE."""
import sys
import traceback

for argument in sys.argv[1:]:
    place, path = argument.split("=", 1)
    try:
        exec(compile(open(path, encoding="utf-8").read(), place, "exec"), {"__name__": "__main__"})
    except Exception:
        traceback.print_exc()
        print("FAILED: the Python example at " + place, file=sys.stderr)
        sys.exit(1)
    try:
        import matplotlib.pyplot
        matplotlib.pyplot.close("all")
    except ImportError:
        pass
PY
have_python=0
"$python" -c 'import importlib.util as u, sys
sys.exit(any(u.find_spec(m) is None for m in ("xarray", "netCDF4", "pandas", "matplotlib")))' 2>/dev/null &&
  have_python=1
have_octave=0
command -v octave >/dev/null && command -v xvfb-run >/dev/null && have_octave=1

failures=0
ran=0

# Splits FILE into numbered block files in DIR (NNN.sh, NNN.python, NNN.octave), each with the
# line of its opening fence as its first line ("#line N"); prints nothing.
split_blocks() {
  awk -v dir="$2" '
    !inside && /^ *```[a-z]+[ \t]*$/ {
      indent = match($0, /[^ ]/) - 1
      lang = substr($0, indent + 4); sub(/[ \t]+$/, "", lang)
      if (lang == "sh" || lang == "python" || lang == "octave") {
        n++; out = sprintf("%s/%03d.%s", dir, n, lang); print "#line " NR > out
      } else out = ""
      inside = 1; next
    }
    inside && /^ *```[ \t]*$/ { if (out != "") close(out); inside = 0; out = ""; next }
    inside && out != "" {
      line = $0
      for (i = 0; i < indent && substr(line, 1, 1) == " "; i++) line = substr(line, 2)
      print line > out
    }
  ' "$1"
}

run_file() {
  local md=$1 name dir script status block line body
  name=${md#"$source_dir"/}
  dir=$work/$(echo "$name" | tr '/' '_')
  mkdir -p "$dir/blocks" "$dir/run/home"
  split_blocks "$md" "$dir/blocks"
  ls "$dir/blocks" | grep -q . || { echo none >"$dir/status"; return; }
  cp -r "$source_dir/data" "$dir/run/data"
  script=$dir/script.sh
  {
    echo "doc_name='$name'"
    cat <<'HEAD'
set -e
trap 'echo "FAILED: $doc_name line $((block_line + 1 + LINENO - block_start)): exit status $?" >&2' ERR
HEAD
  } >"$script"
  python_group=()
  # Consecutive Python blocks run in one interpreter (each in a fresh namespace, in order).
  flush_python() {
    [ ${#python_group[@]} -gt 0 ] || return 0
    if [ "$have_python" -eq 1 ]; then
      echo "\"$python\" \"$work/run_blocks.py\" ${python_group[*]}"
    else
      echo "echo 'skipped: Python examples of $name (no xarray, netCDF4, pandas or matplotlib)'"
    fi
    python_group=()
  }
  for block in "$dir"/blocks/*; do
    line=$(head -n1 "$block" | cut -d' ' -f2)
    body=$dir/body_$(basename "$block")
    tail -n +2 "$block" >"$body"
    case $block in
      *.python)
        python_group+=("\"$name:$line=$body\"")
        continue
        ;;
    esac
    flush_python
    case $block in
      *.sh)
        # LINENO of the first line of the block, to name the failing line in the Markdown file.
        echo "block_line=$line; block_start=\$((LINENO + 1))"
        cat "$body"
        ;;
      *.octave)
        if [ "$have_octave" -eq 1 ]; then
          { echo 'set(0, "defaultfigurevisible", "off");'; cat "$body"; echo 'disp("example-ran-through")'; } >"$body.m"
          echo "block_line=$line; xvfb-run -a octave --no-gui --quiet \"$body.m\" >\"$body.log\" 2>&1; grep -qx example-ran-through \"$body.log\" || { echo \"FAILED: $name line $line: the Octave example\" >&2; cat \"$body.log\" >&2; exit 1; }"
        else
          echo "echo 'skipped: $name line $line (no octave)'"
        fi
        ;;
    esac
  done >>"$script"
  flush_python >>"$script"
  (
    cd "$dir/run" &&
      env -u XDG_CONFIG_HOME HOME="$dir/run/home" PATH="$work/bin:$PATH" MPLBACKEND=Agg \
        bash "$script" >"$dir/log" 2>&1
  )
  status=$?
  if [ $status -ne 0 ]; then
    { echo "FAILED: $name (exit $status):"; tail -n 30 "$dir/log"; } >"$dir/report"
    echo failed >"$dir/status"
  elif [ -e "$dir/run/home/.config/nerith/user.reg" ]; then
    echo "FAILED: $name: its examples changed the per-user settings store (use --store FILE)" >"$dir/report"
    echo failed >"$dir/status"
  else
    grep '^skipped:' "$dir/log" >"$dir/report"
    echo ran >"$dir/status"
  fi
}


# The files run side by side, one per processor; each reports in its own directory.
jobs=$(nproc)
for md in "${files[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_file "$md" &
done
wait
for md in "${files[@]}"; do
  dir=$work/$(echo "${md#"$source_dir"/}" | tr '/' '_')
  [ -s "$dir/report" ] && cat "$dir/report" >&2
  case $(cat "$dir/status" 2>/dev/null) in
    ran) ran=$((ran + 1)) ;;
    none) ;;
    *) failures=$((failures + 1)) ;;
  esac
done

echo "documentation examples: $ran files ran through, $failures failed"
exit $((failures > 0))
