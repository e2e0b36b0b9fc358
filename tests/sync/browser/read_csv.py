"""Reads a CSV file as a spreadsheet would hand it to Python and prints its records as JSON."""
import csv
import json
import sys

with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    json.dump(list(csv.reader(f, strict=True)), sys.stdout, ensure_ascii=True)
