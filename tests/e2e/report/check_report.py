#!/usr/bin/env python3
"""Reads the link report of a session's data folder back as a spreadsheet
program would, and compares it with its golden files.

  check_report.py DATA_FOLDER GOLDEN_FOLDER [--field TEXT]...

Each of the report's files must equal its golden file byte for byte, parse
with the csv module (';', '"' quoting, UTF-8 with a byte order mark) into
lines of its heading's width, and list every link of the side's relation list
once: its links, and the list's kept lines in the problems file, are the
list's lines. Every --field TEXT must come back as one whole field.
"""
import argparse
import collections
import csv
import io
import os
import sys

FILES = ("Links by Cost Entry.csv", "Links by AVA Item.csv", "Link Problems.csv", "Changes.csv")
# The list of each side and the column of the name in its links file.
SIDES = (("CostRelations.txt", "Links by Cost Entry.csv", 5), ("AvaRelations.txt", "Links by AVA Item.csv", 7))
PROBLEM_NAME, PROBLEM_DETAIL = 2, 4

failures = []


def fail(text):
    failures.append(text)


def read_csv(path):
    data = open(path, "rb").read()
    if not data.startswith(b"\xef\xbb\xbf"):
        fail(f"{os.path.basename(path)}: no UTF-8 byte order mark")
    body = data[3:]
    if body and not body.endswith(b"\r\n"):
        fail(f"{os.path.basename(path)}: the last line does not end with CR LF")
    rows = list(csv.reader(io.StringIO(body.decode("utf-8"), newline=""), delimiter=";", quotechar='"', strict=True))
    width = len(rows[0]) if rows else 0
    for number, row in enumerate(rows, 1):
        if len(row) != width:
            fail(f"{os.path.basename(path)} line {number}: {len(row)} fields, the heading has {width}: {row}")
    return data, rows


def list_lines(path):
    lines = open(path, "rb").read().decode("cp1252").split("\r\n")
    return [line for line in lines[1:] if line]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("data")
    parser.add_argument("golden")
    parser.add_argument("--field", action="append", default=[])
    args = parser.parse_args()

    tables = {}
    for name in FILES:
        data, rows = read_csv(os.path.join(args.data, name))
        tables[name] = rows
        golden = open(os.path.join(args.golden, name), "rb").read()
        if data != golden:
            at = next((i for i, (a, b) in enumerate(zip(data, golden)) if a != b), min(len(data), len(golden)))
            fail(f"{name} differs from its golden file at byte {at}: {data[max(0, at - 40):at + 40]!r} "
                 f"against {golden[max(0, at - 40):at + 40]!r}")

    problems = tables["Link Problems.csv"][1:]
    for list_name, links_name, name_column in SIDES:
        lines = list_lines(os.path.join(args.data, list_name))
        kept = [row[PROBLEM_DETAIL] for row in problems if row[PROBLEM_DETAIL] in lines]
        linked = collections.Counter(row[name_column] for row in tables[links_name][1:]
                                     if len(row) > name_column and row[name_column])
        listed = collections.Counter(line.split(";", 1)[0] for line in lines if line not in kept)
        if linked != listed:
            fail(f"{links_name}: the links of the names {dict(linked)} are not those of {list_name}: {dict(listed)}")
        if sum(linked.values()) + len(kept) != len(lines):
            fail(f"{links_name}: {sum(linked.values())} links and {len(kept)} kept lines, {list_name} has {len(lines)}")

    for text in args.field:
        if not any(text in row for rows in tables.values() for row in rows):
            fail(f"no field holds {text!r} whole")

    for f in failures:
        print("FAIL:", f)
    print(f"{len(failures)} failure(s)" if failures else "the report reads back whole")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
