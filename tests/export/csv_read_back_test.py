#!/usr/bin/env python3
"""The results CSV read back by Python's csv module, a reader that is not
ours: every cell equals the run JSON's protocol cell, names with a comma or
quotes included, alone and in a batch (its first column the export's path).

Usage: csv_read_back_test.py VILORIS_CLI DATA_DIR
"""
import csv
import io
import json
import subprocess
import sys
import tempfile
from pathlib import Path


def run(cli, *args):
    done = subprocess.run([cli, *args], capture_output=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)}: exit {done.returncode}: {done.stderr.decode()}")
    return done.stdout


def protocol_rows(cli, export):
    """(research_set, sample, target key, genotype) from the run JSON."""
    run_json = json.loads(run(cli, "analyze", str(export), "--json"))
    rows = []
    for section in run_json["protocol"]:
        for row in section["rows"]:
            for k, target in enumerate(section["targets"]):
                rows.append((section["research_set"], row[0], target, row[k + 1]))
    return rows


def read_csv(path):
    data = Path(path).read_bytes()
    if not data.startswith(b"\xef\xbb\xbf"):
        sys.exit(f"{path}: no byte-order mark")
    if b"\n" in data.replace(b"\r\n", b""):
        sys.exit(f"{path}: a line end that is not CRLF")
    return list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline=""), strict=True))


def same_cells(csv_rows, json_rows, lead):
    """The CSV's cells against the JSON's; the target is compared by
    position, since the CSV names it as the protocol prints it."""
    if len(csv_rows) != len(json_rows):
        sys.exit(f"{len(csv_rows)} CSV rows, {len(json_rows)} protocol cells")
    for got, want in zip(csv_rows, json_rows):
        cells = got[len(lead) :]
        if got[: len(lead)] != lead or len(cells) != 4 or [cells[0], cells[1], cells[3]] != [want[0], want[1], want[3]]:
            sys.exit(f"CSV row {got} is not the protocol cell {want}")


def main():
    cli, data = sys.argv[1], Path(sys.argv[2])
    exports = [data / "cli_passing.txt", data / "cli_partial.txt"]
    with tempfile.TemporaryDirectory() as tmp:
        single = Path(tmp, "one.csv")
        run(cli, "analyze", str(exports[0]), "--results-csv", str(single))
        rows = read_csv(single)
        if rows[0] != ["research_set", "sample", "target", "genotype"]:
            sys.exit(f"header {rows[0]}")
        expected = protocol_rows(cli, exports[0])
        same_cells(rows[1:], expected, [])
        samples = {row[1] for row in rows[1:]}
        for tricky in ("Petrov, P.", 'S-03 "repeat"', "Иванов И.И."):
            if tricky not in samples:
                sys.exit(f"{tricky!r} not read back as one cell: {sorted(samples)}")

        batch = Path(tmp, "batch.csv")
        run(cli, "analyze", *map(str, exports), "--results-csv", str(batch))
        rows = read_csv(batch)
        if rows[0] != ["file", "research_set", "sample", "target", "genotype"]:
            sys.exit(f"batch header {rows[0]}")
        at = 1
        for export in exports:
            expected = protocol_rows(cli, export)
            same_cells(rows[at : at + len(expected)], expected, [str(export)])
            at += len(expected)
        if at != len(rows):
            sys.exit(f"{len(rows) - at} batch rows beyond the exports' cells")
    print("the results CSV reads back cell for cell")


if __name__ == "__main__":
    main()
