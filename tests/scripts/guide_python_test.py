"""The guide's Python lines for TOB and ASCII results, run on real results of quenor-cli.

usage: guide_python_test.py QUENOR_CLI SOURCE_DIR

The lines are taken from docs/guide/reading-results.md as they stand (the Python blocks of the
section "Reading TOB and ASCII results in Python") and run where out/ holds a processed synthetic cast
and the converted example table; their tables are then checked against what `quenor-cli info`
says about the same files and against each other.
"""
import math
import os
import re
import subprocess
import sys
import tempfile


def guide_code(guide):
    """The ```python blocks of the guide's section "Reading TOB and ASCII results in Python"."""
    lines = open(guide, encoding="utf-8").read().split("\n")
    start = lines.index("## Reading TOB and ASCII results in Python")
    code, inside = [], False
    for line in lines[start + 1:]:
        if not inside and line.startswith("#"):
            break
        if line.strip() == "```python":
            inside = True
        elif inside and line.strip() == "```":
            inside = False
        elif inside:
            code.append(line)
    assert code, "no code in the guide's section"
    return "\n".join(code)


def info(cli, path):
    """Column names, units and row count as quenor-cli info prints them."""
    out = subprocess.run([cli, "info", path], check=True, capture_output=True,
                         encoding="utf-8").stdout
    columns = re.findall(r"^ *\d+:  (\S+)  \[(.*)\]$", out, re.M)
    rows = int(re.search(r"^rows: (\d+)$", out, re.M).group(1))
    return [n for n, _ in columns], dict(columns), rows


def main():
    cli, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="quenor-guide-python-")
    os.chdir(work)

    def run(*args):
        subprocess.run([cli, *args], check=True, stdout=subprocess.DEVNULL)

    run("synth", "--minutes", "1", "cast07.mrd")
    run("settings", "--store", "s.reg", "set", "sname_shear=she1,she2",
        "shear_sensi=0.003,0.003")
    for out_type in ("1", "2"):
        run("process", "--store", "s.reg", "--set", "out_type=" + out_type, "-o", "out",
            "cast07.mrd")
    example = os.path.join(source, "data", "example_cast.tob")
    for to in ("tob", "dat"):
        run("convert", "--to", to, "-o", "out", example)

    names = {}
    guide = os.path.join(source, "docs", "guide", "reading-results.md")
    exec(compile(guide_code(guide), guide, "exec"), names)
    read_tob, read_dat, missing = names["read_tob"], names["read_dat"], names["MISSING"]

    for stem in ("out/cast07_eps", "out/example_cast"):
        tob, tob_units = read_tob(stem + ".tob")
        dat, dat_units = read_dat(stem + ".dat")
        columns, units, rows = info(cli, stem + ".tob")
        assert list(tob.columns) == columns, (stem, list(tob.columns), columns)
        assert tob_units == units, (stem, tob_units, units)
        assert dat_units == units, (stem, dat_units, units)
        assert len(tob) == rows and list(tob.index) == list(range(1, rows + 1)), stem
        assert tob.equals(dat), stem + ": the TOB and the ASCII file read alike"
        assert not (tob == missing).any().any(), stem + ": no marker is left as a number"
        # Every marker of the file, and nothing else, became NaN.
        text = open(stem + ".tob", encoding="cp1252").read()
        assert tob.isna().sum().sum() == text.count("-9.99999990000E+7"), stem

    eps, units = names["eps"], names["units"]
    assert units["temp"] == "\u00b0C", units["temp"]  # the degree sign decoded from Windows-1252
    assert units["acc"] == "m/s\u00b2", units["acc"]
    rate = 10 ** eps["epsilon"].median()
    assert 1e-11 < rate < 1e-4 and math.isfinite(rate), rate
    table = names["table"]
    assert table["fluo"].isna().sum() == 1, "the example table has one missing fluo value"
    print("guide Python lines ran on", work)
    subprocess.run(["rm", "-rf", work], check=True)


if __name__ == "__main__":
    main()
